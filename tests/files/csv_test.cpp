// CSV: delimiter detection, records, workbooks from CSV and sheets to CSV.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/recalc/recalc.h"
#include "files/csv/csv.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"

using namespace qz;

TEST(DetectDelimiter, ScoresLinesAgreeingWithTheFirst) {
    struct Case {
        const char* text;
        char expected;
    };
    const Case cases[] = {
        {"a;b;c\nd;e,f;g\nh;i;j", ';'},         // the comma gives the first line one field
        {"a,b;c\nd,e;f\ng;h", ';'},             // 32 against 22
        {"one\ntwo\nthree", ','},               // nothing fits
        {"x\ty\n1,5\t2\n3\t4", '\t'},
        {"\xEF\xBB\xBF" "a|b\r\nc|d\r\n", '|'},  // BOM and CR LF
        {"\"a,b\";c;d\n1;2;3", ';'},            // quotes honoured within a line
        {"a,b\n", ','},
    };
    for (const auto& c : cases) EXPECT_EQ(detectDelimiter(c.text), c.expected) << c.text;
}

TEST(SplitCsvRecords, QuotesBlankLinesAndDelimiterOnlyLines) {
    using Rows = std::vector<std::vector<std::string>>;
    struct Case {
        const char* text;
        Rows expected;
    };
    const Case cases[] = {
        {"a,\"b,c\"\n", Rows{{"a", "b,c"}}},
        {"\"say \"\"hi\"\"\"", Rows{{"say \"hi\""}}},
        {"\"line\nbreak\",x", Rows{{"line\nbreak", "x"}}},
        {"a\"b\"c", Rows{{"abc"}}},
        {"a\n\nb\n", Rows{{"a"}, {"b"}}},
        {",\n", Rows{{"", ""}}},
        {"a\r,b", Rows{{"a\r", "b"}}},
        {"\"open,\nend", Rows{{"open,\nend"}}},
        {"", Rows{}},
    };
    for (const auto& c : cases) EXPECT_EQ(splitCsvRecords(c.text, ','), c.expected) << c.text;
}

TEST(ParseCsv, PadsRecordsAndNormalisesLineEnds) {
    CsvTable t = parseCsv("h1,h2,h3\r\n1,2,3,4,5\r2,3,4,5");
    EXPECT_EQ(t.delimiter, ',');
    EXPECT_EQ(t.headers, (std::vector<std::string>{"h1", "h2", "h3", "", ""}));
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[1].size(), 5u);
    EXPECT_EQ(parseCsv("a;b\n1;2", ',').headers.size(), 1u);  // a given delimiter wins
    CsvTable empty = parseCsv("\xEF\xBB\xBF\n\n");
    EXPECT_TRUE(empty.headers.empty() && empty.rows.empty());
}

TEST(WorkbookFromCsv, EveryRecordEnteredAsTypedAndClean) {
    Workbook wb = workbookFromCsv("name,qty\nwidget,007\ntotal,=SUM(B2:B2)\n,\n", "Orders.2024.csv");
    EXPECT_EQ(wb.name, "Orders.2024.csv");
    ASSERT_EQ(wb.sheetCount(), 1u);
    const Sheet& s = wb.sheet(0);
    EXPECT_EQ(s.name, "Orders.2024");
    EXPECT_TRUE(wb.sheetByName("Orders.2024"));
    EXPECT_EQ(s.cells.find(1, 1)->value.asText(), "name");
    EXPECT_EQ(s.cells.find(2, 2)->value.asNumber(), 7);
    EXPECT_EQ(s.cells.find(3, 2)->formulaText(), "SUM(B2:B2)");
    EXPECT_EQ(s.cells.find(3, 2)->value.asNumber(), 7);  // recalculated
    EXPECT_FALSE(s.cells.find(4, 1));                     // empty fields leave no cell
    EXPECT_FALSE(s.dirtyCells);
    EXPECT_FALSE(wb.dirty);
    EXPECT_FALSE(wb.sourceBytes);

    EXPECT_EQ(workbookFromCsv("a", "Very long name of a quarterly export file.csv").sheet(0).name,
              "Very long name of a quarterly e");
    EXPECT_EQ(workbookFromCsv("a", ".csv").sheet(0).name, "Sheet1");
    EXPECT_EQ(workbookFromCsv("a", "plain").sheet(0).name, "plain");
}

