/*
 * Derives per-frame values from a GridScene: the theme colours and flags that cell looks are
 * computed from, and the range that carries the fill handle.
 */
#include "window/grid/grid_scene.h"

#include "window/grid/viewport.h"

namespace qz::grid {

LookContext GridScene::lookContext() const {
    LookContext c;
    c.dark = dark;
    c.bandedRows = bandedRows;
    c.headerText = vars.gridHeaderText.name().toStdString();
    c.bandColor = vars.gridBand.name().toStdString();
    c.gridBackground = vars.gridBg.name().toStdString();
    c.scale = scale ? &*scale : nullptr;
    return c;
}

std::optional<CellRange> GridScene::fillHandleRange() const {
    if (editing || selection.ranges.empty()) return std::nullopt;
    // Without a sheet, the primary range is returned unwidened.
    return sheet ? withWholeMerges(*sheet, primaryRange(selection)) : primaryRange(selection);
}

}  // namespace qz::grid
