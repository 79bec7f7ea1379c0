// The ribbon's and context menus' commands on a document: what each does to
// the workbook, and that each is one undo step.
#include <QApplication>
#include <QClipboard>

#include "engine/edits/structure.h"
#include "tests/window/commands_fixture.h"

namespace qz {
namespace {

using test::CommandsTest;

// The toggle follows the active cell, not a majority. After A1 is made bold, A1:B2 is selected
// with A1 active. The next toggle sees bold and clears all four cells, and the one after sets all
// four.
TEST_F(CommandsTest, TogglesTakeTheActiveCellsStateSoAMixedSelectionEndsUniform) {
    select("A1");
    f.toggleBold();
    select("B2", "A1");  // active A1 is bold, B2 is not
    f.toggleBold();
    for (const char* a : {"A1", "A2", "B1", "B2"}) EXPECT_FALSE(style(a).bold) << a;
    f.toggleBold();
    for (const char* a : {"A1", "A2", "B1", "B2"}) EXPECT_TRUE(style(a).bold) << a;
}

// The rule's font colour stays in what style() reports after the cell gets its own fill, and the
// cell's fill wins over the rule's fill.
TEST_F(CommandsTest, AStyleChangeKeepsConditionalColoursShowingOnTheCell) {
    put("A1", "5");
    ConditionalFormat rule;
    rule.type = RuleType::CellIs;
    rule.op = "greaterThan";
    rule.formula = "0";
    rule.priority = 1;
    rule.dxf.fill = "#FFC7CE";
    rule.dxf.fontColor = "#9C0006";
    // CellRange reads top row, left column, bottom row, right column, so {1, 1, 1, 1} is A1 alone.
    rule.ranges = {CellRange{1, 1, 1, 1}};
    c.edit([&](Workbook& wb) { addConditionalFormat(wb.mutSheet(0), rule); });
    select("A1");
    f.setFill("#FFFF00");
    EXPECT_EQ(style("A1").fill, std::optional<std::string>("#FFFF00"));
    EXPECT_EQ(style("A1").fontColor, "#9C0006");
}

TEST_F(CommandsTest, Borders) {
    const BorderSide thin{BorderLine::Thin, "#000000"};
    select("B2");
    f.applyBorder("outside");
    // On a single cell, "outside" puts a thin black line on every edge.
    for (BorderEdge side : kBorderEdges) EXPECT_EQ(*style("B2").border.get(side), thin) << edgeName(side);

    // On D4:F6, "outside" gives each cell only its sides on the range's rim. D5 gets a left line
    // but no right, and the corner F6 gets both bottom and right.
    select("D4", "F6");
    f.applyBorder("outside");
    EXPECT_TRUE(style("E5").border.empty());  // the centre cell is inside
    EXPECT_TRUE(style("D5").border.get(BorderEdge::Left));
    EXPECT_FALSE(style("D5").border.get(BorderEdge::Right));
    EXPECT_TRUE(style("F6").border.get(BorderEdge::Bottom) && style("F6").border.get(BorderEdge::Right));

    // "thick-bottom" gives every cell in the range a medium bottom line, even the centre E5, and
    // keeps the sides it does not name.
    f.applyBorder("thick-bottom");
    EXPECT_EQ(style("E5").border.get(BorderEdge::Bottom)->style, BorderLine::Medium);
    EXPECT_TRUE(style("D5").border.get(BorderEdge::Left));  // other sides stay

    // "none" clears every side of every cell in the range.
    f.applyBorder("none");
    for (const char* a : {"D4", "E5", "F6"}) EXPECT_TRUE(style(a).border.empty()) << a;
}

// Each step starts from the active cell's code. General becomes 0.0 on +1, #,##0 gains one place,
// 0 cannot lose one and stays 0, and 0.00 drops to 0.0.
TEST_F(CommandsTest, DecimalsStepFromTheActiveFormat) {
    struct Case {
        const char* code;
        int direction;
        const char* expected;
    } cases[] = {{"General", 1, "0.0"}, {"#,##0", 1, "#,##0.0"}, {"0", -1, "0"}, {"0.00", -1, "0.0"}};
    for (const auto& k : cases) {
        select("C3");
        StylePatch p;
        p.numFmt = k.code;
        // The code is set through applyPatch first, so each case starts from a known format
        // whatever the previous case left.
        f.applyPatch(p);
        f.stepDecimals(k.direction);
        EXPECT_EQ(style("C3").numFmt, k.expected) << k.code;
    }
}

TEST_F(CommandsTest, NumberFormatsCellStylesAndMerge) {
    select("A1", "B1");
    // The currency code gets a custom-format id, 164, rather than a built-in one.
    f.setNumberFormat("currency");
    EXPECT_EQ(style("B1").numFmt, "\"$\"#,##0.00");
    EXPECT_EQ(style("B1").numFmtId, 164);
    // The Total style brings bold and a double bottom line but leaves the number format set just
    // before it.
    f.applyCellStyle("Total");
    EXPECT_TRUE(style("A1").bold);
    EXPECT_EQ(style("A1").border.get(BorderEdge::Bottom)->style, BorderLine::Double);
    EXPECT_EQ(style("A1").numFmt, "\"$\"#,##0.00");  // a cell style leaves other fields alone

    // The selected A1:B1 becomes one merge, and its top-left cell is centred.
    f.mergeAndCenter();
    ASSERT_EQ(sheet().merges->size(), 1u);
    EXPECT_EQ(sheet().merges->front(), (CellRange{1, 1, 1, 2}));
    EXPECT_EQ(style("A1").hAlign, HorizontalAlign::Center);
}

// With only B3 selected, the sort takes the column block B1:B4 and keeps the text header in B1.
// Ascending gives 10, 20, 30 below it, and descending puts 30 first.
TEST_F(CommandsTest, RibbonSortKeepsATextHeaderOnTop) {
    put("B1", "Amount");
    put("B2", "30");
    put("B3", "10");
    put("B4", "20");
    select("B3");
    f.sortAroundActive(true);
    EXPECT_EQ(text("B1"), "Amount");
    EXPECT_EQ(text("B2"), "10");
    EXPECT_EQ(text("B4"), "30");
    f.sortAroundActive(false);
    EXPECT_EQ(text("B2"), "30");
}

// The Totals row under a blank row and a block beside the table stay where they are.
TEST_F(CommandsTest, RibbonSortTakesTheTableAroundOneCellOrTheSelectedRange) {
    // A1:B4 is the table with a header row. The blank row 5 cuts off the Total row at 6, and the
    // empty column C cuts off D1:D2, so neither is part of the block.
    const std::vector<std::pair<const char*, const char*>> cells{
        {"A1", "Name"}, {"B1", "Fee"}, {"A2", "Jo"}, {"B2", "30"}, {"A3", "Al"}, {"B3", "10"},
        {"A4", "Bo"},   {"B4", "20"},  {"A6", "Total"}, {"B6", "=SUM(B2:B4)"}, {"D1", "9"}, {"D2", "1"}};
    for (const auto& [at, input] : cells) put(at, input);
    select("B3");
    f.sortAroundActive(true);
    // Whole rows move with the key in B: Al 10, Bo 20, Jo 30.
    EXPECT_EQ(text("A1") + text("A2") + text("A3") + text("A4"), "NameAlBoJo");
    EXPECT_EQ(text("B2"), "10");
    // The total's formula text is left as it was.
    EXPECT_EQ(text("A6") + text("B6"), "Total=SUM(B2:B4)");
    EXPECT_EQ(text("D1") + text("D2"), "91");
    select("A2");
    f.sortAroundActive(false);  // keyed on the active cell's column
    // Sorted descending on A: Jo, Bo, Al.
    EXPECT_EQ(text("A2") + text("A3") + text("A4"), "JoBoAl");
    select("A3", "B4");  // a range: exactly that range, keyed on the active cell's column
    f.sortAroundActive(true);
    // Before this sort, rows 3 and 4 held Bo 20 and Al 10. Sorting on B swaps them, and Jo in row
    // 2 stays outside the range.
    EXPECT_EQ(text("A2") + text("A3") + text("A4"), "JoAlBo");
    EXPECT_EQ(text("B3") + text("B4"), "1020");
}

// A cut clears the source at once and puts the block on the clipboard as rows joined by newlines.
// Each paste writes the block again, and the formula text is copied as it stands, unlike the copy
// below, which shifts references.
TEST_F(CommandsTest, CutThenPasteTwiceWritesTheBlockTwice) {
    put("A1", "1");
    put("A2", "=A1*2");
    select("A1", "A2");
    f.cut();
    EXPECT_EQ(c.status(), "Cut");
    EXPECT_EQ(text("A1"), "");  // cleared at the cut
    EXPECT_EQ(QApplication::clipboard()->text(), "1\n=A1*2");
    select("C1");
    f.paste();
    select("D5");
    f.paste();
    EXPECT_EQ(c.status(), "Pasted");
    EXPECT_EQ(text("C1"), "1");
    EXPECT_EQ(text("C2"), "=A1*2");  // formula texts unchanged
    EXPECT_EQ(text("D5"), "1");
    EXPECT_EQ(text("D6"), "=A1*2");
}

// A copied formula moves with the paste. F2 to F8 is six rows down, giving D8*E8. G3 is one row
// and one column past F2, giving E3*F3. A1 lies five columns left of F2, so D and E would fall
// left of column A.
TEST_F(CommandsTest, CopiedFormulasFollowWherePasteAndPasteSpecialPutThem) {
    put("F2", "=D2*E2");
    select("F2");
    f.copy();
    select("F8");
    f.paste();
    EXPECT_EQ(text("F8"), "=D8*E8");
    select("G3");
    f.pasteSpecial("formulas");
    EXPECT_EQ(text("G3"), "=E3*F3");
    select("A1");
    f.pasteSpecial("transpose");
    EXPECT_EQ(text("A1"), "=#REF!*#REF!");  // pushed off the sheet's left edge
}

// Once another program replaces the clipboard text, plain paste splits that text on the tab into
// B2 and C2.
TEST_F(CommandsTest, TextCopiedElsewhereAfterOurCopyWinsThePaste) {
    put("A1", "ours");
    select("A1");
    f.copy();
    QApplication::clipboard()->setText("theirs\tmore");  // another program's copy
    select("B2");
    f.paste();
    EXPECT_EQ(text("B2"), "theirs");
    EXPECT_EQ(text("C2"), "more");
    // Paste Special still uses the internal block.
    select("B4");
    f.pasteSpecial("values");
    EXPECT_EQ(text("B4"), "ours");
}

// Each command runs on A1:B2 and must add exactly one undo step and mark the document dirty.
// `before` is taken fresh each time, so earlier commands may change the sheet without breaking the
// count.
TEST_F(CommandsTest, EveryCommandIsOneUndoStep) {
    put("A1", "3");
    put("A2", "4");
    const std::vector<std::pair<const char*, std::function<void()>>> commands{
        {"bold", [&] { f.toggleBold(); }},         {"font", [&] { f.setFontName("Georgia"); }},
        {"grow", [&] { f.stepFontSize(1); }},      {"fill", [&] { f.setFill(""); }},
        {"border", [&] { f.applyBorder("all"); }}, {"merge", [&] { f.mergeAndCenter(); }},
        {"insert row", [&] { f.insertRows(); }},  {"delete col", [&] { f.deleteColumns(); }},
        {"autosum", [&] { f.autoSum(); }},         {"clear", [&] { f.clear("formats"); }},
        {"freeze", [&] { f.freeze("panes"); }},    {"gridlines", [&] { f.toggleGridlines(); }},
        {"filter", [&] { f.toggleFilter(); }},     {"top10", [&] { f.conditionalFormat("top10"); }},
        {"fit", [&] { f.autoFitBoth(); }},         {"hide", [&] { f.hide(ContextKind::Row); }},
    };
    for (const auto& [name, run] : commands) {
        select("A1", "B2");
        const std::size_t before = c.undoDepth();
        run();
        EXPECT_EQ(c.undoDepth(), before + 1) << name;
        EXPECT_TRUE(c.isDirty()) << name;
    }
}

// AutoSum on C3, below two numbers, stores =SUM(C1:C2) without opening an edit, and the value 7 is
// already calculated.
TEST_F(CommandsTest, AutoSumStoresTheFormulaAtOnce) {
    put("C1", "2");
    put("C2", "5");
    select("C3");
    f.autoSum();
    EXPECT_FALSE(c.isEditing());
    EXPECT_EQ(text("C3"), "=SUM(C1:C2)");
    EXPECT_EQ(cell("C3")->value.asNumber(), 7);
}

TEST_F(CommandsTest, PromptsForSizesAndRules) {
    select("B2", "C3");
    // The ribbon's width prompt takes 0 (hides); a negative or unreadable answer changes nothing.
    answers = {"0"};
    f.promptColumnWidth();
    // Each recorded prompt reads title|label|default; 10 is the current width shown as the
    // default.
    EXPECT_EQ(prompts.takeFirst(), "Column Width|Column width (characters)|10");
    EXPECT_EQ(c.undoDepth(), 1u);
    // A refused answer adds no undo step, so the depth stays at the 1 left by the accepted 0.
    for (QString bad : {"-3", "wide", "inf"}) {
        answers = {bad};
        f.promptColumnWidth();
        EXPECT_EQ(c.undoDepth(), 1u) << bad.toStdString();
    }
    // The context menu's prompt wants more than 0.
    answers = {"0"};
    // The menu prompt refuses 0, so the depth stays at 1.
    f.menuColumnWidth();
    EXPECT_EQ(prompts.last(), "Column Width|Width|10");
    EXPECT_EQ(c.undoDepth(), 1u);
    answers = {"22.5"};
    f.menuRowHeight();
    EXPECT_EQ(prompts.last(), "Row Height|Height|15");
    // With B2:C3 selected, rows 2 and 3 take the height; row 3 is checked in the rows map.
    EXPECT_EQ(sheet().rows->at(3).height, 22.5);

    // A conditional rule with the entered value; cancelling adds nothing.
    f.conditionalFormat("greater");
    EXPECT_EQ(prompts.last(), "Conditional formatting|Value to compare|0");
    EXPECT_TRUE(sheet().cf->empty());
    answers = {"100"};
    f.conditionalFormat("less");
    ASSERT_EQ(sheet().cf->size(), 1u);
    const ConditionalFormat& rule = sheet().cf->front();
    EXPECT_EQ(rule.op, std::optional<std::string>("lessThan"));
    EXPECT_EQ(rule.formula, std::optional<std::string>("100"));
    // The rule covers the selection, B2:C3.
    EXPECT_EQ(rule.ranges.front(), (CellRange{2, 2, 3, 3}));
    f.conditionalFormat("clear");
    EXPECT_TRUE(sheet().cf->empty());
}

TEST_F(CommandsTest, SheetTabCommands) {
    f.insertSheet(0);
    f.duplicateSheet(0);
    ASSERT_EQ(c.workbook()->sheetCount(), 3u);
    // The duplicate sits right after its source and takes the source's name with " (2)".
    EXPECT_EQ(c.workbook()->sheet(1).name, "Sheet1 (2)");
    answers = {"sheet1 (2)"};  // taken, ignoring case: nothing changes
    f.renameSheet(2);
    EXPECT_NE(c.workbook()->sheet(2).name, "sheet1 (2)");
    answers = {""};
    // An empty answer leaves the tab colour unset. The prompt offers #d9822b as its default.
    f.tabColor(0);
    EXPECT_EQ(prompts.last(), "Tab Color|Or type a colour (hex)|#d9822b");
    EXPECT_EQ(c.workbook()->sheet(0).tabColor, std::nullopt);

    // Deleting the last sheet while it is active makes the one before it active.
    c.selectSheet(2);
    f.deleteSheet(2);
    EXPECT_EQ(c.activeSheetIndex(), 1);
    f.deleteSheet(0);
    // Three sheets go to two at the first delete and to one at the next. The last delete is
    // refused.
    f.deleteSheet(0);  // never the only sheet
    EXPECT_EQ(c.workbook()->sheetCount(), 1u);
}

// The painter takes the active cell's full style, with all four border sides and italic. A second
// toggle clears it.
TEST_F(CommandsTest, PainterCopiesTheWholeStyle) {
    select("A1");
    f.applyBorder("all");
    f.toggleItalic();
    f.togglePainter();
    ASSERT_TRUE(c.painterStyle());
    EXPECT_TRUE(c.painterStyle()->italic);
    EXPECT_EQ(c.painterStyle()->border.sides.size(), 4u);
    f.togglePainter();
    EXPECT_FALSE(c.painterStyle());
}

}  // namespace
}  // namespace qz