TEST(WorkbookFromCsv, LongFilesStayWithinTheSheetsExtent) {
    std::string text;
    for (int i = 1; i <= 500; ++i) text += std::to_string(i) + "\n";
    Workbook wb = workbookFromCsv(text, "long.csv");
    EXPECT_GE(wb.sheet(0).viewMaxRow, 500);
}

TEST(SheetToCsv, ValuesQuotedWhereNeeded) {
    Workbook wb = newWorkbook();
    Sheet& s = wb.mutSheet(0);
    setCellInput(s, 1, 1, "say \"hi\"");
    setCellInput(s, 1, 2, "1,5");
    setCellInput(s, 2, 1, "1.5");
    setCellInput(s, 2, 3, "=A2*2");
    s.cells.ensure(3, 2).value = CellValue::errorCode("#DIV/0!");
    s.cells.ensure(4, 3).value = CellValue::boolean(false);
    s.cells.ensure(9, 9).styleId = 2;  // no value: outside the extent
    recalculate(wb);
    EXPECT_EQ(sheetToCsv(wb), "\"say \"\"hi\"\"\",\"1,5\",\r\n1.5,,3\r\n,#DIV/0!,\r\n,,false\r\n");
    EXPECT_EQ(sheetToCsv(wb, 7), sheetToCsv(wb, 0));  // a missing sheet means the first
    EXPECT_EQ(sheetToCsv(newWorkbook()), "");
}

TEST(Csv, RoundTripThroughAWorkbook) {
    const char* text = "id,note\r\n1,\"multi\nline\"\r\n2,\"a \"\"quote\"\"\"\r\n";
    EXPECT_EQ(sheetToCsv(workbookFromCsv(text, "t.csv")), text);
}

// Negative zero (typed "-0", found by fuzzing, or computed) is the one zero
// files know, so it saves and reads back the same.
TEST(Csv, NegativeZeroIsZeroThroughASave) {
    Workbook wb = workbookFromCsv("-0\n-0.0\n=-0\n=0*-1\n", "z.csv");
    recalculate(wb);
    Workbook back = readXlsx(writeXlsx(wb, false), "z.xlsx");
    recalculate(back);
    for (int row = 1; row <= 4; ++row) {
        const CellValue& v = wb.sheet(0).cells.find(row, 1)->value;
        ASSERT_TRUE(v.isNumber()) << row;
        EXPECT_FALSE(std::signbit(v.asNumber())) << row;
        EXPECT_TRUE(v.identical(back.sheet(0).cells.find(row, 1)->value)) << row;
    }
}

// Text from outside is decoded when it arrives: UTF-8 with or without its
// mark, UTF-16 with its mark, anything else as Windows-1252.
TEST(TextEncoding, DetectedAndDecodedToUtf8) {
    struct Case {
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    };
    const std::string mueller = "M\xC3\xBCller";
    for (const Case& c : std::vector<Case>{
             {"M\xFCller,\x80 5", TextEncoding::Windows1252, mueller + ",\xE2\x82\xAC 5"},
             {mueller, TextEncoding::Utf8, mueller},
             {"\xEF\xBB\xBF" + mueller, TextEncoding::Utf8, mueller},
             {std::string("\xFF\xFEM\0\xFC\0x\0\x3D\xD8\x00\xDE", 12), TextEncoding::Utf16LE, "M\xC3\xBCx\xF0\x9F\x98\x80"},
             {std::string("\xFE\xFF\0M\0\xFC", 6), TextEncoding::Utf16BE, "M\xC3\xBC"},
             {"plain", TextEncoding::Utf8, "plain"},
             {"\xC3", TextEncoding::Windows1252, "\xC3\x83"},  // a cut-off sequence is no UTF-8
         }) {
        auto d = decodeText(c.bytes);
        EXPECT_EQ(d.encoding, c.encoding) << c.text;
        EXPECT_EQ(d.text, c.text) << encodingName(c.encoding);
    }
    // a chosen encoding that does not fit marks the bytes it cannot read
    EXPECT_EQ(decodeText("M\xFCller", TextEncoding::Utf8), "M\xEF\xBF\xBDller");
}

