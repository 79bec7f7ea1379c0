// Text items carry characters XML cannot as _xHHHH_ escapes: the reader
// turns them back into characters, and the writer protects text that merely
// looks like an escape, so every text reads back as it was (found by fuzzing
// CSV: a control character came back as "_x0002_").
#include <gtest/gtest.h>

#include "engine/recalc/recalc.h"
#include "files/csv/csv.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/xml_patch.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

// In a new package (inline strings) and in a patched one (shared strings appended).
TEST(StringEscapes, TextsReadBackAsWritten) {
    const std::string texts[] = {"\x02", "a\x1f" "b", "\xEF\xBF\xBF", "x\xEF\xBF\xBEy", "_x0041_", "_x005F_", "_x12", "__x0041__", "tab\tand\nline", "cr\r\nlf",
                                 "_x4463\f", "_x0041\r", "_xBEEF\xEF\xBF\xBE"};
    const std::string source = test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"B1\" t=\"s\"><v>0</v></c></row></sheetData>",
        {{"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<si><t>kept</t></si></sst>"}});
    for (bool patched : {false, true}) {
        SCOPED_TRACE(patched ? "patched" : "new");
        Workbook wb = patched ? readXlsx(source, "book.xlsx") : newWorkbook();
        int row = 0;
        for (const std::string& t : texts) {
            setCellInput(wb.mutSheet(0), ++row, 1, "x");
            wb.mutSheet(0).cells.findMut(row, 1)->value = CellValue::text(t);
            markCellDirty(wb.mutSheet(0), row, 1);
        }
        const Workbook back = readXlsx(writeXlsx(wb, false), "back.xlsx");
        EXPECT_EQ(test::cellDifferences(wb.sheet(0), back.sheet(0)), "");
    }
}

