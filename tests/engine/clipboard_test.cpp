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
    // "contents" clears the value and keeps style 3, and "formats" resets the style to 0 and keeps
    // the formula. "all" does both, and an unknown mode changes nothing.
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
    // The range is A1:C2. Rows are split by "\n" and fields by tabs. Formulas copy as their text
    // and TRUE as "true", and the empty B2 and C2 still leave their fields, hence the trailing
    // tabs.
    EXPECT_EQ(r.text, "1\t=A1*2\t#N/A\ntrue\t\t");
    // The clipboard holds cells by row, then column; B2 is null there with style 0.
    ASSERT_EQ(r.clipboard.cells.size(), 2u);
    EXPECT_EQ(r.clipboard.cells[0][1].styleId, 4);
    EXPECT_TRUE(r.clipboard.cells[1][1].value.isNull());
    EXPECT_EQ(r.clipboard.cells[1][1].styleId, 0);
    // A copy without cut leaves the source as it was.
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
    // The top-left lands at row 5, column 4, which is D5.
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
    // Rows of fields start at B2. "007" is entered as typed, so it becomes the number 7, and "=A1"
    // becomes a formula at B3.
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
    // A1 holds the formula with a cached value of 8 and style 5.
    src.s().cells.findMut(1, 1)->value = CellValue::number(8);
    src.s().cells.findMut(1, 1)->styleId = 5;
    const Clipboard cells{{{*src.cell("A1")}}};
    struct Case {
        const char* mode;
        const char* text;
        int style;
        double value;
    };
    // Pasting at C3 moves two rows and two columns, so "formulas" turns B1 into D3. "values"
    // brings only 8, and both keep the target's style 9. "formats" brings only style 5 over the
    // old text. A one-cell transpose brings value, formula and style. A value of −1 skips the
    // number check.
    for (auto c : {Case{"values", "8", 9, 8}, Case{"formulas", "=D3*2", 9, 8}, Case{"formats", "old", 5, -1},
                   Case{"transpose", "=D3*2", 5, 8}}) {
        Book b;
        b.put("C3", "old");
        b.s().cells.findMut(3, 3)->styleId = 9;
        pasteSpecial(b.s(), 3, 3, cells, c.mode);
        EXPECT_EQ(b.at("C3"), c.text) << c.mode;
        EXPECT_EQ(b.style("C3"), c.style) << c.mode;
        if (c.value >= 0) {
            EXPECT_EQ(b.cell("C3")->value.asNumber(), c.value) << c.mode;
        }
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
    pasteSpecial(b.s(), 1, 1, r.clipboard, "transpose");
    // Row A1:C1 lands in column A and row A2:C2 in column B, so reading A1, B1, A2, B2, A3 and B3
    // spells "142536"; nothing goes past the 3×2 shape.
    EXPECT_EQ(b.at("A1") + b.at("B1") + b.at("A2") + b.at("B2") + b.at("A3") + b.at("B3"), "142536");
    EXPECT_FALSE(b.cell("C1"));
    EXPECT_FALSE(b.cell("A4"));
}

// A copied formula reads relative to where it lands; a cut one moves as it is.
TEST(PasteFormulas, RelativeReferencesFollowTheCopy) {
    struct Case {
        const char* from;
        const char* formula;
        const char* to;
        const char* expected;
    };
    // Each formula shifts by the move's row and column offset. B2 to D5 is +3 rows and +2 columns,
    // so A1 becomes C4 while $A$1 stays. A reference pushed to row or column 0 becomes #REF!, and
    // text inside quotes is left alone.
    const Case cases[] = {
        {"F2", "=D2*E2", "F8", "=D8*E8"},
        {"B2", "=$A$1+A1", "D5", "=$A$1+C4"},
        {"B2", "=A$1+$A1", "C4", "=B$1+$A3"},
        {"C3", "=SUM(A1:B2)*2", "C4", "=SUM(A2:B3)*2"},
        {"B1", "=Data!A1&\"A1\"", "B3", "=Data!A3&\"A1\""},
        {"B2", "=A1*2", "A2", "=#REF!*2"},          // column 0 is off the sheet
        {"B2", "=SUM(A1:B2)", "B1", "=SUM(#REF!)"},  // so is row 0, for one corner of a range
        {"B2", "=$A$1", "Z99", "=$A$1"},
    };
    for (const Case& c : cases) {
        Book src;
        src.put(c.from, c.formula);
        const A1Ref from = parseA1(c.from), to = parseA1(c.to);
        // The parsed row and column are cast to int for the paste target.
        const CellAddress at{static_cast<int>(to.row), static_cast<int>(to.col)};
        const Selection one = selectRange({static_cast<int>(from.row), static_cast<int>(from.col)},
                                          {static_cast<int>(from.row), static_cast<int>(from.col)});
        CopyResult copy = copyCells(src.s(), one, false);
        // For a single cell all three modes must agree, since transposing one cell leaves it in
        // place.
        for (const char* mode : {"paste", "formulas", "transpose"}) {
            Book b;
            if (std::string(mode) == "paste") pasteCells(b.s(), at, copy.clipboard);
            else pasteSpecial(b.s(), at.row, at.col, copy.clipboard, mode);
            EXPECT_EQ(b.at(c.to), c.expected) << c.formula << " to " << c.to << " by " << mode;
        }
        Book cutFrom;
        cutFrom.put(c.from, c.formula);
        CopyResult cut = copyCells(cutFrom.s(), one, true);
        pasteCells(cutFrom.s(), at, cut.clipboard);
        EXPECT_EQ(cutFrom.at(c.to), c.formula) << "a cut moves " << c.formula << " unchanged";
    }
}

TEST(PasteFormulas, TransposeMovesEachFormulaByItsOwnOffset) {
    Book src;
    src.put("A1", "=A5");
    src.put("B1", "=B5");
    CopyResult r = copyCells(src.s(), selectRange({1, 1}, {1, 2}), false);
    Book b;
    // The target is D1. A1 moves +3 columns, and B1 moves +1 row and +2 columns, so each reference
    // shifts by its own cell's offset.
    pasteSpecial(b.s(), 1, 4, r.clipboard, "transpose");
    EXPECT_EQ(b.at("D1"), "=D5");  // A1 went to D1
    EXPECT_EQ(b.at("D2"), "=D6");  // B1 went to D2
}
