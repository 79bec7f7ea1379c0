#include "window/grid/grid_scene.h"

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
    return primaryRange(selection);
}

}  // namespace qz::grid
