// Inserting and deleting rows, columns and blocks: cells move, references
// across the workbook follow them, and sheet records follow the same rules.
#include <gtest/gtest.h>

#include "engine/edits/structure.h"
#include "engine/recalc/recalc.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;

namespace {

// Two sheets: Sheet1 is edited, Sheet2 refers into it.
struct Book : qz::testing::Book {
    Book() {
        wb.sheets.emplace_back(newSheet("Sheet2"));
        wb.rebuildSheetIndex();
    }
    double number(const std::string& a1, std::size_t sheet = 0) const {
        const Cell* c = cell(a1, sheet);
        return c && c->value.isNumber() ? c->value.asNumber() : -999;
    }
};

}  // namespace

TEST(InsertRows, CellsMoveAndEveryFormulaFollows) {
    Book b;
    b.put("A1", "=A3");
    b.put("A2", "1");
    b.put("A3", "2");
    b.put("A6", "=SUM(A2:A5)");
    b.put("B1", "=$A$3*2");
    b.put("A1", "=Sheet1!A3+A3", 1);
    b.put("A2", "=A3", 1);  // Sheet2's own A3 does not move
    insertRows(b.wb, 0, 3, 1);
    EXPECT_EQ(b.at("A3"), "");
    EXPECT_EQ(b.at("A4"), "2");
    EXPECT_EQ(b.at("A7"), "=SUM(A2:A6)");
    EXPECT_EQ(b.at("A1"), "=A4");    // above the insertion, still reads its cell
    EXPECT_EQ(b.at("B1"), "=$A$4*2");
    EXPECT_EQ(b.at("A1", 1), "=Sheet1!A4+A3");
    EXPECT_EQ(b.at("A2", 1), "=A3");
    EXPECT_EQ(b.wb.sheet(0).viewMaxRow, 41);
    EXPECT_TRUE(b.wb.sheet(0).dirtyStructure);
    EXPECT_TRUE(b.wb.sheet(1).isCellDirty(1, 1));
}

TEST(InsertRows, ResultsStayTheSameAfterRecalculation) {
    // A rate in $B$2 and a total above its data: inserting rows must not change what they compute.
    Book b;
    b.put("B1", "=SUM(A3:A5)");
    b.put("B2", "0.5");
    for (int r = 3; r <= 5; ++r) b.put("A" + std::to_string(r), std::to_string(r * 10));
    b.put("C3", "=A3*$B$2");
    b.put("A1", "=Sheet1!B1", 1);
    recalculate(b.wb);
    double total = b.number("B1"), product = b.number("C3");
    ASSERT_EQ(total, 120);
    ASSERT_EQ(product, 15);
    insertRows(b.wb, 0, 2, 2);
    insertRows(b.wb, 0, 6, 1);  // inside the data
    recalculate(b.wb);
    EXPECT_EQ(b.number("B1"), total);
    EXPECT_EQ(b.number("C5"), product);
    EXPECT_EQ(b.number("A1", 1), total);
}

TEST(DeleteRows, BandIsRemovedAndReferencesIntoItBreak) {
    Book b;
    for (int r = 2; r <= 5; ++r) b.put("A" + std::to_string(r), std::to_string(r - 1));
    b.put("B1", "=A3");
    b.put("B2", "=SUM(A2:A5)");
    b.put("B9", "=A4+IF(TRUE,1,Sheet1!A3)");
    b.put("A1", "=Sheet1!A3", 1);
    deleteRows(b.wb, 0, 3, 1);
    EXPECT_EQ(b.at("A3"), "3");
    EXPECT_EQ(b.at("A4"), "4");
    EXPECT_EQ(b.at("A5"), "");
    EXPECT_EQ(b.at("B1"), "=#REF!");
    EXPECT_EQ(b.at("B2"), "=SUM(A2:A4)");
    EXPECT_EQ(b.at("B8"), "=A3+IF(TRUE,1,#REF!)");
    EXPECT_EQ(b.at("A1", 1), "=#REF!");
    deleteRows(b.wb, 0, 1, 1000);
    EXPECT_EQ(b.wb.sheet(0).cells.size(), 0u);
    EXPECT_EQ(b.wb.sheet(0).viewMaxRow, 1);
}

