// Packages in the Strict form of the format (purl.oclc.org namespaces) read
// as transitional ones do, and saves keep them Strict: what the writer adds
// (cells, a sheet, styles, shared strings) uses the Strict namespaces too.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/edits/sheets.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/strict_namespaces.h"
#include "files/xlsx/writer.h"
#include "tests/files/write_support.h"
#include "tests/support/corpus.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Loads the Strict sample from the test corpus; a missing file only fails a non-fatal expectation,
// with the corpus message, and the path is still read.
std::string strictBook() {
    const fs::path path = fs::path(test::corpusDir()) / "real" / "npoi" / "npoi__test_test-data_spreadsheet_SimpleStrict.xlsx";
    EXPECT_TRUE(fs::exists(path)) << test::corpusMissing();
    return test::readFile(path.string());
}

// Reaching the names, a literal text, a formula and a shared-string value shows that the Strict
// namespaces are resolved in the workbook, worksheet and shared-strings parts.
TEST(StrictPackages, ReadLikeTransitionalOnes) {
    const Workbook wb = readXlsx(strictBook(), "strict.xlsx");
    ASSERT_EQ(wb.sheetCount(), 2u);
    EXPECT_EQ(wb.sheet(0).name, "Sheet1");
    EXPECT_EQ(wb.sheet(1).name, "Sheet Number 2");
    const Sheet& second = wb.sheet(1);
    ASSERT_TRUE(second.cells.find(1, 1));
    EXPECT_EQ(second.cells.find(1, 1)->value.asText(), "This is sheet 2");
    ASSERT_TRUE(second.cells.find(7, 1));
    EXPECT_EQ(second.cells.find(7, 1)->formulaText(), "SUM(A3:D3)");
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->value.asText(), "test");  // shared strings
}

TEST(StrictPackages, EditedSavesStayStrict) {
    const std::string source = strictBook();
    // The source must itself be Strict, or the namespace checks after the save would prove
    // nothing.
    ASSERT_TRUE(isStrictWorkbook(test::zipEntries(source).at("xl/workbook.xml").data));
    Workbook wb = readXlsx(source, "strict.xlsx");
    setCellInput(wb.mutSheet(0), 3, 3, "edited text");
    // Each edit is marked dirty so the writer has to emit new markup for it, instead of copying
    // the source part.
    markCellDirty(wb.mutSheet(0), 3, 3);
    CellStyle bold = defaultCellStyle();
    bold.bold = true;
    setCellInput(wb.mutSheet(0), 4, 4, "42", internStyle(wb, bold));
    markCellDirty(wb.mutSheet(0), 4, 4);
    // Index 2 puts the new sheet after the two read ones, so the save must add a whole worksheet
    // part and its relationship.
    ASSERT_TRUE(insertSheet(wb, 2));
    setCellInput(wb.mutSheet(2), 1, 1, "on a new sheet");
    markCellDirty(wb.mutSheet(2), 1, 1);

    const std::string out = writeXlsx(wb, false);
    // Every entry is searched, including the parts the writer created, so no transitional
    // spreadsheetml or officeDocument namespace may appear anywhere.
    for (const auto& [name, entry] : test::zipEntries(out)) {
        EXPECT_EQ(entry.data.find("schemas.openxmlformats.org/spreadsheetml"), std::string::npos) << name;
        EXPECT_EQ(entry.data.find("schemas.openxmlformats.org/officeDocument"), std::string::npos) << name;
    }
    const auto parts = test::zipEntries(out);
    EXPECT_TRUE(isStrictWorkbook(parts.at("xl/workbook.xml").data));
    EXPECT_NE(parts.at("xl/_rels/workbook.xml.rels").data.find("http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet"),
              std::string::npos);

    const Workbook back = readXlsx(out, "strict.xlsx");
    ASSERT_EQ(back.sheetCount(), 3u);
    // The round trip must keep every cell of all three sheets, and the bold style must survive
    // through the styles table looked up by styleId.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(test::cellDifferences(wb.sheet(i), back.sheet(i)), "") << i;
    EXPECT_TRUE(back.styles.at(back.sheet(0).cells.find(4, 4)->styleId).bold);
}

// The second argument is the existing part's text: a namespace it already names stays
// transitional, while the relationship type it does not name still turns Strict.
TEST(StrictNamespaces, OnlyWhatThePartDidNotNameTurnsStrict) {
    const std::string added = "<c xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                              "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\"/>";
    EXPECT_EQ(toStrictNamespaces(added), "<c xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\" "
                                         "Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/styles\"/>");
    // A part that names a transitional namespace itself keeps it.
    EXPECT_EQ(toStrictNamespaces(added, "<x xmlns:t=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"),
              "<c xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
              "Type=\"http://purl.oclc.org/ooxml/officeDocument/relationships/styles\"/>");
    // Detection goes by the namespace URI, not by the prefix: the prefixed Strict root counts as
    // Strict.
    EXPECT_FALSE(isStrictWorkbook("<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>"));
    EXPECT_TRUE(isStrictWorkbook("<x:workbook xmlns:x=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"/>"));
}

}  // namespace
}  // namespace qz
