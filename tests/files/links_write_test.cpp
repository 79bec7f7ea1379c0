// Links to other workbooks on save: book numbers in formulas, link parts
// with their relationships, content types and externalReferences.
#include <gtest/gtest.h>

#include "files/xlsx/links_write.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

// Substring test used on whole part texts, so an expectation holds wherever the fragment appears
// in the part.
bool contains(const std::string& text, const std::string& what) { return text.find(what) != std::string::npos; }

TEST(LinkLocation, AbsolutePathsAsFileUrlsRelativeOnesWithSlashes) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\Data\\Budget.xlsx", "file:///C:/Data/Budget.xlsx"},
        {"/Volumes/Share/Budget.xlsx", "file:///Volumes/Share/Budget.xlsx"},
        {"file:///C:/Data/Budget.xlsx", "file:///C:/Data/Budget.xlsx"},
        {"Budget.xlsx", "Budget.xlsx"},
        {"sub\\Budget.xlsx", "sub/Budget.xlsx"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(linkLocation(in), out) << in;
}

// A quoted path-prefixed reference whose path matches the link's target becomes its number. An
// unquoted bracketed name is matched without regard to case and comes out quoted. Neither adds a
// link, so the list stays at one.
TEST(LinkFormulaToIndexes, BookNumbersInsideQuotes) {
    std::vector<ExternalLink> links{{1, "C:/Data/Budget.xlsx", "Budget.xlsx", "unknown", std::nullopt}};
    EXPECT_EQ(linkFormulaToIndexes("SUM('C:/Data/[Budget.xlsx]Sheet 1'!$A$1:$A$3)+[budget.xlsx]X!B2", links),
              "SUM('[1]Sheet 1'!$A$1:$A$3)+'[1]X'!B2");
    EXPECT_EQ(linkFormulaToIndexes("A1+Sheet2!B2", links), "A1+Sheet2!B2");
    EXPECT_EQ(links.size(), 1u);
}

// A workbook part broken inside its sheet list (found by fuzzing): the links
// listed after the break are read as a save keeps them, so a formula's book
// name is the same before and after the save.
TEST(ExternalLinkParts, LinksAfterADamagedSheetListReadAsTheSaveKeepsThem) {
    // The relationship type namespace and the relationships part head are reused by every part
    // below.
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string relsHead = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // The sheet name carries stray attribute text, which breaks the sheet list in the workbook
    // part. The link comes after it as rId9, and its own relationship rId1 points at book1.xlsx.
    const std::string source = test::sheetsPackage(
        {{"Sheet1mmiheetId=\"1", "<sheetData><row r=\"1\"><c r=\"A1\"><f>[1]Sheet1!$A$1</f><v>7</v></c></row></sheetData>"}},
        {{"xl/_rels/workbook.xml.rels", relsHead + "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                        "<Relationship Id=\"rId9\" Type=\"" + rel + "/externalLink\" Target=\"externalLinks/externalLink1.xml\"/></Relationships>"},
         {"xl/externalLinks/externalLink1.xml", "<?xml version=\"1.0\"?><externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                                                "xmlns:r=\"" + rel + "\"><externalBook r:id=\"rId1\"/></externalLink>"},
         {"xl/externalLinks/_rels/externalLink1.xml.rels", relsHead + "<Relationship Id=\"rId1\" Type=\"" + rel +
                                                               "/externalLinkPath\" Target=\"book1.xlsx\" TargetMode=\"External\"/></Relationships>"}},
        "<externalReferences><externalReference r:id=\"rId9\"/></externalReferences>");
    Workbook wb = readXlsx(source, "book.xlsx");
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->formulaText(), "'[book1.xlsx]Sheet1'!$A$1");
    // Writing and reading the book back must leave every cell unchanged, so the formula's book
    // name survives the save.
    const Workbook back = readXlsx(writeXlsx(wb, false), "book.xlsx");
    EXPECT_EQ(test::cellDifferences(wb.sheet(0), back.sheet(0)), "");
}

