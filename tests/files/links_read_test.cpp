// External links on the reading side.
#include <gtest/gtest.h>

#include "engine/formula/shared_formula.h"
#include "files/xlsx/links_read.h"
#include "files/xlsx/reader.h"
#include "tests/files/read_fixtures.h"

using namespace qz;
using namespace qz::test;

namespace {

// The single relationship is always rId1 and marked external; linkedRows adds this part only for a
// location that is present, so a nullopt location leaves its link with no relationships part at
// all.
std::string linkRels(const std::string& target) {
    return "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/externalLinkPath\" Target=\"" +
           target + "\" TargetMode=\"External\"/></Relationships>";
}

// A package whose workbook names external books through rId10, rId11, …
std::string linkedRows(const std::string& rows, const std::vector<std::optional<std::string>>& locations) {
    // Relationship ids are "rId1" followed by the position, so the first book is rId10 and the
    // second rId11, which keeps them apart from rId1, the sheet's own relationship.
    std::string refs = "<externalReferences>";
    std::string rels = "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/>";
    Entries extra;
    for (std::size_t i = 0; i < locations.size(); ++i) {
        std::string n = std::to_string(i + 1), id = "rId1" + std::to_string(i);
        refs += "<externalReference r:id=\"" + id + "\"/>";
        rels += "<Relationship Id=\"" + id + "\" Target=\"externalLinks/externalLink" + n + ".xml\"/>";
        extra.push_back({"xl/externalLinks/externalLink" + n + ".xml", "<externalLink/>"});
        // Without this part the reader has no path for the book and must name it from its number,
        // as BookNumbersBecomeFileNames expects for the third link.
        if (locations[i]) extra.push_back({"xl/externalLinks/_rels/externalLink" + n + ".xml.rels", linkRels(*locations[i])});
    }
    // Two more references close the list: one with no r:id and one naming rId99, which has no
    // relationship. The tests expect exactly one link per listed location, so neither may add a
    // link.
    refs += "<externalReference/><externalReference r:id=\"rId99\"/></externalReferences>";
    rels += "</Relationships>";
    extra.push_back({"xl/_rels/workbook.xml.rels", rels});
    return makePackage({{"Sheet1", sheetDataXml(rows)}}, extra, refs);
}

// The formula goes into A1 with a stored value of 1, so the cell keeps a value beside the formula
// the reader rewrites.
std::string linkedPackage(const std::string& formula, const std::vector<std::optional<std::string>>& locations) {
    return linkedRows("<row r=\"1\"><c r=\"A1\"><f>" + formula + "</f><v>1</v></c></row>", locations);
}

}  // namespace

TEST(ReadLinks, BookNumbersBecomeFileNames) {
    Workbook wb = readXlsx(linkedPackage("[1]Sheet1!A1+[2]Data!$B$2:$C$3+[3]X!A1", {"file:///C:/Data/Budget.xlsx", "Plan.xlsx", std::nullopt}),
                           "l.xlsx");
    ASSERT_TRUE(wb.externalLinks);
    const auto& links = *wb.externalLinks;
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0], (ExternalLink{1, "C:/Data/Budget.xlsx", "Budget.xlsx", "unknown", std::nullopt}));
    EXPECT_EQ(links[1], (ExternalLink{2, "Plan.xlsx", "Plan.xlsx", "unknown", std::nullopt}));
    // The third book has no location, so both its target and its name come from its number:
    // Book3.xlsx.
    EXPECT_EQ(links[2], (ExternalLink{3, "Book3.xlsx", "Book3.xlsx", "unknown", std::nullopt}));  // no relationships part
    EXPECT_EQ(wb.externalMode, "pending");
    EXPECT_TRUE(wb.externalBooks && wb.externalBooks->empty());
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->formulaText(),
              "'C:/Data/[Budget.xlsx]Sheet1'!A1+'[Plan.xlsx]Data'!$B$2:$C$3+'[Book3.xlsx]X'!A1");
}

// The formula names Other.xlsx twice with different case. Only one link is added, numbered 2 after
// the listed book, and both references take its first spelling.
TEST(ReadLinks, FormulasNamingUnlistedBooksCompleteTheList) {
    Workbook wb = readXlsx(linkedPackage("[1]S!A1+'[Other.xlsx]Data'!B2+'[other.XLSX]Data'!B3", {"Budget.xlsx"}), "l.xlsx");
    const auto& links = *wb.externalLinks;
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].displayName, "Other.xlsx");
    EXPECT_EQ(links[1].index, 2);
    EXPECT_EQ(wb.sheet(0).cells.find(1, 1)->formulaText(), "'[Budget.xlsx]S'!A1+'[Other.xlsx]Data'!B2+'[Other.xlsx]Data'!B3");
}

