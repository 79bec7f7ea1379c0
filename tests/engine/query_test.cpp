// Used range, AutoSum, jump to edge, selection statistics.
#include <gtest/gtest.h>

#include "engine/edits/query.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

TEST(UsedRange, BoundingBoxOfContentClippedToTheExtent) {
    Book b;
    b.put("C3", "x");
    b.put("E9", "=1");
    b.s().cells.ensure(20, 20).styleId = 4;  // style only: not content
    // The second and third arguments name a cell that the range always includes; the style-only
    // cell at (20,20) is ignored, so (1,1) stretches C3:E9 to A1:E9.
    EXPECT_EQ(usedRange(b.sheet(), 1, 1), (CellRange{1, 1, 9, 5}));
    EXPECT_EQ(usedRange(b.sheet(), 5, 4), (CellRange{3, 3, 9, 5}));
    b.put("Z100", "far");
    // Z100 is clipped to the sheet's extent, which is 40 rows by 16 columns here.
    EXPECT_EQ(usedRange(b.sheet(), 5, 4), (CellRange{3, 3, 40, 16}));
    // The merge's covered cell B1 counts but its empty anchor A1 does not, so c1 becomes 2, not 1.
    mergeCells(b.s(), {1, 1, 1, 2});  // its covered cell B1 counts
    EXPECT_EQ(usedRange(b.sheet(), 5, 4).r1, 1);
    EXPECT_EQ(usedRange(b.sheet(), 5, 4).c1, 2);
}

TEST(AutoSum, RunAboveElseLeftElseEmpty) {
    Book b;
    b.put("A1", "1");
    b.put("A2", "2");
    b.put("A4", "5");
    b.put("A5", "6");
    // From A7, the blank A6 is passed over and the run A4:A5 is taken; it stops at the gap at A3.
    EXPECT_EQ(autoSumFormula(b.sheet(), 7, 1), "=SUM(A4:A5)");
    b.put("B7", "3");
    EXPECT_EQ(autoSumFormula(b.sheet(), 7, 3), "=SUM(B7:B7)");
    EXPECT_EQ(autoSumFormula(b.sheet(), 9, 9), "=SUM()");
    b.put("D5", "label");
    b.put("D6", "4");
    // The text in D5 ends the run above D7.
    EXPECT_EQ(autoSumFormula(b.sheet(), 7, 4), "=SUM(D6:D6)");
    b.put("E1", "text");  // text met first above: fall back to the left
    b.put("D8", "2");
    EXPECT_EQ(autoSumFormula(b.sheet(), 8, 5), "=SUM(D8:D8)");
}

TEST(JumpToEdge, RunsGapsAndTheSheetEdge) {
    Book b;
    for (int r = 1; r <= 5; ++r) b.put("A" + std::to_string(r), "x");
    b.put("A9", "y");
    // Each step moves down with direction (1,0).
    auto step = [&](CellAddress from) { return jumpToEdge(b.sheet(), from.row, from.col, 1, 0); };
    CellAddress a = step({1, 1});
    EXPECT_EQ(a.row, 5);
    a = step(a);
    EXPECT_EQ(a.row, 9);
    a = step(a);
    // With no content past A9, the jump lands on the last row, 40.
    EXPECT_EQ(a.row, 40);
    EXPECT_EQ(step(a).row, 40);
    EXPECT_EQ(jumpToEdge(b.sheet(), 9, 1, -1, 0).row, 5);
    EXPECT_EQ(jumpToEdge(b.sheet(), 3, 3, 0, 0).row, 3);
}

TEST(SelectionStats, SkipsBlanksAndErrors) {
    Book b;
    b.put("A1", "1");
    b.put("A2", "2");
    b.put("A3", "x");
    b.s().cells.ensure(4, 1).value = CellValue::errorCode("#N/A");
    b.s().cells.ensure(5, 1).value = CellValue::text("");
    // Count takes 1, 2 and "x" but skips the error, the empty text and blank A6, so the average is
    // 3/2 = 1.5.
    SelectionStats st = selectionStats(b.sheet(), selectRange({1, 1}, {6, 1}));
    EXPECT_EQ(st.count, 3);
    EXPECT_EQ(st.numericCount, 2);
    EXPECT_EQ(st.sum, 3);
    EXPECT_EQ(st.average, 1.5);
    // With no numbers selected, the average is 0.
    EXPECT_EQ(selectionStats(b.sheet(), selectRange({3, 1}, {3, 1})).average, 0);
}