TEST(InsertColumns, CellsAndReferencesMoveRight) {
    Book b;
    b.put("B1", "5");
    b.put("A1", "=B1+$B$1");
    b.put("C2", "=SUM(A1:B1)");
    insertColumns(b.wb, 0, 2, 2);
    EXPECT_EQ(b.at("D1"), "5");
    EXPECT_EQ(b.at("A1"), "=D1+$D$1");
    EXPECT_EQ(b.at("E2"), "=SUM(A1:D1)");
    EXPECT_EQ(b.wb.sheet(0).viewMaxCol, 18);
    EXPECT_TRUE(b.wb.sheet(0).dirtyCols);
    deleteColumns(b.wb, 0, 2, 3);  // B..D
    EXPECT_EQ(b.at("A1"), "=#REF!+#REF!");
    EXPECT_EQ(b.at("B2"), "=SUM(A1:A1)");
}

TEST(WholeRowEdits, SheetRecordsFollowTheRows) {
    Book b;
    Sheet& s = b.s();
    mergeCells(s, {2, 2, 4, 3});   // B2:C4
    mergeCells(s, {7, 1, 8, 2});   // A7:B8, deleted below
    mergeCells(s, {10, 1, 12, 1}); // A10:A12, shrinks to one cell below
    ConditionalFormat rule;
    rule.ranges = {{1, 1, 10, 1}};
    ConditionalFormat inside;
    inside.ranges = {{7, 1, 8, 1}};
    s.cf.mut() = {rule, inside};
    ListValidation v;
    v.r1 = 2, v.c1 = 4, v.r2 = 20, v.c2 = 4;
    v.source = "=$H$2:$H$8";
    s.validations.mut() = {v};
    SheetChart ch;
    ch.from.row = 4;  // row 5
    ch.to.row = 9;    // row 10
    ch.series.push_back({0, std::nullopt, std::string("Sheet1!$A$2:$A$9"), std::string("$B$2:$B$9"), std::nullopt});
    s.charts.mut() = {ch};
    s.autoFilter = CellRange{1, 1, 9, 3};
    s.rows.mut()[3] = RowFormat{3, 30};
    s.rows.mut()[7] = RowFormat{7, 40};

    insertRows(b.wb, 0, 3, 2);
    const Sheet& a = b.wb.sheet(0);
    EXPECT_EQ(a.merges.get()[0], (CellRange{2, 2, 6, 3}));
    EXPECT_EQ(a.cf.get()[0].ranges[0], (CellRange{1, 1, 12, 1}));
    EXPECT_EQ(a.validations.get()[0].r2, 22);
    EXPECT_EQ(a.validations.get()[0].source, "=$H$2:$H$10");
    EXPECT_EQ(a.charts.get()[0].from.row, 6);
    EXPECT_EQ(*a.charts.get()[0].series[0].catRef, "Sheet1!$A$2:$A$11");
    EXPECT_EQ(*a.charts.get()[0].series[0].valRef, "$B$2:$B$11");
    EXPECT_TRUE(a.charts.get()[0].dirtyAnchor);
    EXPECT_EQ(*a.autoFilter, (CellRange{1, 1, 11, 3}));
    EXPECT_EQ(a.rows.get().at(5).height, 30);
    EXPECT_EQ(a.rows.get().at(5).row, 5);
    ASSERT_TRUE(a.mergeTopLeft(6, 3));
    EXPECT_EQ(a.mergeTopLeft(6, 3)->row, 2);

    // Rows 9..13 go: the A9:B10 merge and the inner rule lie wholly inside;
    // A12:A14 is cut to one cell; the rule, filter and chart lose their tails.
    deleteRows(b.wb, 0, 9, 5);
    const Sheet& d = b.wb.sheet(0);
    ASSERT_EQ(d.merges->size(), 1u);
    EXPECT_EQ(d.merges.get()[0], (CellRange{2, 2, 6, 3}));
    EXPECT_FALSE(d.mergeTopLeft(9, 1));
    ASSERT_EQ(d.cf->size(), 1u);
    EXPECT_EQ(d.cf.get()[0].ranges[0], (CellRange{1, 1, 8, 1}));
    EXPECT_EQ(d.rows->count(9), 0u);
    EXPECT_EQ(d.rows->count(5), 1u);
    EXPECT_EQ(*d.autoFilter, (CellRange{1, 1, 8, 3}));
    EXPECT_EQ(d.validations.get()[0].r2, 17);
    EXPECT_EQ(d.validations.get()[0].source, "=$H$2:$H$8");
    EXPECT_EQ(d.charts.get()[0].from.row, 6);
    EXPECT_EQ(d.charts.get()[0].to.row, 8);  // its bottom was deleted: it ends where the band was
    EXPECT_EQ(*d.charts.get()[0].series[0].valRef, "$B$2:$B$8");
}

