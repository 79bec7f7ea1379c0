// Geometry, visible window, hit-testing, keeping a cell in view and resizing.
#include <gtest/gtest.h>

#include "engine/edits/layout.h"
#include "window/grid/geometry.h"
#include "window/grid/resize.h"
#include "window/grid/viewport.h"

using namespace qz;
using namespace qz::grid;

namespace {

Sheet sheetOf(int rows, int cols) {
    Sheet s = newSheet();
    s.viewMaxRow = rows;
    s.viewMaxCol = cols;
    return s;
}

}  // namespace

TEST(GridGeometry, PixelSizesFromStoredUnits) {
    struct Case {
        double chars;
        int pixels;
    } cases[] = {{10, 70}, {8.43, 59}, {1, 7}, {0, 0}, {-3, 0}, {0.2154017857, 2}};
    for (const auto& c : cases) EXPECT_EQ(columnPixels(c.chars), c.pixels) << c.chars;
    EXPECT_EQ(rowPixels(15), 20);
    EXPECT_EQ(rowPixels(6), 8);
    EXPECT_EQ(rowPixels(0), 0);
    EXPECT_EQ(zoomedSize(70, 0.25), 18);  // 17.5 rounds up
}

TEST(GridGeometry, HiddenColumnHasNoWidthAndTheNextFollowsDirectly) {
    Sheet s = sheetOf(20, 6);
    setColumnWidth(s, 2, 0);                                      // width 0 hides
    s.columns.mut().push_back(ColumnFormat{4, 4, 12, true, {}});  // hidden flag wins over its width
    const SheetGeometry g = buildGeometry(s, 1);
    EXPECT_EQ(g.cols.size(2), 0);
    EXPECT_EQ(g.cols.size(4), 0);
    EXPECT_EQ(g.cols.start(3), 70);
    EXPECT_EQ(g.cols.start(5), 140);
    // No position ever lands in a hidden column.
    EXPECT_EQ(g.cols.indexAt(70), 3);
    EXPECT_EQ(g.cols.indexAt(69), 1);
    EXPECT_EQ(g.cols.indexAt(140), 5);
}

TEST(GridGeometry, FirstCoveringColumnEntryWins) {
    Sheet s = sheetOf(20, 6);
    s.columns.mut() = {ColumnFormat{1, 3, 20, false, {}}, ColumnFormat{2, 2, 5, false, {}}};
    EXPECT_EQ(columnWidthChars(s, 2), 20);
    EXPECT_EQ(buildGeometry(s, 1).cols.size(2), columnPixels(20));
}

TEST(GridGeometry, OffsetsMatchTheRunningEdges) {
    Sheet s = sheetOf(300, 10);
    setRowHeight(s, 5, 30);
    s.rows.mut()[7] = RowFormat{7, 15, true, {}, false};
    const SheetGeometry g = buildGeometry(s, 1);
    for (int r : {1, 5, 6, 7, 8, 200}) EXPECT_EQ(rowOffset(s, r), g.rows.start(r)) << r;
    for (int c : {1, 3, 10}) EXPECT_EQ(columnOffset(s, c), g.cols.start(c)) << c;
}

TEST(GridGeometry, CacheRebuildsOnlyOnChange) {
    Sheet s = sheetOf(100000, 8);
    GeometryCache cache;
    cache.get(s, 1);
    cache.get(s, 1);
    EXPECT_EQ(cache.builds(), 1);
    // A write to the sheet's rows, even in place, is seen.
    setRowHeight(s, 10, 40);
    EXPECT_EQ(cache.get(s, 1).rows.size(10), rowPixels(40));
    EXPECT_EQ(cache.builds(), 2);
    cache.get(s, 0.5);
    EXPECT_EQ(cache.builds(), 3);
    SizePreview preview;
    preview.cols[2] = 4;
    EXPECT_EQ(cache.get(s, 0.5, preview).cols.size(2), 2);
    EXPECT_EQ(cache.builds(), 4);
}

TEST(GridGeometry, VisibleSpanAddsFourOnEachSide) {
    const Axis axis(std::vector<int>(1000, 20));
    struct Case {
        int scroll, usable;
        Span span;
    } cases[] = {
        {0, 100, {1, 10}},         // items 1..5 visible (+1 partial start), four more after
        {2000, 100, {97, 110}},    // item 101 first visible
        {2010, 100, {97, 111}},    // a half-visible first item counts
        {19990, 100, {996, 1000}}, // clamped at the end
        {0, 0, {1, 6}},            // no usable size: at least one item
    };
    for (const auto& c : cases) EXPECT_EQ(visibleSpan(axis, c.scroll, c.usable), c.span) << c.scroll;
}