// The workbook starts with no links; the cell input alone names Other.xlsx. The save must create
// the link part listing its Data sheet, the relationships part with the external target, a content
// type override, a workbook relationship, and an externalReferences element placed right after the
// sheets.
TEST(ExternalLinkParts, AFormulaNamingANewBookAddsItsPartsOnceOnly) {
    std::string source = test::minimalPackage("<sheetData/>");
    Workbook wb = readXlsx(source, "Book.xlsx");
    setCellInput(wb.mutSheet(0), 1, 1, "='[Other.xlsx]Data'!B2*2");
    std::string out = writeXlsx(wb);
    auto e = test::zipEntries(out);
    ASSERT_EQ(e.count("xl/externalLinks/externalLink1.xml"), 1u);
    EXPECT_TRUE(contains(e["xl/externalLinks/externalLink1.xml"].data,
                         "<externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Data\"/></sheetNames></externalBook>"));
    EXPECT_TRUE(contains(e["xl/externalLinks/_rels/externalLink1.xml.rels"].data,
                         "Target=\"Other.xlsx\" TargetMode=\"External\""));
    EXPECT_TRUE(contains(e["[Content_Types].xml"].data, "PartName=\"/xl/externalLinks/externalLink1.xml\""));
    EXPECT_TRUE(contains(e["xl/_rels/workbook.xml.rels"].data, "Target=\"externalLinks/externalLink1.xml\""));
    EXPECT_TRUE(contains(e["xl/workbook.xml"].data, "</sheets><externalReferences><externalReference r:id=\"rId2\"/></externalReferences>"));
    // In the saved sheet the bracketed name becomes book number 1.
    EXPECT_TRUE(contains(e["xl/worksheets/sheet1.xml"].data, "<f>'[1]Data'!B2*2</f>"));
    // After the save, the workbook's own link list holds the new book under its file name.
    ASSERT_TRUE(wb.externalLinks);
    EXPECT_EQ(wb.externalLinks->at(0).displayName, "Other.xlsx");

    // Reading the save back and saving a clone must give identical workbook, workbook
    // relationships and link parts, and no second link part, so the link is not added again.
    Workbook back = readXlsx(out, "Book.xlsx");
    EXPECT_EQ(back.sheet(0).cells.find(1, 1)->formulaText(), "'[Other.xlsx]Data'!B2*2");
    Workbook again = cloneWorkbook(back);
    std::string out2 = writeXlsx(again);
    auto e2 = test::zipEntries(out2);
    for (const char* p : {"xl/workbook.xml", "xl/_rels/workbook.xml.rels", "xl/externalLinks/externalLink1.xml"})
        EXPECT_EQ(e2[p].data, e[p].data) << p;
    EXPECT_EQ(e2.count("xl/externalLinks/externalLink2.xml"), 0u);
}

// The link part holds cached sheet data; only its relationship target should change when the link
// moves.
TEST(ExternalLinkParts, ALinkPointedElsewhereKeepsItsPartAndChangesItsTarget) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string linkPart =
        "<?xml version=\"1.0\"?>\n<externalLink xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"" + rel + "\"><externalBook r:id=\"rId1\"><sheetNames><sheetName val=\"Sheet1\"/></sheetNames>"
        "<sheetDataSet><sheetData sheetId=\"0\"><row r=\"1\"><cell r=\"A1\"><v>7</v></cell></row></sheetData></sheetDataSet>"
        "</externalBook></externalLink>";
    std::string source = test::minimalPackage(
        "<sheetData><row r=\"1\"><c r=\"A1\"><f>[1]Sheet1!A1</f><v>7</v></c></row></sheetData>",
        {{"xl/externalLinks/externalLink1.xml", linkPart},
         {"xl/externalLinks/_rels/externalLink1.xml.rels",
          "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "/externalLinkPath\" Target=\"file:///C:/Data/Budget.xlsx\" "
          "TargetMode=\"External\"/></Relationships>"},
         {"xl/_rels/workbook.xml.rels",
          "<?xml version=\"1.0\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
          "<Relationship Id=\"rId2\" Type=\"" + rel + "/externalLink\" Target=\"externalLinks/externalLink1.xml\"/>"
          "</Relationships>"}});
    {  // the workbook part names the link
        // minimalPackage takes no externalReferences, so the workbook part is patched in place
        // before its closing tag and the package is zipped again.
        auto e = test::zipEntries(source);
        std::vector<std::pair<std::string, std::string>> parts;
        for (auto& [n, z] : e) parts.push_back({n, z.data});
        for (auto& [n, t] : parts)
            if (n == "xl/workbook.xml")
                t.insert(t.find("</workbook>"), "<externalReferences><externalReference r:id=\"rId2\"/></externalReferences>");
        source = test::makeZip(parts);
    }
    Workbook wb = readXlsx(source, "Book.xlsx");
    ASSERT_TRUE(wb.externalLinks && wb.externalLinks->size() == 1);
    // The file URL target is read as a plain path in the formula's prefix.
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->formulaText(), "'C:/Data/[Budget.xlsx]Sheet1'!A1");

    // Saving an unmodified clone must copy the link's relationships part byte for byte from the
    // source.
    Workbook same = cloneWorkbook(wb);
    auto unchanged = test::zipEntries(writeXlsx(same));
    EXPECT_EQ(unchanged["xl/externalLinks/_rels/externalLink1.xml.rels"].data,
              test::zipEntries(source)["xl/externalLinks/_rels/externalLink1.xml.rels"].data);

    Workbook moved = cloneWorkbook(wb);
    // Changing the target alone is not enough; externalLinksDirty must be set for the save to
    // write the new location.
    moved.externalLinks->at(0).target = "D:\\New\\Budget.xlsx";
    moved.externalLinksDirty = true;
    auto e = test::zipEntries(writeXlsx(moved));
    // The link part, cached values included, is kept byte for byte. Only the relationship changes,
    // with its target turned into a file URL with forward slashes.
    EXPECT_EQ(e["xl/externalLinks/externalLink1.xml"].data, linkPart);
    EXPECT_TRUE(contains(e["xl/externalLinks/_rels/externalLink1.xml.rels"].data,
                         "Target=\"file:///D:/New/Budget.xlsx\" TargetMode=\"External\""));
}

}  // namespace
}  // namespace qz