TEST(WholeColumnEdits, ColumnSpansShrinkAndNeverInvert) {
    Book b;
    Sheet& s = b.s();
    s.columns.mut() = {ColumnFormat{1, 1, 5}, ColumnFormat{4, 5, 20}, ColumnFormat{7, 7, 9}};
    deleteColumns(b.wb, 0, 3, 2);  // C..D
    const auto& cols = b.wb.sheet(0).columns.get();
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[1].min, 3);  // D..E lost D and moved left
    EXPECT_EQ(cols[1].max, 3);
    EXPECT_EQ(cols[2].min, 5);
    deleteColumns(b.wb, 0, 3, 1);
    EXPECT_EQ(b.wb.sheet(0).columns->size(), 2u);
    insertColumns(b.wb, 0, 1, 1);
    EXPECT_EQ(b.wb.sheet(0).columns.get()[0].min, 2);
}

TEST(WholeRowEdits, NothingHappensForEmptyOrInvalidArguments) {
    Book b;
    b.put("A5", "=A6");
    Workbook before = cloneWorkbook(b.wb);
    insertRows(b.wb, 0, 3, 0);
    deleteRows(b.wb, 0, 0, 2);
    insertColumns(b.wb, 7, 1, 1);
    EXPECT_EQ(b.at("A5"), "=A6");
    EXPECT_TRUE(b.wb.sheets[0].sharedWith(before.sheets[0]));
    // Rows inserted below all content still move references past the edge.
    insertRows(b.wb, 0, 6, 1);
    EXPECT_EQ(b.at("A5"), "=A7");
}

TEST(BlockShifts, CellsMoveWithinTheirBandAndReferencesFollow) {
    Book b;
    b.put("A3", "a3");
    b.put("B3", "b3");
    b.put("B4", "b4");
    b.put("C3", "c3");
    b.put("D1", "=B3+B4+A3+C3+SUM(B1:B9)");
    b.put("A1", "=Sheet1!B4", 1);
    insertCellsShiftDown(b.wb, 0, 3, 2, 4, 2);  // B3:B4
    EXPECT_EQ(b.at("B3"), "");
    EXPECT_EQ(b.at("B5"), "b3");
    EXPECT_EQ(b.at("B6"), "b4");
    EXPECT_EQ(b.at("A3"), "a3");
    EXPECT_EQ(b.at("D1"), "=B5+B6+A3+C3+SUM(B1:B11)");
    EXPECT_EQ(b.at("A1", 1), "=Sheet1!B6");
    const Sheet& s = b.wb.sheet(0);
    EXPECT_TRUE(s.isCellDirty(3, 2) && s.isCellDirty(5, 2));
    EXPECT_EQ(s.viewMaxRow, 40);

    deleteCellsShiftUp(b.wb, 0, 5, 2, 5, 2);  // B5 ("b3") goes, B6 comes up
    EXPECT_EQ(b.at("B5"), "b4");
    EXPECT_EQ(b.at("D1"), "=#REF!+B5+A3+C3+SUM(B1:B10)");

    insertCellsShiftRight(b.wb, 0, 3, 1, 3, 1);  // A3
    EXPECT_EQ(b.at("B3"), "a3");
    EXPECT_EQ(b.at("C3"), "");  // row 3 of column B was empty
    EXPECT_EQ(b.at("D3"), "c3");
    deleteCellsShiftLeft(b.wb, 0, 3, 1, 3, 2);  // A3:B3
    EXPECT_EQ(b.at("B3"), "c3");
    EXPECT_EQ(b.at("A3"), "");
}

