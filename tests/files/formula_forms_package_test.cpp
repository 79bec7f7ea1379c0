// Defined names and tables read from a package, used by its formulas, and
// written back: untouched parts keep their bytes, names follow edits.
#include <gtest/gtest.h>

#include "engine/edits/sheets.h"
#include "engine/edits/structure.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

// Prefix shared by the relationship types, here the table relationship.
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Sheet1: fees in A1:A2, a table Fees over C1:D3 (header, two rows), and
// formulas reading names and the table; Data: a rate.
std::string formsPackage() {
    // With Data!A1 = 0.25: F1 computes (4+6)*0.25 = 2.5 against a cached 5; F2 computes 10+20 +
    // 0.25*10 = 32.5, equal to its cache; F3 gives the header text "Fee" against a cached 0.
    const std::string sheet1 =
        "<sheetData>"
        "<row r=\"1\"><c r=\"A1\"><v>4</v></c><c r=\"C1\" t=\"inlineStr\"><is><t>Who</t></is></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><t>Fee</t></is></c><c r=\"F1\"><f>SUM(Fees)*Rate</f><v>5</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>6</v></c><c r=\"C2\" t=\"inlineStr\"><is><t>Ann</t></is></c><c r=\"D2\"><v>10</v></c>"
        "<c r=\"F2\"><f>SUM(Table1[Fee])+LocalRate</f><v>32.5</v></c></row>"
        "<row r=\"3\"><c r=\"C3\" t=\"inlineStr\"><is><t>Bo</t></is></c><c r=\"D3\"><v>20</v></c>"
        "<c r=\"F3\"><f>Table1[[#Headers],[Fee]]</f><v>0</v></c></row>"
        "</sheetData><tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts>";
    // The table Table1 over C1:D3: a header row with the columns Who and Fee, then two data rows.
    const std::string table =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "id=\"1\" name=\"Table1\" displayName=\"Table1\" ref=\"C1:D3\"><autoFilter ref=\"C1:D3\"/><tableColumns count=\"2\">"
        "<tableColumn id=\"1\" name=\"Who\"/><tableColumn id=\"2\" name=\"Fee\"/></tableColumns></table>";
    // The print area and LocalRate are local to sheet 0 (Sheet1); Fees and Rate are workbook-wide.
    const std::string names =
        "<definedNames><definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Sheet1!$A$1:$F$3</definedName>"
        "<definedName name=\"Fees\">Sheet1!$A$1:$A$2</definedName>"
        "<definedName name=\"LocalRate\" localSheetId=\"0\">Data!$A$1*10</definedName>"
        "<definedName name=\"Rate\">Data!$A$1</definedName></definedNames>";
    // The sheet's own relationships part links its tablePart rId1 to the table part.
    return test::sheetsPackage(
        {{"Sheet1", sheet1}, {"Data", "<sheetData><row r=\"1\"><c r=\"A1\"><v>0.25</v></c></row></sheetData>"}},
        {{"xl/worksheets/_rels/sheet1.xml.rels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + kRel + "/table\" Target=\"../tables/table1.xml\"/></Relationships>"},
         {"xl/tables/table1.xml", table}},
        names);
}

// The entry's bytes as stored in the archive, so equal results show a part kept byte for byte.
std::string part(const std::string& bytes, const std::string& path) { return test::zipEntries(bytes)[path].raw; }
// The entry's text, as inflated.
std::string text(const std::string& bytes, const std::string& path) { return test::zipEntries(bytes)[path].data; }

}  // namespace

TEST(FormulaFormsPackage, NamesAndTablesAreReadAndComputed) {
    Workbook wb = readXlsx(formsPackage(), "Book.xlsx");
    ASSERT_TRUE(wb.definedNames);
    EXPECT_EQ(wb.definedNames->all().size(), 4u);
    // The lookup matches the name regardless of case and takes the sheet the formula sits on, so
    // the local LocalRate is found from Sheet1 but, two lines below, not from Data.
    const DefinedName* local = wb.definedNames->find("localrate", "Sheet1");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(local->sheet, "Sheet1");
    EXPECT_EQ(wb.definedNames->find("LocalRate", "Data"), nullptr);
    ASSERT_TRUE(wb.tables);
    ASSERT_EQ(wb.tables->size(), 1u);
    // The column names come from the tableColumn elements in their order.
    EXPECT_EQ((*wb.tables)[0].columns, (std::vector<std::string>{"Who", "Fee"}));
    const MatchReport report = recalculate(wb);
    EXPECT_EQ(describe(wb.sheet(0).cells.find(1, 6)->value), "number:2.5");
    EXPECT_EQ(describe(wb.sheet(0).cells.find(2, 6)->value), "number:32.5");
    EXPECT_EQ(describe(wb.sheet(0).cells.find(3, 6)->value), "text:\"Fee\"");
    EXPECT_EQ(report.matched, 1);  // F2; F1 and F3 hold other cached values
}

TEST(FormulaFormsPackage, UntouchedPartsKeepTheirBytesAndNamesFollowEdits) {
    const std::string source = formsPackage();
    Workbook wb = readXlsx(source, "Book.xlsx");
    Workbook copy = cloneWorkbook(wb);
    const std::string unedited = writeXlsx(copy);
    // An unedited save copies the workbook part and the table part without change.
    EXPECT_EQ(part(unedited, "xl/workbook.xml"), part(source, "xl/workbook.xml"));
    EXPECT_EQ(part(unedited, "xl/tables/table1.xml"), part(source, "xl/tables/table1.xml"));

    // Rows inserted on Data move the names reading it; the built-in print area stays as written.
    Workbook edited = cloneWorkbook(wb);
    // On sheet index 1 (Data); the expected $A$1 becoming $A$3 shows two rows going in above the
    // rate.
    ASSERT_TRUE(insertRows(edited, 1, 1, 2));
    // The new name has a space, so references to it are written quoted, as 'Rates 2026'!.
    ASSERT_TRUE(renameSheet(edited, 1, "Rates 2026"));
    const std::string saved = writeXlsx(edited);
    const std::string book = text(saved, "xl/workbook.xml");
    EXPECT_NE(book.find("<definedName name=\"Rate\">'Rates 2026'!$A$3</definedName>"), std::string::npos) << book;
    EXPECT_NE(book.find("<definedName name=\"LocalRate\" localSheetId=\"0\">'Rates 2026'!$A$3*10</definedName>"),
              std::string::npos) << book;
    // Names that refer only to Sheet1 are not touched by edits to Data.
    EXPECT_NE(book.find("<definedName name=\"_xlnm.Print_Area\" localSheetId=\"0\">Sheet1!$A$1:$F$3</definedName>"),
              std::string::npos) << book;
    EXPECT_NE(book.find("<definedName name=\"Fees\">Sheet1!$A$1:$A$2</definedName>"), std::string::npos) << book;
    // The table lies on Sheet1, so its part keeps its bytes through the edits on Data.
    EXPECT_EQ(part(saved, "xl/tables/table1.xml"), part(source, "xl/tables/table1.xml"));

    // The saved package opens again and computes the same.
    Workbook reopened = readXlsx(saved, "Book.xlsx");
    // The rate now sits in A3 and the moved names point there, so F1 and F2 again give 2.5 and
    // 32.5.
    recalculate(reopened);
    EXPECT_EQ(describe(reopened.sheet(0).cells.find(1, 6)->value), "number:2.5");
    EXPECT_EQ(describe(reopened.sheet(0).cells.find(2, 6)->value), "number:32.5");
}

}  // namespace qz
