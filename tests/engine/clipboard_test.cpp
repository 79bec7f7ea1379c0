// Clearing, copying, cutting and pasting.
#include <gtest/gtest.h>

#include "engine/edits/clipboard.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

TEST(ClearCells, ModesClearOnlyStoredCells) {
    struct Case {
        const char* mode;
        const char* text;
        int style;
    };
    for (auto c : {Case{"contents", "", 3}, Case{"formats", "=B1*2", 0}, Case{"all", "", 0}, Case{"bogus", "=B1*2", 3}}) {
        Book b;
        b.put("A1", "=B1*2");
        b.s().cells.findMut(1, 1)->styleId = 3;
        clearCells(b.s(), {1, 2}, {1}, c.mode);
        EXPECT_EQ(b.at("A1"), c.text) << c.mode;
        EXPECT_EQ(b.style("A1"), c.style) << c.mode;
        EXPECT_FALSE(b.cell("A2")) << "no cell is created at an empty address";
    }
}

TEST(CopyCells, TsvAndClipboardOfThePrimaryRange) {
    Book b;
    b.put("A1", "1");
    b.put("B1", "=A1*2");
    b.s().cells.ensure(1, 3).value = CellValue::errorCode("#N/A");
    b.s().cells.ensure(2, 1).value = CellValue::boolean(true);
    b.s().cells.findMut(1, 2)->styleId = 4;
    Selection sel = selectRange({1, 1}, {2, 3});
    CopyResult r = copyCells(b.s(), sel, false);
    EXPECT_EQ(r.text, "1\t=A1*2\t#N/A\ntrue\t\t");
    ASSERT_EQ(r.clipboard.cells.size(), 2u);
    EXPECT_EQ(r.clipboard.cells[0][1].styleId, 4);
    EXPECT_TRUE(r.clipboard.cells[1][1].value.isNull());
    EXPECT_EQ(r.clipboard.cells[1][1].styleId, 0);
    EXPECT_EQ(b.at("A1"), "1");
}

TEST(CopyCells, CutClearsTheSourceAndPasteKeepsFormulaText) {
    Book b;
    b.put("A1", "=B1*2");
    b.put("A2", "x");
    b.s().cells.findMut(1, 1)->styleId = 2;
    CopyResult r = copyCells(b.s(), selectRange({1, 1}, {2, 2}), true);
    EXPECT_TRUE(r.clipboard.cut);
    EXPECT_EQ(b.at("A1"), "");
    EXPECT_EQ(b.style("A1"), 2);  // a cut clears contents only
    pasteCells(b.s(), {5, 4}, r.clipboard);
    EXPECT_EQ(b.at("D5"), "=B1*2");  // formula text is not adjusted
    EXPECT_EQ(b.style("D5"), 2);
    EXPECT_EQ(b.at("D6"), "x");
    EXPECT_TRUE(b.cell("E5"));  // empty positions are pasted too
}

TEST(PasteText, EntersEachFieldAsTypedAndKeepsStyles) {
    Book b;
    b.put("B2", "old");
    b.s().cells.findMut(2, 2)->styleId = 7;
    pasteText(b.s(), {2, 2}, {{"a", "007"}, {"=A1"}});
    EXPECT_EQ(b.at("B2"), "a");
    EXPECT_EQ(b.style("B2"), 7);
    EXPECT_EQ(b.at("C2"), "7");
    EXPECT_EQ(b.at("B3"), "=A1");
    EXPECT_TRUE(b.sheet().isCellDirty(3, 2));
}

TEST(PasteSpecial, ModesTakeTheirPartOfTheSource) {
    Book src;
    src.put("A1", "=B1*2");
    src.s().cells.findMut(1, 1)->value = CellValue::number(8);
    src.s().cells.findMut(1, 1)->styleId = 5;
    const std::vector<std::vector<Cell>> cells{{*src.cell("A1")}};
    struct Case {
        const char* mode;
        const char* text;
        int style;
        double value;
    };
    for (auto c : {Case{"values", "8", 9, 8}, Case{"formulas", "=B1*2", 9, 8}, Case{"formats", "old", 5, -1},
                   Case{"transpose", "=B1*2", 5, 8}}) {
        Book b;
        b.put("C3", "old");
        b.s().cells.findMut(3, 3)->styleId = 9;
        pasteSpecial(b.s(), 3, 3, cells, c.mode);
        EXPECT_EQ(b.at("C3"), c.text) << c.mode;
        EXPECT_EQ(b.style("C3"), c.style) << c.mode;
        if (c.value >= 0) EXPECT_EQ(b.cell("C3")->value.asNumber(), c.value) << c.mode;
        EXPECT_TRUE(b.sheet().isCellDirty(3, 3));
    }
}

TEST(PasteSpecial, TransposeTurnsRowsIntoColumns) {
    Book src;
    src.put("A1", "1");
    src.put("B1", "2");
    src.put("C1", "3");
    src.put("A2", "4");
    src.put("B2", "5");
    src.put("C2", "6");
    CopyResult r = copyCells(src.s(), selectRange({1, 1}, {2, 3}), false);
    Book b;
    pasteSpecial(b.s(), 1, 1, r.clipboard.cells, "transpose");
    EXPECT_EQ(b.at("A1") + b.at("B1") + b.at("A2") + b.at("B2") + b.at("A3") + b.at("B3"), "142536");
    EXPECT_FALSE(b.cell("C1"));
    EXPECT_FALSE(b.cell("A4"));
}
