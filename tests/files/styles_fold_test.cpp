// A styles part listing cell formats many times over: formats written alike
// are one style, the style list stays bounded, and saves write cells with
// indices the part itself holds, so the package stays valid and untouched
// parts keep their bytes.
#include <gtest/gtest.h>

#include "engine/model/workbook.h"
#include "files/save.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/styles.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

// The main spreadsheet namespace, used below as the default namespace on the styleSheet root so
// its elements sit in that namespace.
constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Font 0 is plain and font 1 is bold; there is one empty fill, one border and one cell style xf,
// and cellXfs carries no count attribute, so the indices the tests use rest only on the xf
// elements given.
std::string stylesPart(const std::string& cellXfs) {
    return std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain +
           "\"><fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
           "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
           "<fills count=\"1\"><fill><patternFill patternType=\"none\"/></fill></fills>"
           "<borders count=\"1\"><border/></borders><cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
           "<cellXfs>" + cellXfs + "</cellXfs></styleSheet>";
}

// The plain format points at font 0; the bold one points at font 1 and sets applyFont, so it is
// the only one that reads as bold.
const std::string kPlainXf = "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
const std::string kBoldXf = "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>";

// 100,000 formats: plain ones, with the same bold one at 50,000 and 99,999.
std::string repeatedFormats() {
    std::string xfs;
    // Valid indices run from 0 to 99,999; only 50,000 and 99,999 are bold, and every other index
    // is the same plain format.
    for (int i = 0; i < 100000; ++i) xfs += (i == 50000 || i == 99999) ? kBoldXf : kPlainXf;
    return stylesPart(xfs);
}

// Wraps the rows in one worksheet and adds the styles part and a workbook relationships part: rId1
// points at the worksheet and rId2 at styles.xml.
std::string withStyles(const std::string& styles, const std::string& rows) {
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    return test::sheetsPackage({{"Sheet1", "<sheetData>" + rows + "</sheetData>"}},
                               {{"xl/styles.xml", styles},
                                {"xl/_rels/workbook.xml.rels",
                                 "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/"
                                 "2006/relationships\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                     "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" + rel +
                                     "/styles\" Target=\"styles.xml\"/></Relationships>"}});
}

// A missing cell fails the test with its key, then a static default Cell is returned so callers
// can still read its fields instead of dereferencing null.
const Cell& cellAt(const Workbook& wb, int row, int col) {
    const Cell* c = wb.sheet(0).cells.find(row, col);
    EXPECT_NE(c, nullptr) << cellKey(row, col);
    static const Cell none;
    return c ? *c : none;
}

// at() checks the index, so a styleId outside the style list throws instead of reading past the
// end.
const CellStyle& styleAt(const Workbook& wb, int row, int col) { return wb.styles.at(cellAt(wb, row, col).styleId); }

// Saves as the application does, keeping the bytes instead of a file.
std::string save(Workbook& wb) {
    std::string bytes;
    SaveOptions options;
    // The path is ignored; if the callback runs more than once, only the last bytes handed to it
    // are kept.
    options.write = [&](const std::string&, std::string_view b) { bytes = std::string(b); };
    saveWorkbook(wb, "/nowhere/book.xlsx", options);
    return bytes;
}

// A1 (50,000) and B1 (99,999) name the same bold format; C1 (70,000) is plain, so it folds to
// style 0; D1 (100,001) is past the last index, 99,999.
TEST(FoldedStyles, RepeatedFormatsReadAsOneStyleEach) {
    const std::string bytes = withStyles(repeatedFormats(),
                                         "<row r=\"1\"><c r=\"A1\" s=\"50000\"><v>1</v></c><c r=\"B1\" s=\"99999\"><v>2</v></c>"
                                         "<c r=\"C1\" s=\"70000\"><v>3</v></c><c r=\"D1\" s=\"100001\"><v>4</v></c></row>");
    Workbook wb = readXlsx(bytes, "book.xlsx");
    // Only two styles are expected: the plain one at 0 and the bold one.
    ASSERT_EQ(wb.styles.size(), 2u);
    EXPECT_TRUE(styleAt(wb, 1, 1).bold);
    EXPECT_EQ(cellAt(wb, 1, 1).styleId, cellAt(wb, 1, 2).styleId);
    EXPECT_EQ(cellAt(wb, 1, 3).styleId, 0);
    EXPECT_EQ(cellAt(wb, 1, 4).styleId, 0) << "a format the part does not hold";
}