TEST(BlockShifts, MergesAndFormatsStayWhereTheyAre) {
    Book b;
    mergeCells(b.s(), {5, 1, 6, 2});
    b.s().rows.mut()[5] = RowFormat{5, 33};
    insertCellsShiftDown(b.wb, 0, 1, 1, 2, 2);
    EXPECT_EQ(b.wb.sheet(0).merges.get()[0], (CellRange{5, 1, 6, 2}));
    EXPECT_EQ(b.wb.sheet(0).rows->count(5), 1u);
}

// The log the package writer replays: whole rows and columns only, in order,
// and only while the workbook keeps the source bytes it was started for.
TEST(ShiftLog, RecordsWholeEditsSinceTheSourceWasRead) {
    Book b;
    b.wb.sourceBytes = std::make_shared<const std::string>("read");
    insertRows(b.wb, 0, 3, 2);
    deleteColumns(b.wb, 0, 2, 1);
    insertCellsShiftDown(b.wb, 0, 1, 1, 2, 2);  // cells only: nothing else moves
    const auto& log = shiftsSince(b.wb.sheet(0), b.wb.sourceBytes);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], (StructuralShift{true, 3, 2}));
    EXPECT_EQ(log[1], (StructuralShift{false, 3, -1}));
    EXPECT_TRUE(shiftsSince(b.wb.sheet(1), b.wb.sourceBytes).empty());

    // An undo copy keeps its own log.
    Workbook before = cloneWorkbook(b.wb);
    insertRows(b.wb, 0, 1, 1);
    EXPECT_EQ(shiftsSince(before.sheet(0), before.sourceBytes).size(), 2u);
    EXPECT_EQ(shiftsSince(b.wb.sheet(0), b.wb.sourceBytes).size(), 3u);

    // Saved: the written bytes become the source and the old log stops
    // applying; the next edit starts over.
    b.wb.sourceBytes = std::make_shared<const std::string>("written");
    EXPECT_TRUE(shiftsSince(b.wb.sheet(0), b.wb.sourceBytes).empty());
    deleteRows(b.wb, 0, 4, 1);
    EXPECT_EQ(shiftsSince(b.wb.sheet(0), b.wb.sourceBytes), (std::vector<StructuralShift>{{true, 5, -1}}));
}

// The sheet ends at XFD and row 1,048,576: an insert that would push content
// past the edge changes nothing; cells holding only a format fall off;
// references pushed past the edge become #REF!, ranges stop at it.
TEST(SheetEdge, InsertsThatWouldPushContentOffAreRefused) {
    struct Case {
        const char* what;
        const char* full;  // a cell with content
        bool rows;
        bool block;        // a block insert of A1:A1 (shift down or right) instead of whole rows or columns
    };
    for (const Case& c : std::vector<Case>{
             {"columns", "XFD1", false, false},
             {"rows", "A1048576", true, false},
             {"block right", "XFD1", false, true},
             {"block down", "A1048576", true, true},
         }) {
        SCOPED_TRACE(c.what);
        Book b;
        b.put(c.full, "last");
        b.put("A1", "first");
        const Workbook before = cloneWorkbook(b.wb);
        EXPECT_TRUE(insertWouldMoveContentOff(b.wb, 0, c.rows, 1, 1));
        bool done = c.block ? (c.rows ? insertCellsShiftDown(b.wb, 0, 1, 1, 1, 1) : insertCellsShiftRight(b.wb, 0, 1, 1, 1, 1))
                            : (c.rows ? insertRows(b.wb, 0, 1, 1) : insertColumns(b.wb, 0, 1, 1));
        EXPECT_FALSE(done);
        EXPECT_EQ(b.at(c.full), "last");
        EXPECT_EQ(b.at("A1"), "first");
        EXPECT_EQ(b.sheet().cells.size(), before.sheet(0).cells.size());
    }
    // A block insert only looks at the cells it moves.
    Book b;
    b.put("XFD2", "elsewhere");
    EXPECT_TRUE(insertCellsShiftRight(b.wb, 0, 1, 1, 1, 1));
    EXPECT_EQ(b.at("XFD2"), "elsewhere");
}

