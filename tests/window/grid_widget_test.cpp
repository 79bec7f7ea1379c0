// The grid, the in-cell editor and the formula bar as widgets, headless:
// clicks, drags, typing, suggestions, point mode, the formula bar, list
// drop-downs, picking across windows and the growing extent.
#include <gtest/gtest.h>

#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include "engine/edits/layout.h"
#include "engine/edits/validation.h"
#include "tests/window/grid_ui.h"
#include "window/editor/cell_editor.h"
#include "window/editor/formula_bar.h"
#include "window/editor/formula_point.h"
#include "window/editor/suggestion_list.h"
#include "window/grid/grid_painter.h"
#include "window/grid/grid_widget.h"

using namespace qz;

namespace {

using gridtest::plain;
using gridtest::Ui;

}  // namespace

TEST(GridWidget, ClickAndDragSelect) {
    Ui ui(plain());
    // (row, col) with column 2 as B: the drag runs from B2 to C4.
    const QPoint from = ui.grid->cellCenter(2, 2), to = ui.grid->cellCenter(4, 3);
    ui.mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    ui.mouse(QEvent::MouseMove, to, Qt::LeftButton);
    ui.mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    // The drag gives one range, stored as {top, left, bottom, right}. The address box names C4,
    // the cell under the release.
    EXPECT_EQ(ui.controller->selection().ranges, (std::vector<CellRange>{{2, 2, 4, 3}}));
    EXPECT_EQ(ui.bar->addressBox()->text(), QStringLiteral("C4"));
}

TEST(GridWidget, TypingEditsAndEnterCommitsAndMovesDown) {
    Ui ui(plain());
    ui.click(2, 2);
    // The first key on a selected cell opens the editor, and the editor takes focus for the keys
    // after it.
    ui.type(QStringLiteral("42"));
    ASSERT_TRUE(ui.controller->isEditing());
    EXPECT_TRUE(ui.grid->cellEditor()->hasFocus());
    EXPECT_EQ(ui.controller->cellEdit().value, QStringLiteral("42"));
    // Return commits and moves down one row in the same column, from (2,2) to (3,2).
    ui.key(Qt::Key_Return);
    EXPECT_FALSE(ui.controller->isEditing());
    EXPECT_EQ(ui.text(2, 2), QStringLiteral("42"));
    EXPECT_EQ(ui.controller->selection().active, (CellAddress{3, 2}));
    ui.type(QStringLiteral("x"));
    // Tab commits and moves one column right, from (3,2) to (3,3).
    ui.key(Qt::Key_Tab);
    EXPECT_EQ(ui.text(3, 2), QStringLiteral("x"));
    EXPECT_EQ(ui.controller->selection().active, (CellAddress{3, 3}));
    ui.type(QStringLiteral("y"));
    // Escape cancels the edit, so C3 keeps no content.
    ui.key(Qt::Key_Escape);
    EXPECT_EQ(ui.text(3, 3), QString());
}

TEST(GridWidget, SuggestionsTakeEnterBeforeTheCommit) {
    Ui ui(plain());
    ui.click(1, 1);
    ui.type(QStringLiteral("=A"));
    CellEditor* editor = ui.grid->cellEditor();
    QStringList shown;
    for (const auto& e : editor->suggestionList()->entries()) shown << e.name;
    // "=A" lists eight function names starting with A, in this exact order and without being
    // alphabetical.
    EXPECT_EQ(shown, (QStringList{"AVERAGE", "AND", "ABS", "ACOS", "ACOSH", "ADDRESS", "AGGREGATE", "ASIN"}));
    EXPECT_TRUE(editor->suggestionList()->isVisible());
    // While the list is open, Down moves its highlight from 0 to 1 instead of moving the cell. Up
    // goes back to AVERAGE, so Return then accepts the suggestion instead of committing.
    ui.key(Qt::Key_Down);
    EXPECT_EQ(editor->highlight(), 1);
    ui.key(Qt::Key_Up);
    ui.key(Qt::Key_Return);
    EXPECT_TRUE(ui.controller->isEditing());
    EXPECT_EQ(ui.controller->cellEdit().value, QStringLiteral("=AVERAGE("));
    // The accepted name gets its "(": "=AVERAGE(" is 9 characters, so the cursor sits at 9, ready
    // for arguments.
    EXPECT_EQ(editor->cursorPosition(), 9);
    EXPECT_FALSE(editor->suggestionList()->isVisible());
    // This completes =AVERAGE(1,3), which evaluates to (1+3)/2 = 2 once Return commits it.
    ui.type(QStringLiteral("1,3)"));
    ui.key(Qt::Key_Return);
    EXPECT_EQ(ui.sheet().cells.find(1, 1)->value.asNumber(), 2);
}