TEST(FoldedStyles, SavesWriteThePartsOwnIndicesAndKeepUntouchedParts) {
    const std::string source = withStyles(
        repeatedFormats(), "<row r=\"1\"><c r=\"A1\" s=\"50000\"><v>1</v></c><c r=\"B1\" s=\"70000\"><v>2</v></c></row>");
    Workbook wb = readXlsx(source, "book.xlsx");

    // Unedited: every part as it was.
    Workbook unedited = cloneWorkbook(wb);
    // Only entries present in the source are compared; entries that appear only in the saved
    // package are not checked.
    const auto before = test::zipEntries(source);
    const auto after = test::zipEntries(save(unedited));
    for (const auto& [name, entry] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        EXPECT_TRUE(after.at(name).data == entry.data) << name << " changed";
    }

    // A cell typed with the bold style, and a style new to the part.
    const int bold = cellAt(wb, 1, 1).styleId;
    // The folded bold id is saved as index 50,000, the first index in the part that holds that
    // format, not 99,999.
    setCellInput(wb.mutSheet(0), 2, 1, "typed", bold);
    markCellDirty(wb.mutSheet(0), 2, 1);
    CellStyle italic = defaultCellStyle();
    italic.italic = true;
    // internStyle gives the italic style an id that the part does not hold, so the save has to
    // append a format for it.
    setCellInput(wb.mutSheet(0), 3, 1, "new style", internStyle(wb, italic));
    markCellDirty(wb.mutSheet(0), 3, 1);
    const std::string first = save(wb);
    const std::string sheetXml = test::zipEntries(first).at("xl/worksheets/sheet1.xml").data;
    EXPECT_NE(sheetXml.find("r=\"A2\" s=\"50000\""), std::string::npos) << "the bold style's own format in the part";
    // The part holds indices 0 to 99,999, so the first appended format lands at 100,000.
    EXPECT_NE(sheetXml.find("r=\"A3\" s=\"100000\""), std::string::npos) << "appended after the part's formats";

    // The saved workbook saves again with one more style: it goes after the last one appended.
    CellStyle struck = defaultCellStyle();
    struck.strike = true;
    // This save runs on a workbook that has already been saved once, so italic already sits at
    // 100,000 and struck has to follow it, at 100,001.
    setCellInput(wb.mutSheet(0), 4, 1, "again", internStyle(wb, struck));
    markCellDirty(wb.mutSheet(0), 4, 1);
    const std::string second = save(wb);

    const Workbook back = readXlsx(second, "book.xlsx");
    // Four styles are expected: plain, bold, italic and struck. B1 came from index 70,000, so it
    // stays plain.
    EXPECT_EQ(back.styles.size(), 4u);
    EXPECT_TRUE(styleAt(back, 1, 1).bold);
    EXPECT_FALSE(styleAt(back, 1, 2).bold);
    EXPECT_TRUE(styleAt(back, 2, 1).bold);
    EXPECT_TRUE(styleAt(back, 3, 1).italic);
    EXPECT_TRUE(styleAt(back, 4, 1).strike);
    EXPECT_FALSE(styleAt(back, 4, 1).italic);
}

// Each xf differs in its xfId, so no two are written alike and none fold; there are ten more than
// the style list may hold.
TEST(FoldedStyles, DistinctFormatsPastTheBoundReadAsTheDefault) {
    std::string xfs;
    const int count = static_cast<int>(kMaxCellStyles) + 10;
    for (int i = 0; i < count; ++i) xfs += "<xf numFmtId=\"0\" fontId=\"0\" xfId=\"" + std::to_string(i) + "\"/>";
    const std::string bytes =
        withStyles(stylesPart(xfs), "<row r=\"1\"><c r=\"A1\" s=\"7\"><v>1</v></c><c r=\"B1\" s=\"" +
                                        std::to_string(count - 1) + "\"><v>2</v></c></row>");
    Workbook wb = readXlsx(bytes, "book.xlsx");
    // The style list is filled exactly to its bound, and the ten extra formats add nothing.
    EXPECT_EQ(wb.styles.size(), kMaxCellStyles);
    // Index 7 is within the bound and keeps its id; B1's index, count - 1, is past the bound and
    // reads as the default 0.
    EXPECT_EQ(cellAt(wb, 1, 1).styleId, 7);
    EXPECT_EQ(cellAt(wb, 1, 2).styleId, 0);

    // An edit elsewhere keeps the formats the cells name.
    setCellInput(wb.mutSheet(0), 2, 1, "x", 7);
    markCellDirty(wb.mutSheet(0), 2, 1);
    const std::string sheetXml = test::zipEntries(save(wb)).at("xl/worksheets/sheet1.xml").data;
    EXPECT_NE(sheetXml.find("r=\"A2\" s=\"7\""), std::string::npos);
    // B1 was not edited, and it is still written with its source index even though it read as
    // style 0.
    EXPECT_NE(sheetXml.find("r=\"B1\" s=\"" + std::to_string(count - 1) + "\""), std::string::npos);
}

}  // namespace
}  // namespace qz