TEST(StringEscapes, ReaderDecodesEscapes) {
    const std::pair<const char*, const char*> cases[] = {
        {"_x0041_", "A"},
        {"a_x000D_b", "a\rb"},
        {"_x00e9_", "\xC3\xA9"},
        {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // two UTF-16 halves
        {"_xD83D_", "\xEF\xBF\xBD"},             // half a pair
        {"_x005F_x0041_", "_x0041_"},
        {"_x41_", "_x41_"},
        {"_xZZZZ_", "_xZZZZ_"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(xmlpatch::decodeXstring(in), out) << in;
}

// The fuzzer's input: one control character in a CSV file.
TEST(StringEscapes, ControlCharacterFromCsvSurvivesASave) {
    Workbook wb = workbookFromCsv(std::string_view("\x02", 1), "fuzz.csv");
    const Workbook back = readXlsx(writeXlsx(wb, false), "fuzz.xlsx");
    EXPECT_EQ(test::cellDifferences(wb.sheet(0), back.sheet(0)), "");
}

// Formula text is escaped and read the same way: a control character in a
// formula read from CSV ("=\x86\0") and formulas whose own text starts with
// "=" ("==", both found by fuzzing) and text that looks like an escape all
// come back as they were.
TEST(StringEscapes, FormulaTextsReadBackAsWritten) {
    const std::string_view csvs[] = {std::string_view("=\x86\0", 3), "==", "==A1\n=\"=\"", "= =1", "=1+1 \xC2\xA0", "=\t=1",
                                     "=_x4463\f\fc\f\fc"};
    for (std::string_view csv : csvs) {
        Workbook wb = workbookFromCsv(csv, "fuzz.csv");
        setCellInput(wb.mutSheet(0), 3, 1, "=\"_x0041_\"&\"b\"");
        recalculate(wb);
        Workbook back = readXlsx(writeXlsx(wb, false), "fuzz.xlsx");
        recalculate(back);
        EXPECT_EQ(test::cellDifferences(wb.sheet(0), back.sheet(0)), "") << csv;
        EXPECT_EQ(back.sheet(0).cells.find(1, 1)->formulaText(), wb.sheet(0).cells.find(1, 1)->formulaText()) << csv;
        EXPECT_EQ(back.sheet(0).cells.find(3, 1)->formulaText(), "\"_x0041_\"&\"b\"");
    }
}

// Other writers may put "=" before a formula in the file; it is not part of it.
TEST(StringEscapes, LeadingEqualsInAFileFormulaIsDropped) {
    const Workbook wb = readXlsx(test::minimalPackage("<sheetData><row r=\"1\"><c r=\"A1\"><f>=1+2</f></c>"
                                                      "<c r=\"B1\"><f>_x003D_1</f></c></row></sheetData>"),
                                 "book.xlsx");
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->formulaText(), "1+2");
    EXPECT_EQ(wb.sheet(0).cells.find(1, 2)->formulaText(), "=1");
}

// A damaged shared-strings part can hold bytes that are not UTF-8 (found by
// fuzzing packages): they read as U+FFFD, so a save writes the text the
// model holds and it reads back the same.
TEST(StringEscapes, MalformedUtf8InSharedStringsReadsAsReplacementCharacters) {
    const std::string source = test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c></row></sheetData>",
        {{"xl/sharedStrings.xml", "<?xml version=\"1.0\"?><sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                  "<si><t>BROTH\xC5" "Ja</t></si><si><r><t>x\xC4</t></r><r><t>K</t></r></si></sst>"}});
    Workbook wb = readXlsx(source, "book.xlsx");
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->value.asText(), "BROTH\xEF\xBF\xBDJa");
    EXPECT_EQ(wb.sheet(0).cells.find(1, 2)->value.asText(), "x\xEF\xBF\xBDK");
    markCellDirty(wb.mutSheet(0), 1, 1);
    const Workbook back = readXlsx(writeXlsx(wb, false), "back.xlsx");
    EXPECT_EQ(test::cellDifferences(wb.sheet(0), back.sheet(0)), "");
}

// A sheet name holding bytes that are not UTF-8 (found by fuzzing parts)
// reads with U+FFFD for them, as the save writes it, so it reads back the same.
TEST(StringEscapes, MalformedUtf8InASheetNameReadsAsReplacementCharacters) {
    Workbook wb = readXlsx(test::minimalPackage("<sheetData/>", {}, "Sheet1\xDF\x8C\xC0x"), "book.xlsx");
    EXPECT_EQ(wb.sheet(0).name, "Sheet1\xDF\x8C\xEF\xBF\xBDx");
    const Workbook back = readXlsx(writeXlsx(wb, false), "back.xlsx");
    EXPECT_EQ(back.sheet(0).name, wb.sheet(0).name);
}

// Cell values and formulas holding bytes that are not UTF-8 (found by fuzzing
// parts: an untyped value "2010\xC8\xC0" came back with U+FFFD for each byte)
// read with U+FFFD for them, as the save writes them.
TEST(StringEscapes, MalformedUtf8InCellTextsReadsAsReplacementCharacters) {
    Workbook wb = readXlsx(test::minimalPackage("<sheetData><row r=\"1\">"
                                                      "<c r=\"A1\"><v>2010\xC8\xC0</v></c>"
                                                      "<c r=\"B1\" t=\"str\"><f>\"a\xC4\"&amp;\"b\"</f><v>a\xC4" "b</v></c>"
                                                      "<c r=\"C1\" t=\"e\"><v>#N/\xFF</v></c>"
                                                      "</row></sheetData>"),
                                  "book.xlsx");
    const CellStore& cells = wb.sheet(0).cells;
    EXPECT_EQ(cells.find(1, 1)->value.asText(), "2010\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(cells.find(1, 2)->formulaText(), "\"a\xEF\xBF\xBD\"&\"b\"");
    EXPECT_EQ(cells.find(1, 2)->cached->asText(), "a\xEF\xBF\xBD" "b");
    const Workbook back = readXlsx(writeXlsx(wb, false), "back.xlsx");
    EXPECT_EQ(test::cellDifferences(wb.sheet(0), back.sheet(0)), "");
}

}  // namespace
}  // namespace qz
