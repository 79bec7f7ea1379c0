// Where sheet cells land in the grid area and what lies under a point: the
// scroll offsets, the frozen panes, merges, the header strips, the resize
// handles and the fill handle. Positions are in the grid area's pixels (the
// corner box at 0,0). Plain, no widgets.
#pragma once

#include <optional>

#include "engine/model/selection.h"
#include "window/grid/geometry.h"

namespace qz::grid {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool operator==(const Rect&) const = default;
};

inline constexpr int kResizeGrip = 3;     // pixels on each side of an edge
inline constexpr int kFillHandleSize = 8;

class Viewport {
public:
    Viewport(const SheetGeometry& geometry, const Sheet& sheet, int width, int height, int scrollX, int scrollY);

    const SheetGeometry& geometry() const { return geo_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int scrollX() const { return scrollX_; }
    int scrollY() const { return scrollY_; }
    int usableWidth() const { return width_ - kRowHeaderWidth; }
    int usableHeight() const { return height_ - kColumnHeaderHeight; }
    int freezeCol() const { return freezeCol_; }
    int freezeRow() const { return freezeRow_; }

    // Screen left edge of a column / top edge of a row; frozen ones stay put.
    int colX(int col) const;
    int rowY(int row) const;
    // The cell's box, or its merge's when it lies in one.
    Rect cellRect(int row, int col) const;
    // The box of a rectangle of cells (corners mapped separately).
    Rect rangeRect(const CellRange& range) const;
    // Width of the frozen columns / height of the frozen rows on screen.
    int frozenWidth() const;
    int frozenHeight() const;

    // The column / row under a screen position in the body or its header
    // strip (0 when none); frozen panes are looked up first.
    int colAt(int x) const;
    int rowAt(int y) const;

    // Drawn columns and rows: the visible window plus margins (frozen ones are separate).
    Span colSpan() const;
    Span rowSpan() const;
    // Draws exactly these columns and rows instead (a printed page: what lies
    // beyond it belongs to other pages, not even clipped away).
    void drawOnly(Span cols, Span rows) {
        onlyCols_ = cols;
        onlyRows_ = rows;
    }

private:
    const SheetGeometry& geo_;
    const Sheet& sheet_;
    int width_, height_, scrollX_, scrollY_;
    int freezeCol_, freezeRow_;
    std::optional<Span> onlyCols_, onlyRows_;
};

// The range grown until every merge it touches lies wholly inside it: what a
// selection covers on screen, so a merge is selected as one cell.
CellRange withWholeMerges(const Sheet& sheet, const CellRange& range);

enum class HitKind { None, Corner, ColumnHeader, RowHeader, ColumnResize, RowResize, Cell, FillHandle };

struct Hit {
    HitKind kind = HitKind::None;
    int row = 0, col = 0;  // Cell: the merge's top-left cell for a merged box
    bool operator==(const Hit&) const = default;
};

// What lies under (x, y). `fillRange` is the range carrying the fill handle
// (none while an edit is open).
Hit hitTest(const Viewport& view, const Sheet& sheet, int x, int y, std::optional<CellRange> fillRange);

// The scroll offsets that keep a cell's box inside the usable area. Cells
// past frozen panes must clear them; frozen cells never scroll.
std::pair<int, int> keepInView(const SheetGeometry& geometry, int row, int col, int scrollX, int scrollY,
                               int usableWidth, int usableHeight, int freezeRow = 0, int freezeCol = 0);

}  // namespace qz::grid
