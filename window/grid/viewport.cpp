/*
 * Maps sheet cells to grid-area pixels and back, allowing for the header strips, the frozen panes
 * and the scroll offsets. Viewport clamps the freeze counts and scroll offsets once, at
 * construction. colX/rowY and colAt/rowAt then convert in opposite directions, and frozen columns
 * and rows are never shifted by scrolling. cellRect and hitTest consult the sheet's merges.
 * withWholeMerges grows a range over the merges it touches, and keepInView picks the scroll
 * offsets for a target cell.
 */
#include "window/grid/viewport.h"

#include <algorithm>

namespace qz::grid {

namespace {

// Finds the stored merge whose top-left matches what mergeTopLeft reports; when none starts there,
// it falls back to a one-cell range at that top-left.
std::optional<CellRange> mergeAt(const Sheet& sheet, int row, int col) {
    const auto tl = sheet.mergeTopLeft(row, col);
    if (!tl) return std::nullopt;
    for (const CellRange& raw : sheet.merges.get()) {
        const CellRange m = normalizeRange(raw);
        if (m.r1 == tl->row && m.c1 == tl->col) return m;
    }
    return CellRange{tl->row, tl->col, tl->row, tl->col};
}

}  // namespace

CellRange withWholeMerges(const Sheet& sheet, const CellRange& range) {
    CellRange r = normalizeRange(range);
    // With no merges, the normalized range comes back unchanged.
    if (sheet.merges->empty()) return r;
    // Passes repeat until one adds nothing, because covering a merge can bring another into reach:
    // A1:B1 touching merge B1:B2 grows to A1:B2, which then touches merge A2:A3 and grows to
    // A1:B3.
    for (bool grown = true; grown;) {
        grown = false;
        for (const CellRange& raw : sheet.merges.get()) {
            const CellRange m = normalizeRange(raw);
            // Skips merges that share no cell with the current range; all edges are inclusive.
            if (m.r2 < r.r1 || m.r1 > r.r2 || m.c2 < r.c1 || m.c1 > r.c2) continue;
            const CellRange u{std::min(r.r1, m.r1), std::min(r.c1, m.c1), std::max(r.r2, m.r2), std::max(r.c2, m.c2)};
            if (u != r) r = u, grown = true;
        }
    }
    return r;
}

// Negative scroll offsets become 0, and the freeze counts are clamped to the sheet's columns and
// rows.
Viewport::Viewport(const SheetGeometry& geometry, const Sheet& sheet, int width, int height, int scrollX, int scrollY)
    : geo_(geometry), sheet_(sheet), width_(width), height_(height), scrollX_(std::max(0, scrollX)),
      scrollY_(std::max(0, scrollY)), freezeCol_(std::clamp(sheet.freezeCol, 0, geometry.cols.count())),
      freezeRow_(std::clamp(sheet.freezeRow, 0, geometry.rows.count())) {}

int Viewport::colX(int col) const {
    // Columns up to freezeCol ignore scrollX; with freezeCol 0, every column scrolls. A column
    // starting at 100 with scrollX 40 lands at kRowHeaderWidth + 60.
    return kRowHeaderWidth + geo_.cols.start(col) - (col <= freezeCol_ ? 0 : scrollX_);
}

int Viewport::rowY(int row) const {
    return kColumnHeaderHeight + geo_.rows.start(row) - (row <= freezeRow_ ? 0 : scrollY_);
}

int Viewport::frozenWidth() const { return freezeCol_ > 0 ? geo_.cols.end(freezeCol_) : 0; }
int Viewport::frozenHeight() const { return freezeRow_ > 0 ? geo_.rows.end(freezeRow_) : 0; }

Rect Viewport::cellRect(int row, int col) const {
    // Any cell inside a merge gets the whole merge's box, so an inner cell's box matches its
    // top-left cell's box.
    if (const auto m = mergeAt(sheet_, row, col)) return rangeRect(*m);
    return {colX(col), rowY(row), geo_.cols.size(col), geo_.rows.size(row)};
}

Rect Viewport::rangeRect(const CellRange& raw) const {
    const CellRange r = normalizeRange(raw);
    // The corners are clamped to existing columns and rows, so a range past the last row still
    // gives a finite box; width and height never go negative.
    const int c1 = std::clamp(r.c1, 1, geo_.cols.count()), c2 = std::clamp(r.c2, 1, geo_.cols.count());
    const int r1 = std::clamp(r.r1, 1, geo_.rows.count()), r2 = std::clamp(r.r2, 1, geo_.rows.count());
    const int x = colX(c1), y = rowY(r1);
    const int right = colX(c2) + geo_.cols.size(c2), bottom = rowY(r2) + geo_.rows.size(r2);
    return {x, y, std::max(0, right - x), std::max(0, bottom - y)};
}

int Viewport::colAt(int x) const {
    const int bx = x - kRowHeaderWidth;
    // A point over the row header, left of the body, gives column 0.
    if (bx < 0) return 0;
    // Inside the frozen width the offset is looked up unscrolled; past it, scrollX is added, which
    // mirrors colX.
    if (bx < frozenWidth()) return geo_.cols.indexAt(bx);
    return geo_.cols.indexAt(bx + scrollX_);
}

int Viewport::rowAt(int y) const {
    const int by = y - kColumnHeaderHeight;
    if (by < 0) return 0;
    if (by < frozenHeight()) return geo_.rows.indexAt(by);
    return geo_.rows.indexAt(by + scrollY_);
}

Span Viewport::colSpan() const {
    if (onlyCols_) return *onlyCols_;
    // The window starts just after the frozen width in scrolled coordinates, and its first index
    // is raised past the frozen columns.
    Span s = visibleSpan(geo_.cols, scrollX_ + frozenWidth(), usableWidth() - frozenWidth());
    s.first = std::max(s.first, freezeCol_ + 1);
    return s;
}

Span Viewport::rowSpan() const {
    if (onlyRows_) return *onlyRows_;
    Span s = visibleSpan(geo_.rows, scrollY_ + frozenHeight(), usableHeight() - frozenHeight());
    s.first = std::max(s.first, freezeRow_ + 1);
    return s;
}

Hit hitTest(const Viewport& view, const Sheet& sheet, int x, int y, std::optional<CellRange> fillRange) {
    // A point outside the widget hits nothing.
    if (x < 0 || y < 0 || x >= view.width() || y >= view.height()) return {};
    const Axis& cols = view.geometry().cols;
    const Axis& rows = view.geometry().rows;
    if (x < kRowHeaderWidth && y < kColumnHeaderHeight) return {HitKind::Corner};

    if (y < kColumnHeaderHeight) {
        // A resize strip straddles each edge: the column ending within the
        // strip's reach on either side of the pointer owns it.
        for (int probe : {x, x - kResizeGrip}) {
            // The second probe catches a column's edge when the pointer is just past it. With an
            // edge at 200 and x=201, the first probe finds the next column, whose edge is far
            // away; the probe at 198 finds the edge.
            const int c = view.colAt(probe);
            if (c == 0) continue;
            const int edge = view.colX(c) + cols.size(c);
            if (x >= edge - kResizeGrip && x < edge + kResizeGrip) return {HitKind::ColumnResize, 0, c};
        }
        const int c = view.colAt(x);
        return c ? Hit{HitKind::ColumnHeader, 0, c} : Hit{};
    }
    if (x < kRowHeaderWidth) {
        for (int probe : {y, y - kResizeGrip}) {
            const int r = view.rowAt(probe);
            if (r == 0) continue;
            const int edge = view.rowY(r) + rows.size(r);
            if (y >= edge - kResizeGrip && y < edge + kResizeGrip) return {HitKind::RowResize, r, 0};
        }
        const int r = view.rowAt(y);
        return r ? Hit{HitKind::RowHeader, r, 0} : Hit{};
    }

    // The fill handle is checked before the cells. A square of kFillHandleSize centred on the
    // range's bottom-right corner wins over the cells beneath it, and the hit carries that
    // bottom-right cell.
    if (fillRange) {
        const Rect box = view.rangeRect(*fillRange);
        const int half = kFillHandleSize / 2;
        if (x >= box.right() - half && x < box.right() + half && y >= box.bottom() - half && y < box.bottom() + half) {
            const CellRange r = normalizeRange(*fillRange);
            return {HitKind::FillHandle, r.r2, r.c2};
        }
    }
    const int r = view.rowAt(y), c = view.colAt(x);
    if (r == 0 || c == 0) return {};
    // Every point inside a merge hits the merge's top-left cell.
    if (const auto tl = sheet.mergeTopLeft(r, c)) return {HitKind::Cell, tl->row, tl->col};
    return {HitKind::Cell, r, c};
}

std::pair<int, int> keepInView(const SheetGeometry& geo, int row, int col, int scrollX, int scrollY,
                               int usableWidth, int usableHeight, int freezeRow, int freezeCol) {
    // The frozen extents are subtracted from the cell's offsets and from the usable size, so
    // scrollToShow works in the scrolled pane's own coordinates. A frozen or out-of-range target
    // leaves that axis unchanged.
    const int fc = std::clamp(freezeCol, 0, geo.cols.count()), fr = std::clamp(freezeRow, 0, geo.rows.count());
    const int fw = fc > 0 ? geo.cols.end(fc) : 0, fh = fr > 0 ? geo.rows.end(fr) : 0;
    if (col > fc && col <= geo.cols.count())
        scrollX = scrollToShow(scrollX, geo.cols.start(col) - fw, geo.cols.end(col) - fw, usableWidth - fw);
    if (row > fr && row <= geo.rows.count())
        scrollY = scrollToShow(scrollY, geo.rows.start(row) - fh, geo.rows.end(row) - fh, usableHeight - fh);
    return {scrollX, scrollY};
}

}  // namespace qz::grid
