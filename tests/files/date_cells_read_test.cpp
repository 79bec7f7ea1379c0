// Cells typed as ISO 8601 dates (t="d"): serial days of the workbook's date
// system, shown as dates when their style shows General, and saved in a form
// that reads back equal.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/format/numfmt.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "tests/files/write_support.h"
#include "tests/support/corpus.h"

namespace qz {
namespace {

// The SpreadsheetML main namespace, used as the default namespace of the styles part in kStyles.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Style 0 General, style 1 with a number format of its own.
const std::string kStyles = std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain +
                            "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.00\"/></numFmts>"
                            "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                            "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
                            "<borders count=\"1\"><border/></borders><cellXfs count=\"2\"><xf numFmtId=\"0\"/>"
                            "<xf numFmtId=\"164\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>";

// Builds a one-sheet package that also has kStyles and a workbook relationships part listing both
// the sheet (rId1) and the styles (rId2); with date1904 the workbook gets a workbookPr element
// setting the 1904 date system.
std::string datePackage(const std::string& rows, bool date1904) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    return test::sheetsPackage(
        {{"Sheet1", "<sheetData>" + rows + "</sheetData>"}},
        {{"xl/styles.xml", kStyles},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
              rel + "/styles\" Target=\"styles.xml\"/></Relationships>"}},
        date1904 ? "<workbookPr date1904=\"1\"/>" : "");
}

// Formats a cell with its own style's number format and the workbook's date system; an absent cell
// gives "(none)", so a comparison fails with a readable value.
std::string shown(const Workbook& wb, int row, int col) {
    const Cell* c = wb.sheet(0).cells.find(row, col);
    if (!c) return "(none)";
    // at() throws if the cell's styleId has no entry in the styles.
    return formatValue(c->value, wb.styles.at(c->styleId).numFmt, wb.date1904);
}

struct DateCase {
    const char* text;
    int style;
    double serial1900;     // the value in a 1900 workbook; nothing read as a number: text
    const char* display;   // in either date system
};

// Times are seconds over 86400: 10:10:10 is 36610 s, about 0.4237 of a day. The "+02:00" case
// expects the same serial as no offset, so the offset is dropped and the wall time kept. The
// ".500Z" half second changes the serial but not the shown minutes. "10:10:10" alone has no date
// part, so its serial stays below 1.
const DateCase kCases[] = {
    {"2021-01-01", 0, 44197, "1/1/21"},
    {"2021-01-01T10:10:10", 0, 44197 + 36610 / 86400.0, "1/1/21 10:10"},
    {"2021-01-01T10:10:10.500Z", 0, 44197 + 36610.5 / 86400.0, "1/1/21 10:10"},
    {"2021-01-01T10:10:10+02:00", 0, 44197 + 36610 / 86400.0, "1/1/21 10:10"},
    {"10:10:10", 0, 36610 / 86400.0, "10:10:10"},
    {"2021-01-01", 1, 44197, "44197.00"},  // the cell's own number format stays
};

// Both date systems read the same rows, so each case checks the shift between them.
TEST(IsoDateCells, ReadAsSerialsOfTheWorkbooksDateSystem) {
    for (bool date1904 : {false, true}) {
        std::string rows;
        int r = 0;
        for (const DateCase& c : kCases) {
            const std::string n = std::to_string(++r);
            // Case r goes to cell Ar of row r with its style and t="d", so row and case numbers
            // agree when they are looked up below.
            rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\" s=\"" + std::to_string(c.style) + "\" t=\"d\"><v>" + c.text +
                    "</v></c></row>";
        }
        // Row 20 holds text that is no date; it must stay text and show as written.
        rows += "<row r=\"20\"><c r=\"A20\" t=\"d\"><v>not a date</v></c></row>";
        const Workbook wb = readXlsx(datePackage(rows, date1904), "dates.xlsx");
        r = 0;
        for (const DateCase& c : kCases) {
            SCOPED_TRACE(std::string(c.text) + (date1904 ? " (1904)" : " (1900)"));
            // find takes 1-based row and column, so column 1 is A.
            const Cell* cell = wb.sheet(0).cells.find(++r, 1);
            ASSERT_NE(cell, nullptr);
            ASSERT_TRUE(cell->value.isNumber());
            // A date shifts by the 1462 days between the two systems' day zeros, but a time-only
            // value has no date to shift and keeps its fraction: 44197 becomes 44197 - 1462 =
            // 42735 in 1904, while 0.4237 stays 0.4237.
            const bool timeOnly = c.serial1900 < 1;
            EXPECT_DOUBLE_EQ(cell->value.asNumber(), c.serial1900 - (date1904 && !timeOnly ? 1462 : 0));
            // Style 1's "0.00" shows the bare serial, which in 1904 is 42735.00 rather than the
            // 1900 value 44197.00.
            if (c.style == 1) EXPECT_EQ(shown(wb, r, 1), std::string(date1904 ? "42735.00" : c.display));
            else EXPECT_EQ(shown(wb, r, 1), c.display);
        }
        EXPECT_EQ(shown(wb, 20, 1), "not a date");
    }
}