TEST(SheetEdge, FormatsFallOffAndReferencesStopAtTheEdge) {
    Book b;
    b.put("A1", "=XFD1+XFC1");
    b.put("A2", "=SUM(B2:XFD2)+SUM(XFC3:XFD3)");
    b.put("A3", "=A1048576+SUM(A5:A1048576)");
    b.s().cells.ensure(1, 16384).styleId = 3;  // format only
    ASSERT_TRUE(insertColumns(b.wb, 0, 2, 2));
    EXPECT_EQ(b.sheet().cells.find(1, 16384), nullptr);
    EXPECT_EQ(b.at("A1"), "=#REF!+#REF!");
    EXPECT_EQ(b.at("A2"), "=SUM(D2:XFD2)+SUM(#REF!)");
    ASSERT_TRUE(insertRows(b.wb, 0, 4, 1));
    EXPECT_EQ(b.at("A3"), "=#REF!+SUM(A6:A1048576)");
    EXPECT_LE(b.sheet().viewMaxCol, kMaxSheetCol);
    EXPECT_LE(b.sheet().viewMaxRow, kMaxSheetRow);
}

// Merge bookkeeping follows the merges, not their area: a merge of the whole
// sheet (17 billion cells) survives an inserted row and answers lookups.
TEST(SheetEdge, AMergeOfTheWholeSheetCostsOneMerge) {
    Book b;
    b.put("A1", "1");
    b.put("B2", "=C5+1");
    b.s().merges.set({CellRange{1, 1, kMaxSheetRow, kMaxSheetCol}});
    rebuildMergeMaster(b.s());
    ASSERT_TRUE(insertRows(b.wb, 0, 2, 1));
    ASSERT_EQ(b.sheet().merges->size(), 1u);
    EXPECT_EQ((*b.sheet().merges)[0], (CellRange{1, 1, kMaxSheetRow, kMaxSheetCol}));
    auto tl = b.sheet().mergeTopLeft(700000, 9000);
    ASSERT_TRUE(tl);
    EXPECT_EQ(*tl, (CellAddress{1, 1}));
    commitEdit(b.wb);
    EXPECT_EQ(b.at("B3"), "=C6+1");
    EXPECT_EQ(b.number("B3"), 2);  // a read inside the merge goes to its first cell
}

TEST(MergeIndex, FindsTheCoveringMergeAmongMany) {
    std::vector<CellRange> merges;
    for (int i = 0; i < 2000; ++i) merges.push_back(CellRange{2 * i + 1, 1, 2 * i + 2, 3});  // A1:C2, A3:C4, …
    merges.push_back(CellRange{10, 10, 5, 5});  // corners as written: E5:J10, first corner J10
    merges.push_back(CellRange{1, 20, kMaxSheetRow, 20});
    MergeIndex index(merges);
    EXPECT_EQ(index.find(4000, 2), (CellAddress{3999, 1}));
    EXPECT_EQ(index.find(7, 6), (CellAddress{10, 10}));
    EXPECT_EQ(index.find(900000, 20), (CellAddress{1, 20}));
    EXPECT_FALSE(index.find(4001, 1));
    EXPECT_FALSE(index.find(5, 4));
    // overlapping merges (damaged files): the later one wins
    MergeIndex overlap({CellRange{1, 1, 5, 5}, CellRange{3, 3, 4, 4}});
    EXPECT_EQ(overlap.find(3, 3), (CellAddress{3, 3}));
    EXPECT_EQ(overlap.find(2, 2), (CellAddress{1, 1}));
}