TEST(GridWidget, PointModeClickInsertsTheAddressAndKeepsTheEditor) {
    Ui ui(plain());
    ui.click(1, 1);
    ui.type(QStringLiteral("=SUM("));
    // The edit ends in "(", so a click inserts the cell's address (3,2) = B3 instead of moving the
    // selection.
    ui.click(3, 2);
    EXPECT_EQ(ui.controller->cellEdit().value, QStringLiteral("=SUM(B3"));
    EXPECT_EQ(ui.controller->selection().active, (CellAddress{1, 1}));
    EXPECT_TRUE(ui.grid->cellEditor()->hasFocus());
    EXPECT_EQ(ui.grid->cellEditor()->text(), QStringLiteral("=SUM(B3"));
    // The reference is coloured in the field as its box is on the sheet.
    ASSERT_EQ(ui.grid->cellEditor()->stretches().size(), 1u);
    // The single reference gives one coloured stretch, in the text colour of reference index 0.
    EXPECT_EQ(ui.grid->cellEditor()->stretches()[0].color, referenceColors(0, false, false).text);
}

TEST(GridWidget, FormulaBarShowsContentAndPreviewAndEditsInPlace) {
    Workbook wb = plain();
    CellStyle percent = defaultCellStyle();
    percent.numFmt = "0%";
    percent.numFmtId = 9;
    // A1 holds 0.25 with a "0%" style, and A2 holds a formula that divides by zero.
    setCellInput(wb.mutSheet(0), 1, 1, "0.25", internStyle(wb, percent));
    setCellInput(wb.mutSheet(0), 2, 1, "=1/0");
    Ui ui(std::move(wb));
    // A1 is active at the start, so the field shows its raw input while the preview shows the
    // formatted value.
    EXPECT_EQ(ui.bar->field()->text(), QStringLiteral("0.25"));
    EXPECT_EQ(ui.bar->preview()->text(), QStringLiteral("25%"));
    EXPECT_FALSE(ui.bar->preview()->isHidden());
    ui.click(2, 1);
    EXPECT_EQ(ui.bar->field()->text(), QStringLiteral("=1/0"));
    EXPECT_EQ(ui.bar->preview()->text(), QStringLiteral("#DIV/0!"));

    // Clicking the field opens the edit with the bar as its origin and keeps focus there.
    QTest::mouseClick(ui.bar->field(), Qt::LeftButton);
    ASSERT_TRUE(ui.controller->isEditing());
    EXPECT_EQ(ui.controller->cellEdit().origin, EditOrigin::Bar);
    EXPECT_TRUE(ui.bar->field()->hasFocus());
    ui.bar->field()->selectAll();
    QTest::keyClicks(ui.bar->field(), QStringLiteral("7"));
    EXPECT_EQ(ui.grid->cellEditor()->text(), QStringLiteral("7"));  // the cell shows the same edit
    QTest::keyClick(ui.bar->field(), Qt::Key_Return);
    EXPECT_EQ(ui.text(2, 1), QStringLiteral("7"));
    // Return in the bar commits and moves down just as in the grid: from A2 to A3.
    EXPECT_EQ(ui.controller->selection().active, (CellAddress{3, 1}));
}