// The source uses the 1904 system, so a save that wrote 1900 serials or dropped the date system
// would show other dates on reading back.
TEST(IsoDateCells, SavesReadBackEqual) {
    const std::string source = datePackage(
        "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2021-01-01T10:10:10</v></c><c r=\"B1\" t=\"d\"><v>2021-03-04</v></c></row>", true);
    const Workbook wb = readXlsx(source, "dates.xlsx");
    for (bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "A1 rewritten, a cell typed" : "unedited");
        Workbook copy = cloneWorkbook(wb);
        if (edited) {
            // Marks A1 dirty so the save writes it anew (the trace's "A1 rewritten") instead of
            // keeping it as read.
            markCellDirty(copy.mutSheet(0), 1, 1);
            // A2 gets plain typed text, a cell with no date type, beside the date cells.
            setCellInput(copy.mutSheet(0), 2, 1, "typed");
            markCellDirty(copy.mutSheet(0), 2, 1);
        }
        const std::string out = writeXlsx(copy, false);
        if (!edited) {
            // The ISO cells shown as General need no date number format in the styles part, so an
            // unedited save leaves its bytes exactly as kStyles.
            EXPECT_EQ(test::zipEntries(out).at("xl/styles.xml").data, kStyles) << "an unedited save adds no format";
        }
        const Workbook back = readXlsx(out, "dates.xlsx");
        // An empty string means every cell of the copy has an equal cell after reading back.
        EXPECT_EQ(test::cellDifferences(copy.sheet(0), back.sheet(0)), "");
        EXPECT_EQ(shown(back, 1, 1), "1/1/21 10:10");
        EXPECT_EQ(shown(back, 1, 2), "3/4/21");
    }
}

// Real packages with ISO date cells, in both date systems.
TEST(IsoDateCells, CorpusWorkbooks) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(test::corpusDir());
    ASSERT_TRUE(fs::exists(dir)) << test::corpusMissing();
    const double time = 36610 / 86400.0;  // 10:10:10
    const std::pair<const char*, std::vector<double>> books[] = {
        {"real/exceldatareader/exceldatareader__src_TestData_strict_roo_1900_base.xlsx", {39979, 41383}},
        {"real/exceldatareader/exceldatareader__src_TestData_strict_roo_1904_base.xlsx", {39979 - 1462, 41383 - 1462}},
        {"calamine/date_iso.xlsx", {44197, 44197 + time, time}},
    };
    for (const auto& [file, serials] : books) {
        SCOPED_TRACE(file);
        const Workbook wb = readXlsx(test::readFile((dir / file).string()), "book.xlsx");
        for (std::size_t i = 0; i < serials.size(); ++i) {
            const Cell* c = wb.sheet(0).cells.find(static_cast<int>(i) + 1, 1);
            ASSERT_TRUE(c && c->value.isNumber()) << "row " << i + 1;
            EXPECT_DOUBLE_EQ(c->value.asNumber(), serials[i]) << "row " << i + 1;
        }
    }
}

}  // namespace
}  // namespace qz