TEST(GridHitTest, PointsOnTheGrid) {
    Sheet s = sheetOf(40, 10);
    mergeCells(s, CellRange{3, 2, 4, 3});  // B3:C4
    const SheetGeometry g = buildGeometry(s, 1);
    const Viewport v(g, s, 800, 600, 0, 0);
    const std::optional<CellRange> fill = CellRange{1, 1, 2, 2};  // handle at (46+140, 24+40)
    struct Case {
        int x, y;
        Hit hit;
    } cases[] = {
        {10, 10, {HitKind::Corner}},
        {46 + 35, 10, {HitKind::ColumnHeader, 0, 1}},
        {46 + 68, 10, {HitKind::ColumnResize, 0, 1}},  // 3 px left of the edge
        {46 + 72, 10, {HitKind::ColumnResize, 0, 1}},  // 2 px right of it
        {46 + 74, 10, {HitKind::ColumnHeader, 0, 2}},
        {10, 24 + 10, {HitKind::RowHeader, 1, 0}},
        {10, 24 + 21, {HitKind::RowResize, 1, 0}},
        {46 + 5, 24 + 5, {HitKind::Cell, 1, 1}},
        {46 + 140 + 2, 24 + 40 + 2, {HitKind::FillHandle, 2, 2}},
        {46 + 150, 24 + 70, {HitKind::Cell, 3, 2}},  // inside the merge: its top-left
        {46 + 200, 24 + 75, {HitKind::Cell, 3, 2}},  // C4, the merge's far corner
        {46 + 700 + 5, 24 + 5, {}},                  // right of the extent
    };
    for (const auto& c : cases) EXPECT_EQ(hitTest(v, s, c.x, c.y, fill), c.hit) << c.x << "," << c.y;
    EXPECT_EQ(v.cellRect(4, 3), (Rect{46 + 70, 24 + 40, 140, 40}));
}

TEST(GridHitTest, FrozenCornerStaysInPlace) {
    Sheet s = sheetOf(100, 30);
    s.freezeRow = 1;
    s.freezeCol = 1;
    const SheetGeometry g = buildGeometry(s, 1);
    const Viewport v(g, s, 800, 600, 700, 400);
    EXPECT_EQ(v.cellRect(1, 1), (Rect{46, 24, 70, 20}));
    EXPECT_EQ(hitTest(v, s, 46 + 10, 24 + 10, std::nullopt), (Hit{HitKind::Cell, 1, 1}));
    // Past the frozen panes the scrolled cells: column 1 + 700 px → column 12 starts there.
    EXPECT_EQ(hitTest(v, s, 46 + 70 + 1, 24 + 20 + 1, std::nullopt), (Hit{HitKind::Cell, 22, 12}));
    EXPECT_EQ(hitTest(v, s, 46 + 10, 24 + 20 + 1, std::nullopt), (Hit{HitKind::Cell, 22, 1}));
    EXPECT_EQ(v.rowSpan().first, 22 - kDrawMargin);  // counted from below the frozen row
}

TEST(GridHitTest, KeepInViewScrollsTheLeastAndClearsFrozenPanes) {
    Sheet s = sheetOf(1000, 40);
    const SheetGeometry g = buildGeometry(s, 1);
    using P = std::pair<int, int>;
    EXPECT_EQ(keepInView(g, 1, 1, 0, 0, 700, 500), (P{0, 0}));
    EXPECT_EQ(keepInView(g, 30, 12, 0, 0, 700, 500), (P{840 - 700, 600 - 500}));
    EXPECT_EQ(keepInView(g, 3, 2, 500, 500, 700, 500), (P{70, 40}));
    s.freezeRow = 2;
    const SheetGeometry frozen = buildGeometry(s, 1);
    // Row 5 scrolled to must not hide under the two frozen rows.
    EXPECT_EQ(keepInView(frozen, 5, 1, 0, 400, 700, 500, 2, 0), (P{0, 80 - 40}));
    EXPECT_EQ(keepInView(frozen, 1, 1, 0, 400, 700, 500, 2, 0), (P{0, 400}));
}

TEST(GridResize, SetsFollowWholeColumnAndRowSelections) {
    const Selection sel{.ranges = {CellRange{1, 2, 40, 4}, CellRange{5, 7, 6, 7}, CellRange{1, 9, 40, 9}}};
    EXPECT_EQ(columnResizeSet(sel, 3, 40), (std::vector<int>{2, 3, 4, 9}));
    EXPECT_EQ(columnResizeSet(sel, 7, 40), (std::vector<int>{7}));
    EXPECT_EQ(columnResizeSet(sel, 3, 41), (std::vector<int>{3}));  // not all rows once the extent grew
    const Selection rows{.ranges = {CellRange{3, 1, 5, 16}}};
    EXPECT_EQ(rowResizeSet(rows, 4, 16), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(rowResizeSet(rows, 9, 16), (std::vector<int>{9}));
}

TEST(GridResize, LimitsOnPreviewAndRelease) {
    ResizeDrag col{true, {2}, {70}, 100, 1};
    EXPECT_EQ(col.previewSizes(100 - 68), (std::vector<int>{4}));  // dragged to 2 px: shown at 4
    const double chars = col.storedSizes(100 - 68)[0];
    EXPECT_EQ(columnPixels(chars), 2);  // stored width converts back to 2 px
    EXPECT_EQ(columnPixels(col.storedSizes(-500)[0]), 1);

    ResizeDrag row{false, {5}, {20}, 50, 1};
    EXPECT_EQ(row.previewSizes(50 - 17), (std::vector<int>{8}));
    EXPECT_DOUBLE_EQ(row.storedSizes(50 - 17)[0], 6);  // 3 px asked, 8 px = 6 pt stored

    ResizeDrag zoomed{true, {1}, {70}, 0, 0.5};
    EXPECT_EQ(zoomed.previewSizes(10), (std::vector<int>{90}));  // 10 screen px at 50 % = 20 px
}