// A Windows-1252 CSV keeps "Müller" through the model into a package that
// other programs read: the strings part carries only well-formed UTF-8.
TEST(TextEncoding, LegacyCsvSavesWellFormedText) {
    Workbook wb = workbookFromCsv("name,city\nM\xFCller,K\xF6ln\n", "legacy.csv");
    EXPECT_EQ(wb.sheet(0).cells.find(2, 1)->value.asText(), "M\xC3\xBCller");
    Workbook back = readXlsx(writeXlsx(wb, false), "legacy.xlsx");
    EXPECT_EQ(back.sheet(0).cells.find(2, 2)->value.asText(), "K\xC3\xB6ln");
    // bytes that are no text never reach a part raw
    setCellInput(wb.mutSheet(0), 3, 1, std::string("bad\xFF\xFE"));
    Workbook again = readXlsx(writeXlsx(wb, false), "legacy.xlsx");
    EXPECT_EQ(again.sheet(0).cells.find(3, 1)->value.asText(), "bad\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Found by fuzzing: a field "=" (or "=" and spaces) entered an empty formula,
// which a package cannot carry; it stays text and reads back the same.
TEST(WorkbookFromCsv, ALoneEqualsSignStaysText) {
    Workbook wb = workbookFromCsv("=,= \n=1+1,x\n", "eq.csv");
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->value.asText(), "=");
    EXPECT_FALSE(wb.sheet(0).cells.find(1, 1)->hasFormula());
    EXPECT_TRUE(wb.sheet(0).cells.find(2, 1)->hasFormula());
    Workbook back = readXlsx(writeXlsx(wb, false), "eq.xlsx");
    for (int col : {1, 2}) {
        const Cell* c = back.sheet(0).cells.find(1, col);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->hasFormula());
        EXPECT_TRUE(c->value.identical(wb.sheet(0).cells.find(1, col)->value));
    }
}

TEST(PlaceCsvTable, WrittenFromTheStartCellAsTypedAndTheExtentGrown) {
    Workbook wb = newWorkbook();
    Sheet& s = wb.mutSheet(0);
    setCellInput(s, 4, 3, "old");
    setCellInput(s, 4, 4, "cleared by an empty field");
    const CsvTable t = parseCsv("a;b;c\n=1+1;007;\n;x;y\n");
    ASSERT_EQ(t.delimiter, ';');
    placeCsvTable(s, 3, 2, t);  // from B3
    recalculate(wb);
    const Sheet& out = wb.sheet(0);
    auto text = [&](int r, int c) {
        const Cell* cell = out.cells.find(r, c);
        return cell ? toTextOrCode(cell->value) : std::string("<none>");
    };
    EXPECT_EQ(text(3, 2), "a");  // the header row is written first
    EXPECT_EQ(text(4, 2), "2");  // a formula
    EXPECT_TRUE(out.cells.find(4, 3)->value.isNumber());
    EXPECT_EQ(text(4, 3), "7");
    EXPECT_FALSE(hasContent(out, 5, 2));
    EXPECT_FALSE(hasContent(out, 4, 4));
    EXPECT_EQ(text(5, 4), "y");
    EXPECT_EQ(out.viewMaxRow, 40);  // already larger than 3 + 3 + 8
    EXPECT_EQ(out.viewMaxCol, 16);

    Sheet wide = newSheet();
    placeCsvTable(wide, 50, 20, t);
    EXPECT_EQ(wide.viewMaxRow, 50 + 3 + 8);
    EXPECT_EQ(wide.viewMaxCol, 20 + 3 + 4);
    Sheet edge = newSheet();
    placeCsvTable(edge, kMaxSheetRow - 1, kMaxSheetCol - 1, t);  // what lies past the edge is dropped
    for (const Cell& c : edge.cells) EXPECT_TRUE(onSheet(c.row, c.col));
    EXPECT_EQ(edge.viewMaxRow, kMaxSheetRow);
    EXPECT_EQ(edge.viewMaxCol, kMaxSheetCol);
}

TEST(TextEncoding, BinaryOrMisreadTextIsNotText) {
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("a\0,\0b\0", 6);
    EXPECT_TRUE(readsAsText(decodeText(utf16).text));
    EXPECT_FALSE(readsAsText(decodeText(utf16, TextEncoding::Windows1252)));
    EXPECT_FALSE(readsAsText(std::string("PK\x03\x04\0\0", 6)));
    EXPECT_TRUE(readsAsText("a,b\r\n"));
}