namespace qz {
namespace {

using test::CommandsTest;

// An insert that would push content past the sheet's edge is refused with a
// status and leaves no undo step.
TEST_F(CommandsTest, InsertsThatWouldPushContentOffTheSheetAreRefused) {
    // XFD is the last column, so any column insert would push XFD1 off the sheet.
    put("XFD1", "edge");
    put("A2", "moves");
    const bool couldUndo = c.canUndo();
    select("A1");
    f.insertColumns();
    EXPECT_EQ(c.status(), QString::fromUtf8(kInsertOffSheetMessage));
    // A refused insert leaves whether undo is possible exactly as it was.
    EXPECT_EQ(c.canUndo(), couldUndo);
    f.insertCells(QStringLiteral("right"));
    EXPECT_EQ(c.status(), QString::fromUtf8(kInsertOffSheetMessage));
    select("A2");
    f.insertColumns();  // row 2 holds nothing at the edge, but a whole column moves XFD1 too
    EXPECT_EQ(c.status(), QString::fromUtf8(kInsertOffSheetMessage));
    // Inserting cells to the right from A2 shifts only row 2, whose last column is empty. A2 lands
    // in B2, and XFD1 stays.
    f.insertCells(QStringLiteral("right"));  // only row 2 moves
    EXPECT_EQ(text("B2"), "moves");
    EXPECT_EQ(text("XFD1"), "edge");
}

}  // namespace
}  // namespace qz