TEST(GridWidget, MovingPastTheExtentGrowsIt) {
    Ui ui(plain(40, 16));  // larger than the window
    // (40,16) is the last cell of the extent, so Down goes to row 41 and viewMaxRow grows to
    // match.
    ui.controller->setSelection(singleCellSelection(40, 16));
    ui.key(Qt::Key_Down);
    EXPECT_EQ(ui.controller->selection().active, (CellAddress{41, 16}));
    EXPECT_EQ(ui.sheet().viewMaxRow, 41);
    ui.key(Qt::Key_Right);
    EXPECT_EQ(ui.sheet().viewMaxCol, 17);
    // PageDown moves 20 rows, from 41 to 61, and the extent follows to 61.
    ui.key(Qt::Key_PageDown);
    EXPECT_EQ(ui.sheet().viewMaxRow, 61);
    // Typing on the new last row and Enter adds a row below it.
    ui.type(QStringLiteral("5"));
    // Return commits at (61,17) and moves to row 62, which grows the extent again to 62.
    ui.key(Qt::Key_Return);
    EXPECT_EQ(ui.text(61, 17), QStringLiteral("5"));
    EXPECT_EQ(ui.sheet().viewMaxRow, 62);
    // Undo restores a snapshot with the old extent; the active cell stays reachable.
    ui.controller->undo();
    // This is GE rather than EQ: the extent must still include row 62, where the active cell now
    // is.
    EXPECT_GE(ui.sheet().viewMaxRow, 62);
    // The grid scrolled to keep the active cell in view and can draw it.
    const grid::Rect box = ui.grid->view().cellRect(62, 17);
    // The cell is drawn below the column headers and above the viewport's bottom edge.
    EXPECT_GE(box.y, grid::kColumnHeaderHeight);
    EXPECT_LE(box.bottom(), ui.vp()->height());
}

TEST(GridWidget, ColumnsAndRowsReachTheWindowsEdgesAsAViewChange) {
    Workbook wb = plain(20, 8);
    // The dirty flag is cleared first so the later checks show that growing the extent does not
    // set it.
    wb.dirty = false;
    Ui ui(std::move(wb));
    auto reachesEdges = [&] {
        const grid::SheetGeometry& g = *ui.grid->geometry();
        // Header size plus the total size of the rows and columns must cover the viewport on both
        // axes.
        EXPECT_GE(grid::kRowHeaderWidth + g.cols.total(), ui.vp()->width());
        EXPECT_GE(grid::kColumnHeaderHeight + g.rows.total(), ui.vp()->height());
    };
    reachesEdges();
    // A 20 x 8 sheet does not fill the 900 x 600 frame, so both limits have already grown at
    // construction.
    EXPECT_GT(ui.sheet().viewMaxCol, 8);
    EXPECT_GT(ui.sheet().viewMaxRow, 20);
    ui.frame.resize(1500, 1100);
    QCoreApplication::processEvents();
    reachesEdges();
    // At zoom 0.5 each row and column is smaller, so more of them are needed to reach the edges.
    ui.controller->setZoomOverride(0.5);
    reachesEdges();
    // Growth to fill the window is a view change: it leaves no dirty flag and no undo step.
    EXPECT_FALSE(ui.controller->isDirty());
    EXPECT_FALSE(ui.controller->canUndo());
    // A smaller window keeps the extent: nothing the user reached disappears.
    const int cols = ui.sheet().viewMaxCol;
    ui.frame.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(ui.sheet().viewMaxCol, cols);
}

TEST(GridWidget, ListDropDownSetsTheCell) {
    Workbook wb = plain();
    // A list rule on the single cell B2 with three choices.
    setValidation(wb.mutSheet(0), ListValidation{2, 2, 2, 2, "list", "\"red,green,blue\"", true});
    Ui ui(std::move(wb));
    const grid::Rect box = grid::dropDownRect(ui.grid->view().cellRect(2, 2));
    // Press at the centre of the drop-down button drawn inside B2's rectangle; it opens a QMenu
    // popup.
    const QPoint at(box.x + box.w / 2, box.y + box.h / 2);
    ui.mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    const auto actions = menu->actions();
    // The three choices follow the blank entry, so index 2 is "green".
    ASSERT_EQ(actions.size(), 4);  // a blank choice first
    EXPECT_EQ(actions[0]->text(), QString());
    actions[2]->trigger();
    menu->close();
    EXPECT_EQ(ui.text(2, 2), QStringLiteral("green"));
    EXPECT_EQ(ui.controller->selection().active, (CellAddress{1, 1}));  // the press did not reach the cell
}

