/*
 * Unit tests for the model layer: A1 addressing and column letters, sheet prefixes and external
 * references, go-to text, path helpers, reading numbers from typed text, number-to-text output,
 * cell input typing, the cell store, copy-on-write clones, style interning, merges, sheet extent,
 * selections and sheet lookup. Most tests are tables of cases run in a loop, with the input
 * streamed as the failure message so a broken row names itself. Each test builds its own Sheet,
 * Workbook or CellStore, so no state carries from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/format/conditional_style.h"
#include "engine/format/numfmt.h"
#include "engine/model/address.h"
#include "engine/model/file_paths.h"
#include "engine/model/goto.h"
#include "engine/model/numeric_text.h"
#include "engine/model/selection.h"
#include "engine/model/workbook.h"

using namespace qz;

// Letters form a base 26 system with no zero digit: 27 gives AA, 702 = 26 * 26 + 26 gives ZZ, and
// 703 gives AAA.
TEST(Addressing, ColumnLettersRoundTrip) {
    struct Case { long long n; const char* letters; };
    for (auto c : {Case{1, "A"}, Case{26, "Z"}, Case{27, "AA"}, Case{52, "AZ"}, Case{53, "BA"}, Case{702, "ZZ"},
                   Case{703, "AAA"}, Case{18278, "ZZZ"}}) {
        EXPECT_EQ(columnLetters(c.n), c.letters);
        EXPECT_EQ(columnNumber(c.letters), c.n);
    }
    // Zero and negative numbers give an empty string rather than an error.
    EXPECT_EQ(columnLetters(0), "");
    EXPECT_EQ(columnLetters(-3), "");
    // Lowercase is accepted; XFD is 16384.
    EXPECT_EQ(columnNumber("xfd"), 16384);
    // An empty string gives 0 rather than throwing, but any non-letter throws AddressError.
    EXPECT_EQ(columnNumber(""), 0);
    try {
        columnNumber("A1");
        FAIL();
    } catch (const AddressError& e) {
        EXPECT_STREQ(e.what(), "Bad column A1");
    }
}

TEST(Addressing, ParseA1StrictAndLenient) {
    // Spaces are trimmed and lowercase accepted; the two flags are row-absolute then
    // column-absolute, as the "B$7" and "$B7" cases show.
    auto r = parseA1(" $c$12 ");
    EXPECT_EQ(r, (A1Ref{12, 3, true, true}));
    EXPECT_EQ(parseA1("B$7"), (A1Ref{7, 2, true, false}));
    EXPECT_EQ(parseA1("$B7"), (A1Ref{7, 2, false, true}));
    try {
        parseA1("C");
        FAIL();
    } catch (const AddressError& e) {
        EXPECT_STREQ(e.what(), "Bad A1 ref: C");
    }
    // tryParseA1 returns empty for all of these where parseA1 would throw.
    for (const char* bad : {"AAAA1", "", "1A", "A", "A1B", "$$A1", "A-1"}) EXPECT_FALSE(tryParseA1(bad)) << bad;
    // Arguments are row then column, so (7, 2) is B7.
    EXPECT_EQ(cellKey(7, 2), "B7");
    EXPECT_EQ(sheetCellKey("Summary", 7, 2), "Summary!B7");
}

TEST(Addressing, SplitSheetRef) {
    // Quotes around the name are removed and each doubled quote becomes one.
    auto s = splitSheetRef("'Q1 ''plan'''!B2");
    ASSERT_TRUE(s.sheet);
    EXPECT_EQ(*s.sheet, "Q1 'plan'");
    EXPECT_EQ(s.rest, "B2");
    // Nothing before the '!' means no sheet, and the text is returned unchanged.
    auto bare = splitSheetRef("!A1");
    EXPECT_FALSE(bare.sheet);
    EXPECT_EQ(bare.rest, "!A1");
    auto plain = splitSheetRef(" Data!C3 ");
    EXPECT_EQ(*plain.sheet, "Data");
    EXPECT_EQ(plain.rest, "C3");
}

TEST(Addressing, SheetPrefix) {
    // "[n]" gives a link index with an empty file name.
    auto a = parseSheetPrefix("[2]Rates");
    EXPECT_EQ(a.sheet, "Rates");
    ASSERT_TRUE(a.external);
    EXPECT_EQ(a.external->index, 2);
    EXPECT_EQ(a.external->file, "");
    // Text before the bracket is a folder, joined to the bracketed file name to form the path.
    auto b = parseSheetPrefix("/Users/x/[Book.xlsx]Data");
    EXPECT_EQ(b.sheet, "Data");
    EXPECT_EQ(b.external->file, "Book.xlsx");
    EXPECT_EQ(b.external->path, "/Users/x/Book.xlsx");
    auto c = parseSheetPrefix("[Book.xlsx]Data");
    EXPECT_EQ(c.external->file, "Book.xlsx");
    EXPECT_FALSE(c.external->path);
    auto d = parseSheetPrefix("Plain Sheet");
    EXPECT_EQ(d.sheet, "Plain Sheet");
    EXPECT_FALSE(d.external);
    // Empty brackets are not an external reference.
    EXPECT_FALSE(parseSheetPrefix("[]Data").external);
}

TEST(Addressing, GoTo) {
    struct Case { const char* text; std::optional<CellRange> want; };
    // A range is kept in the order typed ("C5:A1" stays {5,3,1,1}); if the part after ':' is not a
    // valid cell, only the first cell is kept.
    for (const auto& c : std::vector<Case>{
             {"B7", CellRange{7, 2, 7, 2}},
             {" $b$7 ", CellRange{7, 2, 7, 2}},
             {"C5:A1", CellRange{5, 3, 1, 1}},
             {"A1:zz", CellRange{1, 1, 1, 1}},
             {"hello", std::nullopt},
             {"", std::nullopt},
             // the sheet ends at XFD1048576
             {"XFD1048576", CellRange{1048576, 16384, 1048576, 16384}},
             {"XFE1", std::nullopt},
             {"A1048577", std::nullopt},
             {"A1:XFE2", CellRange{1, 1, 1, 1}},
         }) {
        EXPECT_EQ(parseGoTo(c.text), c.want) << c.text;
    }
}

// Both '/' and '\' count as separators; joinPath does not double a separator, uses '\' when the
// folder does, and with an empty folder returns the name alone.
TEST(Paths, Helpers) {
    EXPECT_EQ(baseName("/a/b/c.xlsx"), "c.xlsx");
    EXPECT_EQ(baseName("C:\\d\\e.xlsx"), "e.xlsx");
    EXPECT_EQ(baseName("plain"), "plain");
    EXPECT_EQ(dirName("/a/b/c.xlsx"), "/a/b");
    EXPECT_EQ(dirName("plain"), "");
    EXPECT_EQ(joinPath("/a/b/", "/c.xlsx"), "/a/b/c.xlsx");
    EXPECT_EQ(joinPath("C:\\data", "x.xlsx"), "C:\\data\\x.xlsx");
    EXPECT_EQ(joinPath("", "x.xlsx"), "x.xlsx");
    // The text is trimmed, the scheme matched in any case, %20 decoded, and the slash before a
    // drive letter dropped.
    EXPECT_EQ(fileUrlToPath(" file:///Users/x/My%20Book.xlsx "), "/Users/x/My Book.xlsx");
    EXPECT_EQ(fileUrlToPath("FILE:///C:/data/a.xlsx"), "C:/data/a.xlsx");
    EXPECT_TRUE(isAbsolutePath("/x"));
    EXPECT_TRUE(isAbsolutePath("C:\\x"));
    EXPECT_TRUE(isAbsolutePath("\\\\server\\share"));
    EXPECT_TRUE(isAbsolutePath("file:///C:/x"));
    EXPECT_FALSE(isAbsolutePath("data/x.xlsx"));
    // The directory goes outside the brackets and the file name inside, and the whole sheet part
    // is quoted.
    EXPECT_EQ(externalRefText("", "/Users/x/Book.xlsx", "Data", "B2"), "'/Users/x/[Book.xlsx]Data'!B2");
    EXPECT_EQ(externalRefText("Book.xlsx", "", "Data", "B2"), "'[Book.xlsx]Data'!B2");
    EXPECT_EQ(externalRefText("", "C:\\d\\B.xlsx", "S", "A1"), "'C:\\d\\[B.xlsx]S'!A1");
}

TEST(Values, NumericText) {
    struct Case { const char* text; std::optional<double> want; };
    // Accepted: exponents, 0x, 0o and 0b prefixes in any case, a bare leading or trailing point,
    // and no-break or ideographic spaces around the number. Rejected: grouping commas, currency,
    // percent, dates, named infinity, overflow (1e999) and signed prefixed numbers.
    for (const auto& c : std::vector<Case>{
             {"1e3", 1000}, {" 42 ", 42}, {"0x1F", 31}, {"0O17", 15}, {"0b101", 5}, {"-.5", -0.5}, {"+5.", 5},
             {"\xC2\xA0" "7\xE3\x80\x80", 7},  // no-break and ideographic spaces
             {"1,000", std::nullopt}, {"$5", std::nullopt}, {"Infinity", std::nullopt}, {".", std::nullopt},
             {"", std::nullopt}, {"  ", std::nullopt}, {"1e999", std::nullopt}, {"-0x10", std::nullopt},
             {"5%", std::nullopt}, {"1/2/2024", std::nullopt}, {"2024-01-15", std::nullopt}, {"1e", std::nullopt},
         }) {
        EXPECT_EQ(numericTextValue(c.text), c.want) << c.text;
    }
}

TEST(Values, TypedNumbersReadAmountsAndLeavePrefixedIntegersToText) {
    const std::string currency = "\"$\"#,##0", currency2 = "\"$\"#,##0.00";
    struct Case { const char* text; std::optional<double> want; std::string format; };
    // Unlike numericTextValue, prefixed integers are refused here, and grouped or currency amounts
    // are read with a matching format: commas must split groups of three after a first group of
    // one to three digits, and typed decimals pick the two-place variant ("$.5" gives currency2).
    // A sign may come before or after the '$', but not both.
    for (const auto& c : std::vector<Case>{
             {" 42 ", 42, ""}, {"-.5", -0.5, ""}, {"007", 7, ""},
             {"1,250", 1250, "#,##0"}, {"12,345,678.9", 12345678.9, "#,##0.00"}, {"-1,000", -1000, "#,##0"},
             {"$5", 5, currency}, {"$72,000", 72000, currency}, {"-$1,234.50", -1234.5, currency2},
             {"$-5", -5, currency}, {"$.5", 0.5, currency2},
             {"0b101", std::nullopt, ""}, {"0x1F", std::nullopt, ""}, {"0O17", std::nullopt, ""},
             {"1,25", std::nullopt, ""}, {"1234,567", std::nullopt, ""}, {",500", std::nullopt, ""},
             {"1,,000", std::nullopt, ""}, {"1,000.000,5", std::nullopt, ""}, {"$", std::nullopt, ""},
             {"5$", std::nullopt, ""}, {"$$5", std::nullopt, ""}, {"-$-5", std::nullopt, ""},
             {"$5e3", std::nullopt, ""}, {"$ 5", std::nullopt, ""}, {"5%", std::nullopt, ""},
         }) {
        auto got = typedNumberValue(c.text);
        // Presence is compared first, so the value and format are only checked when both sides
        // have a number.
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
        if (!got) continue;
        EXPECT_EQ(got->value, *c.want) << c.text;
        EXPECT_EQ(got->numFmt, c.format) << c.text;
    }
}

TEST(Values, NumberToText) {
    struct Case { double x; const char* want; };
    // The output is the shortest text that reads back to the same double, with exponent form from
    // 1e21 upward and below 1e-6 (1e20 in full, 1e-7 as "1e-7"); -0 prints as "0".
    for (const auto& c : std::vector<Case>{
             {0.1 + 0.2, "0.30000000000000004"}, {1e21, "1e+21"}, {1e-7, "1e-7"}, {-0.5, "-0.5"},
             {1.0 / 3, "0.3333333333333333"}, {123456789012, "123456789012"}, {-0.0, "0"}, {100, "100"},
             {1e20, "100000000000000000000"}, {0.000001, "0.000001"}, {1.5e-10, "1.5e-10"}, {2.5e25, "2.5e+25"},
             {INFINITY, "Infinity"}, {-INFINITY, "-Infinity"}, {NAN, "NaN"},
         }) {
        EXPECT_EQ(numberToText(c.x), c.want);
    }
}

TEST(Cells, SetCellInputTypes) {
    Sheet sh = newSheet();
    // The number is trimmed; "12 apples" is not a number and stays text.
    EXPECT_EQ(setCellInput(sh, 1, 1, " 12 ").value.asNumber(), 12);
    EXPECT_EQ(setCellInput(sh, 1, 2, "12 apples").value.asText(), "12 apples");
    // The formula is stored without its '=' and its case is not changed.
    EXPECT_EQ(setCellInput(sh, 1, 3, "=a1+1").formulaText(), "a1+1");
    // Without the workbook's styles an amount could not show as typed: it stays text.
    for (const char* text : {"5%", "1/2/2024", "2024-01-15", "$5", "1,000", "0x1F", "0b101"})
        EXPECT_TRUE(setCellInput(sh, 2, 1, text).value.isText()) << text;
    // Emptying a styled cell keeps the cell and its style.
    setCellInput(sh, 3, 1, "x", 4);
    // The cell was given style 4 when "x" was typed; emptying it clears the value and any formula
    // but keeps the cell.
    Cell& c = setCellInput(sh, 3, 1, "");
    EXPECT_EQ(c.styleId, 4);
    EXPECT_TRUE(c.value.isNull());
    EXPECT_FALSE(c.hasFormula());
    EXPECT_TRUE(sh.isCellDirty(3, 1));
    EXPECT_TRUE(sh.cells.find(3, 1));
}

TEST(Cells, TypedAmountsBecomeNumbersShownAsTyped) {
    Workbook wb = newWorkbook();
    CellStyle twoPlaces = defaultCellStyle();
    twoPlaces.numFmt = "0.00";
    twoPlaces.numFmtId = 2;
    // Row 9 gets this two-place style so the last case can check that a typed amount keeps an
    // existing format.
    const int preset = internStyle(wb, twoPlaces);
    setCellInput(wb.mutSheet(0), 9, 1, "x", preset);
    struct Case { int row; const char* text; std::optional<double> number; const char* format; const char* shown; };
    for (const auto& c : std::vector<Case>{
             {1, "$72,000", 72000, "\"$\"#,##0", "$72,000"}, {2, "1,250", 1250, "#,##0", "1,250"},
             {3, "-$5.5", -5.5, "\"$\"#,##0.00", "-$5.50"}, {4, "12", 12, "General", "12"},
             {5, "0b101", std::nullopt, "General", "0b101"}, {6, "=1+1", std::nullopt, "General", ""},
             {9, "$5", 5, "0.00", "5.00"},  // the cell's own format stays
         }) {
        // This overload takes the workbook, so it can intern a format for a typed amount; "$-5.5"
        // reads as -5.5 shown with two places.
        const Cell& cell = setCellInput(wb, 0, c.row, 1, c.text);
        // styleId indexes directly into wb.styles.
        const std::string& format = wb.styles[static_cast<std::size_t>(cell.styleId)].numFmt;
        EXPECT_EQ(format, c.format) << c.text;
        EXPECT_EQ(formatValue(cell.value, format), c.shown) << c.text;
        EXPECT_EQ(cell.value.isNumber(), c.number.has_value()) << c.text;
        if (c.number) {
            EXPECT_EQ(cell.value.asNumber(), *c.number) << c.text;
        }
        EXPECT_TRUE(wb.sheet(0).isCellDirty(c.row, 1)) << c.text;
    }
    // Row 5's "0b101" stays text, and row 6 keeps its formula; its value is empty here, so it
    // shows as "".
    EXPECT_TRUE(wb.sheet(0).cells.find(5, 1)->value.isText());
    EXPECT_TRUE(wb.sheet(0).cells.find(6, 1)->hasFormula());
}

TEST(Cells, StoreKeepsInsertionOrderThroughRemovalAndCopies) {
    CellStore store;
    // Column i goes to row i % 37 + 1, so every address is distinct and column numbers run 1 to
    // 2000 in insertion order.
    for (int i = 1; i <= 2000; ++i) store.ensure(i % 37 + 1, i);
    CellStore copy = store;
    // Erasing odd i leaves the 1000 even columns; re-adding (1,1) makes 1001.
    for (int i = 1; i <= 2000; i += 2) ASSERT_TRUE(store.erase(i % 37 + 1, i));
    store.ensure(1, 1);  // a re-added cell goes last
    std::vector<int> cols;
    for (const Cell& c : store) cols.push_back(c.col);
    ASSERT_EQ(cols.size(), 1001u);
    // The survivors keep their original order: entry k is column 2k + 2.
    for (std::size_t k = 0; k + 1 < cols.size(); ++k) EXPECT_EQ(cols[k], static_cast<int>(2 * k + 2));
    EXPECT_EQ(cols.back(), 1);
    // The copy saw none of it.
    EXPECT_EQ(copy.size(), 2000u);
    // (2,1), erased from the store, is still in the copy, so copying made an independent store.
    EXPECT_TRUE(copy.find(1 % 37 + 1, 1));
    EXPECT_EQ(store.find(1, 1)->col, 1);
    // Row or column 0, and rows far beyond the sheet, are simply not found.
    EXPECT_FALSE(store.find(0, 1));
    EXPECT_FALSE(store.find(1, 0));
    EXPECT_FALSE(store.find(99999999999LL, 1));
}

TEST(Cells, CloneSharesUntilWritten) {
    Workbook wb = newWorkbook();
    for (int r = 1; r <= 5000; ++r) setCellInput(wb.mutSheet(0), r, 1, std::to_string(r));
    // The clone shares sheet storage with the original until one side is written.
    Workbook copy = cloneWorkbook(wb);
    EXPECT_TRUE(copy.sheets[0].sharedWith(wb.sheets[0]));
    // Writing through mutSheet on the copy separates its sheet, leaving the original's A10 at 10.
    setCellInput(copy.mutSheet(0), 10, 1, "changed");
    EXPECT_EQ(wb.sheet(0).cells.find(10, 1)->value.asNumber(), 10);
    EXPECT_EQ(copy.sheet(0).cells.find(10, 1)->value.asText(), "changed");
    // The original must not be marked dirty at (10,1) unless the copy is too.
    EXPECT_FALSE(wb.sheet(0).isCellDirty(10, 1) && !copy.sheet(0).isCellDirty(10, 1));
    // Separation also works the other way: merges added to the original do not reach the copy.
    wb.mutSheet(0).merges.mut().push_back({1, 1, 2, 2});
    EXPECT_TRUE(copy.sheet(0).merges->empty());
}

TEST(Cells, HasContent) {
    Sheet sh = newSheet();
    setCellInput(sh, 1, 1, "x");
    // This cell has style 3 but no value, so it counts as having no content.
    ensureCell(sh, 2, 2, 3);
    setCellInput(sh, 3, 3, "=1");
    mergeCells(sh, {5, 1, 6, 2});
    EXPECT_TRUE(hasContent(sh, 1, 1));
    EXPECT_FALSE(hasContent(sh, 2, 2));
    EXPECT_TRUE(hasContent(sh, 3, 3));
    EXPECT_FALSE(hasContent(sh, 5, 1));  // top-left of an empty merge
    EXPECT_TRUE(hasContent(sh, 6, 2));   // covered by the merge
}

TEST(Styles, InternAndApply) {
    Workbook wb = newWorkbook();
    CellStyle bold = defaultCellStyle();
    bold.bold = true;
    int id = internStyle(wb, bold);
    // Id 0 is the default style, so the first new style gets id 1; stylesDirty is set only when an
    // entry is added.
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(wb.stylesDirty);
    wb.stylesDirty = false;
    EXPECT_EQ(internStyle(wb, bold), 1);
    EXPECT_FALSE(wb.stylesDirty);
    EXPECT_EQ(internStyle(wb, defaultCellStyle()), 0);

    // Border order is part of the key: same sides, other order, other entry.
    CellStyle b1 = defaultCellStyle(), b2 = defaultCellStyle();
    b1.border.set(BorderEdge::Left, {BorderLine::Thin, "#000000"});
    b1.border.set(BorderEdge::Top, {BorderLine::Thin, "#000000"});
    b2.border.set(BorderEdge::Top, {BorderLine::Thin, "#000000"});
    b2.border.set(BorderEdge::Left, {BorderLine::Thin, "#000000"});
    EXPECT_NE(internStyle(wb, b1), internStyle(wb, b2));

    // Only the fields set in the patch change; the cell at row 2, column 1 had no entry before and
    // is created to hold the style.
    StylePatch p;
    p.italic = true;
    p.border = Border{};
    applyStyle(wb, 0, {1, 2}, {1}, p);
    const Cell* c = wb.sheet(0).cells.find(2, 1);
    ASSERT_TRUE(c);
    EXPECT_TRUE(wb.styles[c->styleId].italic);
    EXPECT_TRUE(wb.sheet(0).isCellDirty(2, 1));
}

TEST(Merges, MergeReplacesOverlapsAndMapsCells) {
    Sheet sh = newSheet();
    mergeCells(sh, {1, 1, 2, 2});
    mergeCells(sh, {1, 4, 2, 5});
    mergeCells(sh, {3, 1, 1, 2});  // single cell would be no-op; this one is reversed and distinct
    ASSERT_EQ(sh.merges->size(), 2u);
    // The row-2 strip meets both remaining merges, so both are replaced by the new one.
    mergeCells(sh, {2, 2, 2, 4});  // meets both remaining merges
    ASSERT_EQ(sh.merges->size(), 1u);
    EXPECT_EQ(sh.merges->front(), (CellRange{2, 2, 2, 4}));
    // Any covered cell maps to its merge's top-left; a cell in no merge gives nothing.
    EXPECT_EQ(sh.mergeTopLeft(2, 3), (CellAddress{2, 2}));
    EXPECT_FALSE(sh.mergeTopLeft(1, 1));
    std::size_t before = sh.merges->size();
    // A one-cell range is not merged.
    mergeCells(sh, {7, 7, 7, 7});
    EXPECT_EQ(sh.merges->size(), before);
    // The one-cell rectangle at (2,4) only touches the merge's last cell, yet the whole merge is
    // removed.
    unmergeCells(sh, 2, 4, 2, 4);
    EXPECT_TRUE(sh.merges->empty());
    EXPECT_FALSE(sh.mergeTopLeft(2, 3));
}

TEST(Extent, FollowsContentWithoutUpperCap) {
    struct Case { int row, col, wantRow, wantCol; };
    // The extent is the last content row plus 2 and the last content column plus 1, never below 20
    // rows and 8 columns: (300,26) gives (302,27), while (3,2) gives the minimum (20,8).
    for (auto c : {Case{300, 26, 302, 27}, Case{3, 2, 20, 8}, Case{5000, 60, 5002, 61}}) {
        Sheet sh = newSheet();
        setCellInput(sh, c.row, c.col, "v");
        // A style-only cell at row 90000 does not grow the extent.
        ensureCell(sh, 90000, 200, 1);  // style only: no content
        sheetExtent(sh);
        EXPECT_EQ(sh.viewMaxRow, c.wantRow);
        EXPECT_EQ(sh.viewMaxCol, c.wantCol);
    }
    Sheet sh = newSheet();
    setCellInput(sh, 1, 1, "v");
    sh.merges.mut().push_back({10, 3, 12, 5});    // c1 = 3 <= maxCol + 2: counts
    sh.merges.mut().push_back({500, 30, 501, 31});  // far right: ignored
    sheetExtent(sh);
    // The counted merge ends at row 12 and column 5, still under the 20 by 8 minimum.
    EXPECT_EQ(sh.viewMaxRow, 20);
    EXPECT_EQ(sh.viewMaxCol, 8);
    // Merges that were ignored are still kept on the sheet.
    EXPECT_EQ(sh.merges->size(), 2u);
}

TEST(Selections, Operations) {
    Selection s = singleCellSelection(2, 2);
    // The last remaining range is not removed by toggling it.
    Selection t = toggleRange(s, {2, 2, 2, 2}, {2, 2});
    EXPECT_EQ(t.ranges.size(), 1u);  // the only range stays
    Selection u = toggleRange(s, {4, 4, 5, 5}, {4, 4});
    EXPECT_EQ(u.ranges.size(), 2u);
    // Corners given in the other order still match the range added before, which is removed; the
    // active cell becomes the given (1,1).
    Selection v = toggleRange(u, {5, 5, 4, 4}, {1, 1});
    EXPECT_EQ(v.ranges.size(), 1u);
    EXPECT_EQ(v.active, (CellAddress{1, 1}));

    Selection e = extendSelection(singleCellSelection(3, 3), {1, 5});
    // The anchor stays at (3,3) and the range is normalised to span from it to the new active
    // cell.
    EXPECT_EQ(primaryRange(e), (CellRange{1, 3, 3, 5}));
    EXPECT_EQ(e.anchor, (CellAddress{3, 3}));
    EXPECT_EQ(e.active, (CellAddress{1, 5}));

    Selection multi;
    multi.ranges = {{1, 1, 2, 2}, {2, 2, 3, 3}};
    auto cells = selectedCells(multi);
    // 4 + 4 cells with (2,2) shared gives 7.
    EXPECT_EQ(cells.size(), 7u);  // the shared cell once
    // Rows 2 and 3 come from the second range, not the first.
    EXPECT_EQ(primaryRows(multi), (std::vector<int>{2, 3}));
    EXPECT_TRUE(selectionContains(1, 2, multi));
    EXPECT_FALSE(selectionContains(3, 1, multi));
    EXPECT_TRUE(sameRange({3, 3, 1, 1}, {1, 1, 3, 3}));
}

TEST(Workbooks, NewWorkbookAndSheetLookup) {
    Workbook wb = newWorkbook();
    EXPECT_EQ(wb.name, "Untitled.xlsx");
    EXPECT_TRUE(wb.dirty);
    EXPECT_EQ(wb.styles.size(), 1u);
    // With a single sheet, the file name is the workbook's own name.
    EXPECT_EQ(wb.filenameForCell("Sheet1"), "Untitled.xlsx");
    EXPECT_EQ(wb.sheet(0).viewMaxRow, 40);
    EXPECT_EQ(wb.sheet(0).viewMaxCol, 16);
    EXPECT_EQ(wb.theme.accent1, "#5CB1AB");
    wb.sheets.emplace_back(newSheet("Data"));
    wb.rebuildSheetIndex();
    EXPECT_EQ(wb.sheetIndexByName("Data"), 1u);
    // sheetIndexByName matches case exactly, while findSheet ignores case.
    EXPECT_FALSE(wb.sheetIndexByName("data"));
    EXPECT_EQ(wb.findSheet("DATA"), 1u);
    wb.mutSheet(1).name = "Renamed";  // index stale until rebuilt, lookups stay right
    EXPECT_EQ(wb.sheetIndexByName("Renamed"), 1u);
    EXPECT_FALSE(wb.sheetIndexByName("Data"));
}

TEST(Cells, BulkAppendBuildsTheIndexAndMergesRepeatedAddresses) {
    CellStore store;
    for (int r = 1; r <= 3000; ++r) store.append(r, 1).value = CellValue::number(r);
    // Slot 4 is the fifth cell appended, (5,1); the repeat overwrites it in place instead of
    // adding an entry.
    store.append(5, 1).value = CellValue::text("later");  // the same address again: keeps slot 4
    store.append(2, 2);
    // Appends are closed here; the finds below rely on this call having built the index.
    store.finishAppends();
    EXPECT_EQ(store.size(), 3001u);
    EXPECT_EQ(store.find(5, 1)->value.asText(), "later");
    EXPECT_EQ(store.find(3000, 1)->value.asNumber(), 3000);
    std::vector<std::pair<int, int>> order;
    for (const Cell& c : store) order.emplace_back(c.row, c.col);
    EXPECT_EQ(order[4], std::make_pair(5, 1));
    EXPECT_EQ(order.back(), std::make_pair(2, 2));
    // Ordinary writes work on after a bulk build.
    store.ensure(7000, 3).value = CellValue::number(1);
    EXPECT_TRUE(store.erase(1, 1));
    // One cell added and one erased leave the count at 3001.
    EXPECT_EQ(store.size(), 3001u);
    EXPECT_TRUE(store.find(7000, 3));
}