// Links match by index, by display name without regard to case, or by path once the file URL
// prefix and backslashes are set aside. A path that matches nothing is added with the next index,
// and its last part becomes the name.
TEST(FindOrAddLink, MatchesByIndexNameOrPath) {
    std::vector<ExternalLink> links = {{1, "C:/Data/Budget.xlsx", "Budget.xlsx", "unknown", std::nullopt}};
    EXPECT_EQ(findOrAddLink(links, ExternalRef{"", 1, std::nullopt}).index, 1);
    EXPECT_EQ(findOrAddLink(links, ExternalRef{"BUDGET.XLSX", std::nullopt, std::nullopt}).index, 1);
    EXPECT_EQ(findOrAddLink(links, ExternalRef{"", std::nullopt, "file:///C:\\Data\\budget.xlsx"}).index, 1);
    ExternalLink& added = findOrAddLink(links, ExternalRef{"", std::nullopt, "D:/x/New.xlsx"});
    EXPECT_EQ(added, (ExternalLink{2, "D:/x/New.xlsx", "New.xlsx", "unknown", std::nullopt}));
    // Index 7 matches nothing; the added link is named Book3.xlsx from its place in the list, not
    // from the 7 asked for.
    EXPECT_EQ(findOrAddLink(links, ExternalRef{"", 7, std::nullopt}).displayName, "Book3.xlsx");
    EXPECT_EQ(links.size(), 3u);
}

// A stored target keeps its backslashes in the prefix, a leading "=" stays, an unknown book number
// stays as written, and a bracketed name is matched without regard to case and takes the link's
// spelling.
TEST(LinkFormulaToPaths, PrefixRules) {
    std::vector<ExternalLink> links = {{1, "C:\\Data\\Budget.xlsx", "Budget.xlsx", "unknown", std::nullopt},
                                       {2, "Plan.xlsx", "Plan.xlsx", "unknown", std::nullopt}};
    struct Case {
        std::string in, out;
    } cases[] = {
        {"[1]Sheet1!$A$1", "'C:\\Data\\[Budget.xlsx]Sheet1'!$A$1"},
        {"=[2]Sheet1!A1*2", "='[Plan.xlsx]Sheet1'!A1*2"},
        {"SUM([9]S!A1:B2)", "SUM([9]S!A1:B2)"},
        {"'[budget.xlsx]My Sheet'!C3", "'C:\\Data\\[Budget.xlsx]My Sheet'!C3"},
        {"A1+Sheet2!B2", "A1+Sheet2!B2"},
    };
    for (const auto& c : cases) EXPECT_EQ(linkFormulaToPaths(c.in, links), c.out) << c.in;
}

// Formulas are grouped for sharing as they are read; naming books by their
// files changes texts after that, and the sharer then groups the sheet by
// the texts its cells hold, as if they had been read so.
TEST(ReadLinks, RewrittenFormulasAreSharedByTheirNewTexts) {
    // Odd rows use the book number and even rows the file name. Only after reading and rewriting
    // do all four texts read alike.
    std::string rows;
    for (int r = 1; r <= 4; ++r) {
        const std::string n = std::to_string(r);
        const std::string f = r % 2 ? "[1]Data!B" + n + "*2" : "'[Plan.xlsx]Data'!B" + n + "*2";
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><f>" + f + "</f></c><c r=\"C" + n + "\"><f>A" + n + "+1</f></c></row>";
    }
    Workbook wb = readXlsx(linkedRows(rows, {"Plan.xlsx"}), "l.xlsx");
    Sheet& sh = wb.mutSheet(0);
    // The read-time grouping saw the texts before the rewrite; sharing again here groups by the
    // rewritten texts.
    shareFormulas(sh);
    const CellStore& cells = sh.cells;
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(cells.find(r, 1)->formulaText(), "'[Plan.xlsx]Data'!B" + std::to_string(r) + "*2");
        // All four A cells end up with one formula object, even though rows 1 and 2 read
        // differently in the file.
        EXPECT_EQ(cells.find(r, 1)->formula.get(), cells.find(1, 1)->formula.get()) << r;  // one shared formula
        EXPECT_EQ(cells.find(r, 3)->formula.get(), cells.find(1, 3)->formula.get()) << r;
    }
    EXPECT_TRUE(cells.find(1, 1)->formula.get()->isShared());
}
