// Mouse gestures carried out on a real controller: selections, headers,
// point mode, resizing, the fill handle and the format painter.
#include <gtest/gtest.h>

#include "grid_fixture.h"
#include "window/grid/gesture.h"

using namespace qz;
using namespace qz::grid;

namespace {

// A1 holds 1 and A2 holds 2. The fill test continues this series.
Workbook numbers() {
    Workbook wb = newWorkbook();
    Sheet& s = wb.mutSheet(0);
    setCellInput(s, 1, 1, "1");
    setCellInput(s, 2, 1, "2");
    return wb;
}

// Rig drives a GridGesture through the requests of a live controller. Each call builds a new
// GestureState from the controller, so the gesture always sees the current selection, edit and
// painter.
struct Rig : gridtest::Window {
    GridGesture gesture{*requests};
    Rig() : Window(numbers()) {}

    GestureState state() const {
        GestureState s;
        s.sheet = controller->activeSheet();
        s.selection = controller->selection();
        const auto& e = controller->cellEdit();
        s.editing = e.editing;
        // Point mode means an open edit whose text starts with '='. That is why "=SUM(" takes
        // references while "hello" is committed.
        s.pointMode = e.editing && e.value.startsWith('=');
        s.painterActive = controller->painterStyle().has_value();
        s.zoom = controller->effectiveZoom();
        return s;
    }
    void press(Hit hit, Modifiers mods = {}, QPoint at = {}) { gesture.press(hit, mods, false, at, state()); }
    void move(Hit hit, QPoint at = {}) { gesture.move(hit, at, state()); }
    void release(QPoint at = {}) { gesture.release(at, state()); }
    // A click is a press and a release with no move between them.
    void click(Hit hit, Modifiers mods = {}) {
        press(hit, mods);
        release();
    }
    const Selection& sel() const { return controller->selection(); }
};

Hit cell(int r, int c) { return {HitKind::Cell, r, c}; }

}  // namespace

TEST(GridGesture, PlainAdditiveAndShiftSelections) {
    Rig g;
    // A drag from B2 to C4 leaves the anchor at the pressed cell and the active cell where the
    // drag ended.
    g.press(cell(2, 2));
    g.move(cell(4, 3));
    g.release();
    EXPECT_EQ(g.sel().ranges, (std::vector<CellRange>{{2, 2, 4, 3}}));
    EXPECT_EQ(g.sel().active, (CellAddress{4, 3}));
    EXPECT_EQ(g.sel().anchor, (CellAddress{2, 2}));

    // Modifiers read {Cmd, Shift}.
    g.press(cell(6, 1), {true, false});  // Cmd: a second range, dragged out
    g.move(cell(7, 1));
    g.release();
    EXPECT_EQ(g.sel().ranges, (std::vector<CellRange>{{2, 2, 4, 3}, {6, 1, 7, 1}}));

    // Shift replaces the last range, from its anchor A6 to B9, instead of adding one.
    g.click(cell(9, 2), {false, true});  // Shift stretches the last range from the anchor
    EXPECT_EQ(g.sel().ranges.back(), (CellRange{6, 1, 9, 2}));
    EXPECT_EQ(g.sel().ranges.size(), 2u);

    g.click(cell(2, 2), {true, false});  // a single-cell range that is not in the list is appended
    EXPECT_EQ(g.sel().ranges.size(), 3u);
}

TEST(GridGesture, HeadersAndCorner) {
    Rig g;
    const Sheet& s = g.sheet();
    // A header drag over columns B to D selects them down to viewMaxRow. The anchor and the active
    // cell sit in row 1.
    g.press({HitKind::ColumnHeader, 0, 2});
    g.move({HitKind::ColumnHeader, 0, 4});
    g.release();
    EXPECT_EQ(g.sel().ranges, (std::vector<CellRange>{{1, 2, s.viewMaxRow, 4}}));
    EXPECT_EQ(g.sel().anchor, (CellAddress{1, 2}));
    EXPECT_EQ(g.sel().active, (CellAddress{1, 4}));

    // A Cmd-click on a row header adds the whole row and puts the active cell in column 1.
    g.click({HitKind::RowHeader, 5, 0}, {true, false});
    EXPECT_EQ(g.sel().ranges.back(), (CellRange{5, 1, 5, s.viewMaxCol}));
    EXPECT_EQ(g.sel().active, (CellAddress{5, 1}));

    g.click({HitKind::Corner});
    EXPECT_EQ(g.sel().ranges, (std::vector<CellRange>{{1, 1, s.viewMaxRow, s.viewMaxCol}}));
    EXPECT_EQ(g.sel().active, (CellAddress{1, 1}));
}

TEST(GridGesture, PointModeDragInsertsTheRectangleAndKeepsTheEdit) {
    Rig g;
    g.controller->openEdit(1, 3, QStringLiteral("=SUM("), EditOrigin::Grid);
    const Selection before = g.sel();
    g.press(cell(2, 2));
    g.move(cell(3, 3));
    // While dragging, referenceRange shows the rectangle before anything is inserted.
    EXPECT_EQ(g.gesture.referenceRange(), (CellRange{2, 2, 3, 3}));
    g.release();
    EXPECT_EQ(g.controller->cellEdit().value, QStringLiteral("=SUM(B2:C3"));
    EXPECT_TRUE(g.controller->isEditing());
    EXPECT_EQ(g.sel(), before);  // point mode never selects
    g.click({HitKind::ColumnHeader, 0, 5});
    EXPECT_EQ(g.sel(), before);  // header clicks do nothing
    g.click(cell(7, 1));
    // A later click adds its reference right after the last one with no separator: B2:C3 then A7.
    EXPECT_EQ(g.controller->cellEdit().value, QStringLiteral("=SUM(B2:C3A7"));
}