// Two windows share one bus. Clicks in b go through a GridGesture on b's requests, with no widget
// involved.
TEST(GridWidget, PickingACellInAnotherWindow) {
    FormulaPointBus bus;
    Workbook first = plain();
    first.name = "Budget.xlsx";
    gridtest::Window a(std::move(first));
    FormulaPointLink linkA(*a.controller, bus);
    Workbook second = plain();
    second.name = "Rates.xlsx";
    gridtest::Window b(std::move(second));
    FormulaPointLink linkB(*b.controller, bus);
    ControllerRequests bRequests(*b.controller, &linkB);
    grid::GridGesture clicks(bRequests);
    auto clickInB = [&](int row, int col) {
        // Each click gets a GestureState built from b's current sheet and selection, as the grid
        // would build it.
        grid::GestureState state;
        state.sheet = b.controller->activeSheet();
        state.selection = b.controller->selection();
        clicks.press({grid::HitKind::Cell, row, col}, {}, false, {}, state);
        clicks.release({}, state);
    };

    // Opening an edit in a that ends in an operator makes a the peer of b's link.
    a.controller->openEdit(1, 1, QStringLiteral("=1+"), EditOrigin::Grid);
    ASSERT_EQ(linkB.peer(), a.controller->windowId());
    EXPECT_FALSE(linkA.peer());  // a window never takes itself as its peer
    clickInB(3, 2);
    // Picking in b inserts an external reference: the bracketed workbook name, then the quoted
    // sheet, then B3.
    EXPECT_EQ(a.controller->cellEdit().value, QStringLiteral("=1+'[Rates.xlsx]Sheet1'!B3"));
    EXPECT_EQ(b.controller->selection().active, (CellAddress{3, 2}));  // selected locally too
    // Once b has a path, the reference for C4 carries the directory before the bracketed name.
    b.controller->setCurrentPath(QStringLiteral("/data/q1/Rates.xlsx"));
    clickInB(4, 3);
    EXPECT_EQ(a.controller->cellEdit().value, QStringLiteral("=1+'[Rates.xlsx]Sheet1'!B3'/data/q1/[Rates.xlsx]Sheet1'!C4"));
    a.controller->cancelCellEdit();
    // Cancelling the edit in a clears b's peer, so the next click in b only selects there.
    EXPECT_FALSE(linkB.peer());
    clickInB(5, 5);
    EXPECT_EQ(b.controller->selection().active, (CellAddress{5, 5}));
}

TEST(GridWidget, RightClickRequestsAContextMenu) {
    Ui ui(plain());
    std::vector<std::tuple<ContextKind, int, int>> asked;
    ui.requests->setContextMenuHandler([&](ContextKind k, int r, int c, QPoint) { asked.emplace_back(k, r, c); });
    const QPoint cell = ui.grid->cellCenter(3, 2);
    QContextMenuEvent e(QContextMenuEvent::Mouse, cell, ui.vp()->mapToGlobal(cell));
    QCoreApplication::sendEvent(ui.vp(), &e);
    // y = 10 lies in the column header band. 100 px past the row header falls in column 2 when
    // columns are about 70 px wide, which is why the column event reports row 0.
    const QPoint top(grid::kRowHeaderWidth + 100, 10);
    QContextMenuEvent header(QContextMenuEvent::Mouse, top, ui.vp()->mapToGlobal(top));
    QCoreApplication::sendEvent(ui.vp(), &header);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0], std::make_tuple(ContextKind::Cell, 3, 2));
    EXPECT_EQ(asked[1], std::make_tuple(ContextKind::Column, 0, 2));
}

TEST(GridWidget, LargeSheetScrollsWithoutRebuildingGeometry) {
    Workbook wb = plain(100000, 8);
    // One value every 997 rows in column A (rows 1, 998, 1995, …) gives the sheet content spread
    // over its whole height.
    for (int r = 1; r <= 100000; r += 997) setCellInput(wb.mutSheet(0), r, 1, std::to_string(r));
    Ui ui(std::move(wb));
    const int before = ui.grid->geometryBuilds();
    QScrollBar* bar = ui.grid->verticalScrollBar();
    // The scroll range is in pixels: the header plus 100000 rows of 20 px, less one viewport
    // height.
    EXPECT_EQ(bar->maximum(), grid::kColumnHeaderHeight + 100000 * 20 - ui.vp()->height());
    // Fifty steps of 1000 px each, with a full repaint after each; the build count must stay where
    // it was.
    for (int i = 0; i < 50; ++i) {
        bar->setValue(bar->value() + 1000);
        ui.vp()->repaint();
    }
    EXPECT_EQ(ui.grid->geometryBuilds(), before);
}

