// Reference rewriting in formula text: only references change, every other
// byte is kept.
#include <gtest/gtest.h>

#include <vector>

#include "engine/edits/refscan.h"
#include "engine/edits/refshift.h"

using namespace qz;

namespace {
std::string rows(const std::string& text, long long edge, long long delta, const std::string& sheet = "Sheet1") {
    return shiftFormulaRows(text, edge, delta, sheet);
}
}  // namespace

TEST(ReferenceScan, FindsReferencesWithTheirPrefixes) {
    std::vector<RefToken> t;
    scanFormulaReferences("=SUM(Sheet2!A1:B3,'My ''Q'' Sheet'!C4)+[1]Rates!$C$3+'/x/[B.xlsx]D'!A1+\"A9\"&LOG10(2)", t);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].prefix, RefToken::Prefix::Sheet);
    EXPECT_EQ(t[0].sheet, "Sheet2");
    EXPECT_TRUE(t[0].range);
    EXPECT_EQ(t[0].b.row, 3);
    EXPECT_EQ(t[0].b.col, 2);
    EXPECT_EQ(t[1].sheet, "My 'Q' Sheet");
    EXPECT_EQ(t[1].a.col, 3);
    EXPECT_EQ(t[2].prefix, RefToken::Prefix::External);
    EXPECT_TRUE(t[2].a.absRow && t[2].a.absCol);
    EXPECT_EQ(t[3].prefix, RefToken::Prefix::External);
}

TEST(ReferenceScan, PassesOverThingsThatOnlyLookLikeReferences) {
    // Strings, error literals, numbers with exponents, function names, words
    // longer than a column and names glued to digits.
    for (const char* text : {"\"A1\"", "#REF!", "1E5+2e3", "LOG10(100)", "ABCD1", "A1B", "2A1", "A1.5", "TRUE",
                             "SUM()", "_x1"}) {
        std::vector<RefToken> t;
        scanFormulaReferences(text, t);
        EXPECT_TRUE(t.empty()) << text;
    }
}

TEST(ReferenceShift, InsertAndDeleteRows) {
    struct Case {
        const char* text;
        long long edge, delta;
        const char* expected;
    };
    const Case cases[] = {
        // Relative and absolute parts both follow their cell.
        {"A5+$A$5+A$5+$A5", 3, 1, "A6+$A$6+A$6+$A6"},
        {"A2+A3", 3, 2, "A2+A5"},
        // A range grows when rows go in inside it (its bottom edge on the insertion point too).
        {"SUM(A2:A5)", 3, 1, "SUM(A2:A6)"},
        {"SUM(A2:A5)", 5, 1, "SUM(A2:A6)"},
        {"SUM(A2:A5)", 6, 1, "SUM(A2:A5)"},
        {"SUM(A2:A5)", 2, 1, "SUM(A3:A6)"},
        // Written upside down: the corners keep their order.
        {"SUM(A5:A2)", 3, 1, "SUM(A6:A2)"},
        // Deleting rows 3..4 (edge 5, delta -2).
        {"A3", 5, -2, "#REF!"},
        {"A4+A5+A2", 5, -2, "#REF!+A3+A2"},
        {"SUM(A3:A4)", 5, -2, "SUM(#REF!)"},
        {"SUM(A2:A10)", 5, -2, "SUM(A2:A8)"},
        {"SUM(A4:A10)", 5, -2, "SUM(A3:A8)"},
        {"SUM(A1:A3)", 5, -2, "SUM(A1:A2)"},
        {"SUM($B$2:$B$9)", 5, -2, "SUM($B$2:$B$7)"},
        // Strings, quoted names of other sheets and other workbooks are kept.
        {"\"A5\"&A5&Other!A5&'My Sheet'!A5&[1]Sheet1!A5", 3, 1, "\"A5\"&A6&Other!A5&'My Sheet'!A5&[1]Sheet1!A5"},
        // References naming this sheet move, whatever their letter case or quoting.
        {"Sheet1!A5+sheet1!B7+'Sheet1'!C9", 3, 1, "Sheet1!A6+sheet1!B8+'Sheet1'!C10"},
        {"Sheet1!A3*2", 5, -2, "#REF!*2"},
        // Spacing and letter case of untouched parts stay as written.
        {"sum( a5 , b1 )", 3, 1, "sum( a6 , b1 )"},
        {"A5 : A9", 3, 1, "A6 : A10"},
    };
    for (const auto& c : cases) EXPECT_EQ(rows(c.text, c.edge, c.delta), c.expected) << c.text;
}

TEST(ReferenceShift, InsertAndDeleteColumns) {
    struct Case {
        const char* text;
        long long edge, delta;
        const char* expected;
    };
    const Case cases[] = {
        {"B1+$B$1+Z1", 2, 1, "C1+$C$1+AA1"},
        {"SUM(A1:C1)", 2, 2, "SUM(A1:E1)"},
        {"SUM(A1:D1)", 4, -2, "SUM(A1:B1)"},  // columns B..C deleted
        {"B1&C1", 4, -2, "#REF!&#REF!"},
        {"ZZZ1", 1, 1, "#REF!"},  // no column past three letters
        {"a1+c1", 2, 1, "a1+D1"},
    };
    for (const auto& c : cases) EXPECT_EQ(shiftFormulaColumns(c.text, c.edge, c.delta, "Sheet1"), c.expected) << c.text;
}