TEST(GridGesture, PlainClickCommitsANonFormulaEdit) {
    Rig g;
    g.controller->openEdit(1, 1, QStringLiteral("hello"), EditOrigin::Grid);
    // A click elsewhere commits "hello" into A1 and then selects C3.
    g.click(cell(3, 3));
    EXPECT_FALSE(g.controller->isEditing());
    EXPECT_EQ(g.sheet().cells.find(1, 1)->value.asText(), "hello");
    EXPECT_EQ(g.sel().active, (CellAddress{3, 3}));
}

TEST(GridGesture, ResizingAWholeColumnSelectionMovesAllByOneDelta) {
    Rig g;
    g.press({HitKind::ColumnHeader, 0, 2});
    g.move({HitKind::ColumnHeader, 0, 4});
    g.release();
    const std::size_t undoBefore = g.controller->undoDepth();
    // Dragging column C's edge 30 px right moves every selected column, B through D, from 70 to
    // 100 px. Column E, outside the selection, keeps 70.
    g.press({HitKind::ColumnResize, 0, 3}, {}, QPoint(300, 5));
    g.move({}, QPoint(330, 5));
    EXPECT_EQ(g.gesture.sizePreview().cols, (std::map<int, int>{{2, 100}, {3, 100}, {4, 100}}));
    EXPECT_EQ(g.controller->undoDepth(), undoBefore);  // nothing stored while dragging
    g.release(QPoint(330, 5));
    EXPECT_EQ(g.controller->undoDepth(), undoBefore + 1);
    for (int c : {2, 3, 4}) EXPECT_EQ(columnPixels(columnWidthChars(g.sheet(), c)), 100) << c;
    EXPECT_EQ(columnPixels(columnWidthChars(g.sheet(), 5)), 70);
    // After the release the preview is cleared, since the width is now stored.
    EXPECT_TRUE(g.gesture.sizePreview().empty());
}

TEST(GridGesture, RowResizeStoresPointsWithItsFloor) {
    Rig g;
    g.press({HitKind::RowResize, 3, 0}, {}, QPoint(5, 100));
    // Dragging a 20 px row up 17 px asks for 3 px, but the row stops at 8 px, which is 6 points
    // stored. customHeight marks the size as set by hand.
    g.release(QPoint(5, 83));  // 20 px - 17 = 3 px asked
    const auto& rows = g.sheet().rows.get();
    ASSERT_TRUE(rows.count(3));
    EXPECT_DOUBLE_EQ(rows.at(3).height, 6);
    EXPECT_TRUE(rows.at(3).customHeight);
}

TEST(GridGesture, FillReleasedOverItsSourceChangesNothing) {
    Rig g;
    g.controller->setSelection(selectRange({1, 1}, {2, 1}));
    const std::size_t undoBefore = g.controller->undoDepth();
    // Dragging A1:A2's fill handle back over the source makes no edit and leaves no preview.
    g.press({HitKind::FillHandle, 2, 1});
    g.move(cell(1, 1));
    g.release();
    EXPECT_EQ(g.controller->undoDepth(), undoBefore);
    EXPECT_FALSE(g.gesture.fillPreview());

    g.press({HitKind::FillHandle, 2, 1});
    // Dragging down to A4 previews A1:A4, and the release continues 1, 2 with 3 and 4.
    g.move(cell(4, 1));
    EXPECT_EQ(g.gesture.fillPreview(), (CellRange{1, 1, 4, 1}));
    g.release();
    EXPECT_EQ(g.controller->undoDepth(), undoBefore + 1);
    EXPECT_EQ(g.sheet().cells.find(4, 1)->value.asNumber(), 4);  // the series continues
}

TEST(GridGesture, PainterPaintsEachClickedCellAsOneEdit) {
    Rig g;
    CellStyle bold = defaultCellStyle();
    bold.bold = true;
    bold.fill = "#FFFF00";
    g.controller->setPainterStyle(bold);
    const std::size_t undoBefore = g.controller->undoDepth();
    // One click on E5 paints the stored style as one undo step.
    g.click(cell(5, 5));
    EXPECT_EQ(g.controller->undoDepth(), undoBefore + 1);
    const Workbook& wb = *g.controller->workbook();
    // styleId indexes the workbook's style list.
    const CellStyle& painted = wb.styles[static_cast<std::size_t>(g.sheet().cells.find(5, 5)->styleId)];
    EXPECT_TRUE(painted.bold);
    EXPECT_EQ(painted.fill, "#FFFF00");
    EXPECT_EQ(g.sel().active, (CellAddress{1, 1}));  // painting does not select
}

TEST(GridGesture, ReferenceText) {
    EXPECT_EQ(GridGesture::referenceText({3, 2, 3, 2}), QStringLiteral("B3"));
    // Corners given in any order come out top-left first: {7, 4, 3, 2} becomes B3:D7. A one-cell
    // range prints one address.
    EXPECT_EQ(GridGesture::referenceText({7, 4, 3, 2}), QStringLiteral("B3:D7"));
}