// Merges, frozen panes and numbers too wide for their column, read back from
// the drawn pixels.
TEST(GridWidget, MergesFrozenPanesAndNarrowNumbersDrawWhole) {
    Workbook wb = plain(20, 8);
    Sheet& s = wb.mutSheet(0);
    // The number in C5 is too wide for its column. B5 is left empty, so any text spilling to the
    // left would show there.
    setCellInput(s, 5, 3, "-1234567890.25");  // far wider than 70 pixels; B5 is empty
    setCellInput(s, 8, 5, "Merged");
    mergeCells(s, CellRange{8, 5, 8, 7});  // E8:G8, as Merge & Center leaves it
    s.freezeRow = 2;
    s.freezeCol = 1;
    Ui ui(std::move(wb));
    const ThemeVars vars = themeVars(kDefaultPalette, Theme::Light);
    // The theme is set explicitly so that pixels can be compared with the colours in vars.
    ui.grid->setTheme(vars, false);
    auto frame = [&] {
        // Each call paints the whole viewport into a fresh image of its size.
        QImage image(ui.vp()->size(), QImage::Format_RGB32);
        QPainter painter(&image);
        ui.grid->renderTo(painter);
        return image;
    };
    const grid::Viewport view = ui.grid->view();
    auto box = [&](int r, int c) { return view.rangeRect({r, c, r, c}); };

    // The selection is moved to B12, away from every cell inspected below, so no selection tint
    // falls on them.
    ui.controller->setSelection(singleCellSelection(12, 2));
    QImage image = frame();
    // The number is shortened inside C5: nothing of it lands in B5.
    const grid::Rect b5 = box(5, 2), c5 = box(5, 3);
    for (int x = b5.x + 1; x < b5.right() - 1; ++x)
        for (int y = b5.y + 1; y < b5.bottom() - 1; ++y) ASSERT_EQ(image.pixelColor(x, y), vars.gridBg) << x << "," << y;
    bool inked = false;
    // Some ink on C5's middle row shows that the number is drawn shortened rather than left out.
    for (int x = c5.x; x < c5.right(); ++x) inked = inked || image.pixelColor(x, c5.y + c5.h / 2) != vars.gridBg;
    EXPECT_TRUE(inked);
    // Frozen rows and columns keep their gridlines.
    const grid::Rect b1 = box(1, 2), a4 = box(4, 1);
    // B1 lies in the frozen rows and A4 in the frozen column; their edge pixels must still be
    // gridline colour.
    EXPECT_EQ(image.pixelColor(b1.x + b1.w / 2, b1.bottom() - 1), vars.gridLine);
    EXPECT_EQ(image.pixelColor(b1.right() - 1, b1.y + b1.h / 2), vars.gridLine);
    EXPECT_EQ(image.pixelColor(a4.x + a4.w / 2, a4.bottom() - 1), vars.gridLine);

    // The merge is selected as one cell: box and fill handle at its far edge,
    // no tint inside it, whether the selection names the merge or its first cell.
    const grid::Rect g8 = box(8, 7), f8 = box(8, 6);
    // A selection naming only E8 must draw the same as one naming E8:G8.
    for (const CellRange& chosen : {CellRange{8, 5, 8, 5}, CellRange{8, 5, 8, 7}}) {
        Selection sel = singleCellSelection(8, 5);
        sel.ranges = {chosen};
        ui.controller->setSelection(sel);
        image = frame();
        // The selection box's right edge lies at G8, the merge's far edge, and not at E8.
        EXPECT_EQ(image.pixelColor(g8.right() - 1, g8.y + 3), vars.accentFill);
        EXPECT_EQ(image.pixelColor(f8.x + 3, f8.y + 3), vars.gridBg);
        EXPECT_EQ(image.pixelColor(g8.right() - 2, g8.bottom() - 2), vars.accentFill);  // the fill handle
        // Hit testing G8's bottom-right corner, with the selection widened to whole merges, finds
        // the fill handle there.
        const grid::Hit handle = grid::hitTest(view, ui.sheet(), g8.right(), g8.bottom(),
                                               grid::withWholeMerges(ui.sheet(), chosen));
        EXPECT_EQ(handle.kind, grid::HitKind::FillHandle);
    }
}