TEST(ReferenceShift, BlockShiftsMoveOnlyReferencesInsideTheBand) {
    // Cells of columns B..C from row 3 down move down 2.
    StructuralShift sh{true, 3, 2, 2, 3};
    SheetTarget t{nullptr, 0, "S"};
    auto run = [&](const char* text) {
        auto r = shiftReferences(text, sh, true, t);
        return r ? *r : std::string(text);
    };
    EXPECT_EQ(run("B3+C9+A3+D3+B2"), "B5+C11+A3+D3+B2");
    EXPECT_EQ(run("SUM(B1:C9)"), "SUM(B1:C11)");
    EXPECT_EQ(run("SUM(A1:C9)"), "SUM(A1:C9)");  // reaches outside the moved columns
}

TEST(ReferenceShift, OtherSheetsOnlyFollowQualifiedReferences) {
    StructuralShift sh{true, 3, 1};
    SheetTarget t{nullptr, 0, "Data"};
    EXPECT_FALSE(shiftReferences("A5+Other!A5", sh, false, t));
    EXPECT_EQ(*shiftReferences("A5+Data!A5", sh, false, t), "A5+Data!A6");
    EXPECT_FALSE(shiftReferences("\"Data!A5\"", sh, false, t));
}

TEST(FillShift, RelativePartsMoveAndOffSheetCornersStay) {
    struct Case {
        const char* text;
        long long dr, dc;
        const char* expected;
    };
    const Case cases[] = {
        {"A1+$B$2+B$3+\"C4\"", 2, 1, "B3+$B$2+C$3+\"C4\""},
        {"A1", -1, 0, "A1"},
        {"SUM(A1:A3)", -1, 0, "SUM(A1:A2)"},  // the top corner cannot leave the sheet, the bottom one moves
        {"b1", 1, 0, "b2"},
        {"b1", 0, 1, "C1"},
        {"Sheet2!A1+'x y'!B2", 1, 0, "Sheet2!A2+'x y'!B3"},
    };
    for (const auto& c : cases) EXPECT_EQ(shiftFormula(c.text, c.dr, c.dc), c.expected) << c.text;
}

TEST(SheetRename, RewritesQualifiersAndQuotesWhereNeeded) {
    SheetTarget t{nullptr, 0, "Data"};
    EXPECT_EQ(*renameSheetReferences("Data!A1+data!B2+Other!C3+'Data'!D4", t, "Q1 data"),
              "'Q1 data'!A1+'Q1 data'!B2+Other!C3+'Q1 data'!D4");
    EXPECT_EQ(*renameSheetReferences("SUM(Data!A1:B2)", t, "Plain_2"), "SUM(Plain_2!A1:B2)");
    EXPECT_EQ(*renameSheetReferences("Data!A1", t, "It's"), "'It''s'!A1");
    EXPECT_FALSE(renameSheetReferences("A1+\"Data!A1\"+[1]Data!A1", t, "New"));
    for (const char* needsQuotes : {"A1", "true", "2024", "a b", "x-y", "ab$"})
        EXPECT_EQ(sheetNameForFormula(needsQuotes).front(), '\'') << needsQuotes;
    for (const char* plain : {"Data", "Sheet_1", "x.y", "ABCD1"}) EXPECT_EQ(sheetNameForFormula(plain), plain);
}

TEST(ReferenceShift, InsertThenDeleteRestoresEveryFormulaByteForByte) {
    // Formulas assembled from pieces that stress the tokenizer: prefixes,
    // quotes, strings, numbers, names and spacing. (Moved columns are written
    // in capitals, so the pieces use capitals.)
    const char* pieces[] = {"A1",      "$B$7",   "C12",      "Sheet1!D4:E9", "'Sheet1'!$F2", "Other!A5", "'My ''Q'''!B3",
                            "[1]Sheet1!A9", "\"A5\"", "\"say \"\"B2\"\"\"", "1E5", "3.5",   "LOG10(A3)", "SUM(",
                            ")",       ",",      " ",        "+",           "&",            "#REF!",    "TRUE",
                            "x_1",     "$AB100", "A2 : A40", "ZZ3",         "%",            "<>",       "IF("};
    unsigned seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
    for (int n = 0; n < 2000; ++n) {
        std::string text;
        int len = 1 + static_cast<int>(next() % 10);
        for (int i = 0; i < len; ++i) text += pieces[next() % (sizeof pieces / sizeof *pieces)];
        long long edge = 1 + next() % 12, count = 1 + next() % 3;
        std::string there = shiftFormulaRows(text, edge, count, "Sheet1");
        EXPECT_EQ(shiftFormulaRows(there, edge + count, -count, "Sheet1"), text) << text << " @" << edge;
        std::string right = shiftFormulaColumns(text, edge, count, "Sheet1");
        EXPECT_EQ(shiftFormulaColumns(right, edge + count, -count, "Sheet1"), text) << text << " @" << edge;
        EXPECT_EQ(shiftFormula(shiftFormula(text, 3, 2), -3, -2), text) << text;
    }
}
