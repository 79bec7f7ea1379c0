// List validations: reading from the part's text, lookup, replacement, items.
#include <gtest/gtest.h>

#include "engine/edits/validation.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/validation.h"
#include "tests/files/read_fixtures.h"

using namespace qz;
using namespace qz::test;

// Four of the seven entries are kept: the "whole" type, the two-range sqref and the entry without
// sqref are dropped, while the entry without formula1 stays with an empty source; the count
// attribute of 7 is not relied on.
TEST(ReadListValidations, OnlySingleRangeLists) {
    auto list = readListValidations(
        "<worksheet><dataValidations count=\"7\">"
        "<dataValidation type=\"list\" allowBlank=\"1\" sqref=\"B2:B9\"><formula1>\"Yes,No\"</formula1></dataValidation>"
        "<dataValidation type=\"whole\" sqref=\"C1\"><formula1>1</formula1></dataValidation>"
        "<dataValidation type=\"list\" sqref=\"A1:A10 C1:C10\"><formula1>\"a\"</formula1></dataValidation>"
        "<x:dataValidation allowBlank=\"0\" type=\"list\" sqref=\"$D$1\"><x:formula1> $H$2:$H$8 </x:formula1><formula2>z</formula2></x:dataValidation>"
        "<dataValidation type=\"list\" sqref=\"E3:E1\"><formula1>\"&quot;Q&quot; &amp; A,&lt;b&gt;,&#233;\"</formula1></dataValidation>"
        "<dataValidation type=\"list\" sqref=\"F1\"/>"
        "<dataValidation type=\"list\"><formula1>x</formula1></dataValidation>"
        "</dataValidations></worksheet>");
    ASSERT_EQ(list.size(), 4u);
    // Fields are the range's row, column, row, column as written, then type, source and
    // allowBlank; the surrounding quotes of a literal list are removed.
    EXPECT_EQ(list[0], (ListValidation{2, 2, 9, 2, "list", "Yes,No", true}));
    // The prefixed element reads like a plain one; formula1 is trimmed, formula2 ignored, and
    // allowBlank="0" gives false.
    EXPECT_EQ(list[1], (ListValidation{1, 4, 1, 4, "list", "$H$2:$H$8", false}));
    // E3:E1 stays reversed; XML entities and the character reference are decoded, the last one
    // into two UTF-8 bytes; with no allowBlank attribute the flag reads as true.
    EXPECT_EQ(list[2], (ListValidation{3, 5, 1, 5, "list", "\"Q\" & A,<b>,\xC3\xA9", true}));
    EXPECT_EQ(list[3], (ListValidation{1, 6, 1, 6, "list", "", true}));
}

TEST(ReadListValidations, ReadWithTheSheet) {
    std::string ws = worksheetXml("<sheetData/><dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"A1\">"
                                  "<formula1>\"x,y\"</formula1></dataValidation></dataValidations>");
    // Reading the whole package attaches the validations to their sheet.
    Workbook wb = readXlsx(makePackage({{"S", ws}}), "v.xlsx");
    ASSERT_EQ(wb.sheet(0).validations->size(), 1u);
    EXPECT_EQ(wb.sheet(0).validations->at(0).source, "x,y");
}

TEST(Validations, LookupAndReplacement) {
    Sheet sh;
    setValidation(sh, {1, 1, 3, 3, "list", "a", true});
    setValidation(sh, {5, 5, 5, 5, "list", "b", true});
    // Any setValidation marks the sheet's validations as changed.
    EXPECT_TRUE(sh.dirtyValidations);
    EXPECT_EQ(validationAt(sh, 2, 2)->source, "a");
    // (4,4) lies outside both ranges, rows and columns 1 to 3 and the single cell (5,5).
    EXPECT_FALSE(validationAt(sh, 4, 4));
    // Normalised this covers rows 3 to 5 and columns 3 to 5, overlapping the first validation at
    // (3,3) and the second at (5,5), so both are removed and only the new one remains.
    setValidation(sh, {5, 3, 3, 5, "list", "c", true});  // overlaps both once normalised
    ASSERT_EQ(sh.validations->size(), 1u);
    EXPECT_EQ(validationAt(sh, 4, 4)->source, "c");
    EXPECT_FALSE(validationAt(sh, 1, 1));
}

TEST(Validations, ListItems) {
    Workbook wb = newWorkbook();
    Sheet& own = wb.mutSheet(0);
    // Column 8 is H: H2 holds text, H4 a number, H5 an error, H6 empty text and H7 a boolean,
    // while H3 and H8 have no cell.
    setCellInput(own, 2, 8, "Alpha");
    setCellInput(own, 4, 8, "3");
    own.cells.ensure(5, 8).value = CellValue::errorCode("#N/A");
    own.cells.ensure(6, 8).value = CellValue::text("");
    own.cells.ensure(7, 8).value = CellValue::boolean(true);
    Sheet other = newSheet("My List");
    setCellInput(other, 1, 1, "x");
    setCellInput(other, 1, 2, "y");
    wb.sheets.emplace_back(std::move(other));
    // `other` was appended to `sheets` directly, so the index is rebuilt before any source names
    // "My List".
    wb.rebuildSheetIndex();

    // Items are the shown values of non-empty cells, so H3, H6 and H8 give nothing. A source
    // starting with = is always read as a reference and gives no items when empty or invalid; one
    // without = whose range is empty falls back to its own text as the only item. A quoted list
    // splits at commas, trimming items and dropping empty ones.
    struct Case {
        std::string source;
        std::vector<std::string> items;
    } cases[] = {
        {"$H$2:$H$8", {"Alpha", "3", "#N/A", "TRUE"}},
        {"=H2:H8", {"Alpha", "3", "#N/A", "TRUE"}},
        {" H4 ", {"3"}},
        {"'My List'!$A$1:$B$1", {"x", "y"}},
        {"Nowhere!A1:B1", {"Nowhere!A1:B1"}},  // unknown sheet → own sheet, where A1:B1 is empty → literal
        {"$J$2:$J$8", {"$J$2:$J$8"}},
        {"=J2:J8", {}},
        {"=oops", {}},
        {"\"Yes, No ,,Maybe\"", {"Yes", "No", "Maybe"}},
        {"Yes,No", {"Yes", "No"}},
        {"  ", {}},
        {"$H$1:$H$1048576", {"Alpha", "3", "#N/A", "TRUE"}},
    };
    for (const auto& c : cases) {
        // The validation's own cell plays no part; only its source is read.
        ListValidation v{1, 1, 1, 1, "list", c.source, true};
        EXPECT_EQ(listItems(wb, wb.sheet(0), v), c.items) << c.source;
    }
}
