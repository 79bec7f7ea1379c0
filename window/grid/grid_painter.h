// Drawing one frame of the grid with QPainter: the cells of the drawn window
// (panes, merges, spill, borders, gridlines), then the overlays (selection,
// reference boxes, fill preview and handle, freeze lines, headers).
#pragma once

#include <QPainter>

#include "window/grid/grid_scene.h"
#include "window/grid/viewport.h"

namespace qz::grid {

void paintGrid(QPainter& painter, const Viewport& view, const GridScene& scene);

// Parts, drawn in this order by paintGrid.
void paintCells(QPainter& painter, const Viewport& view, const GridScene& scene);
void paintOverlays(QPainter& painter, const Viewport& view, const GridScene& scene);
void paintHeaders(QPainter& painter, const Viewport& view, const GridScene& scene);

// The font a cell's text is drawn with at a zoom.
QFont cellFont(const CellLook& look, double zoom);

// Forgets every shaped text (benchmarks measure frames drawn from nothing).
void resetTextCache();

// The drop-down box of a list cell: at the cell's bottom-right corner.
Rect dropDownRect(const Rect& cell);

}  // namespace qz::grid
