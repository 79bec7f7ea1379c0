// Workbooks of the shared corpus that use each formula form: recalculated,
// the formulas of that form give what the program that wrote them cached.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"
#include "tests/files/write_support.h"
#include "tests/support/corpus.h"

namespace qz {

TEST(FormulaFormsCorpus, EachFormMatchesTheCachedValues) {
    struct Case { const char* file; const char* label; int matched; };
    const Case cases[] = {
        // whole columns in VLOOKUP (IR:IS): 40 of its 41
        {"exceldatareader/exceldatareader__src_TestData_Test_Issue_11573_BlankValues.xlsx", "VLOOKUP", 40},
        // references across sheets (Sheet1:Sheet3!A1) in the aggregates
        {"npoi/npoi__test_test-data_spreadsheet_55906-MultiSheetRefs.xlsx", "AVERAGE", 2},
        {"npoi/npoi__test_test-data_spreadsheet_55906-MultiSheetRefs.xlsx", "COUNTA", 3},
        // defined names, workbook-wide and local, through book 0 ([0]!NR_Global_B2)
        {"npoi/npoi__test_test-data_spreadsheet_56737.xlsx", "IF", 2},
        {"closedxml/closedxml__ClosedXML.Tests_Resource_TryToLoad_LO_xlsx_named-ranges-global.xlsx", "REF", 7},
        // structured references to columns whose headers hold line breaks
        {"closedxml/closedxml__ClosedXML.Tests_Resource_TryToLoad_TableHeadersWithLineBreaks.xlsx", "SUBTOTAL", 3},
    };
    for (const Case& c : cases) {
        const std::string path = test::corpusDir() + "/real/" + c.file;
        if (!std::filesystem::exists(path)) {
            ADD_FAILURE() << test::corpusMissing() << " (" << c.file << ")";
            continue;
        }
        Workbook wb = readXlsx(test::readFile(path), "Book.xlsx");
        const MatchReport report = recalculate(wb);
        auto it = report.byFunction.find(c.label);
        ASSERT_NE(it, report.byFunction.end()) << c.file << " " << c.label;
        EXPECT_EQ(it->second.matched, c.matched) << c.file << " " << c.label << " of " << it->second.total;
    }
}

}  // namespace qz
