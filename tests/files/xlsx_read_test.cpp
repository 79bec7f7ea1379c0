// Package and worksheet reading: part lookup, relationships, cell values,
// formulas, views, sizes, merges, failures and the sheet extras.
#include <gtest/gtest.h>

#include "engine/format/numfmt.h"
#include "engine/model/address.h"
#include "files/xlsx/package.h"
#include "files/xlsx/plain_scan.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xmlread.h"
#include "tests/files/read_fixtures.h"
#include "tests/support/corpus.h"

using namespace qz;
using namespace qz::test;

namespace {

const Cell* cellAt(const Workbook& wb, const std::string& ref, std::size_t sheet = 0) {
    // parseA1 turns the reference into row and column; find gives null when no cell is stored
    // there.
    A1Ref a = parseA1(ref);
    return wb.sheet(sheet).cells.find(a.row, a.col);
}

std::string valueOf(const Workbook& wb, const std::string& ref) {
    const Cell* c = cellAt(wb, ref);
    // "missing" instead of a null dereference, so an absent cell shows as an ordinary mismatch.
    return c ? describe(c->value) : "missing";
}

std::string formulaOf(const Workbook& wb, const std::string& ref) {
    const Cell* c = cellAt(wb, ref);
    return c ? c->formulaText() : "missing";
}

}  // namespace

// normalizePartPath drops a leading slash and ./, turns backslashes into slashes and folds . and
// ..; resolveWorkbookTarget reads relative targets from xl/ and absolute ones from the package
// root.
TEST(PartPaths, NormaliseAndResolve) {
    struct Case {
        std::string in, normalised, workbookTarget;
    } cases[] = {
        {"xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"/xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"worksheets/sheet2.xml", "worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"./worksheets/sheet2.xml", "worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"worksheets\\..\\worksheets\\.\\sheet2.xml", "worksheets/sheet2.xml", "xl/worksheets/sheet2.xml"},
        {"a//b/../../../c", "c", "c"},
    };
    for (const auto& c : cases) {
        // In "a//b/../../../c" the empty segment is skipped and each .. removes one segment, the
        // third having nothing left, so "c" remains; from xl/ the three .. remove b, a and xl, so
        // the workbook target is also "c".
        EXPECT_EQ(normalizePartPath(c.in), c.normalised) << c.in;
        EXPECT_EQ(resolveWorkbookTarget(c.in), c.workbookTarget) << c.in;
    }
    // A relative target starts from the source part's folder, xl/worksheets, so ../ climbs to xl;
    // an absolute target ignores the source.
    EXPECT_EQ(resolveRelativeTarget("xl/worksheets/sheet1.xml", "../drawings/drawing1.xml"), "xl/drawings/drawing1.xml");
    EXPECT_EQ(resolveRelativeTarget("xl/worksheets/sheet1.xml", "/xl/drawings/drawing2.xml"), "xl/drawings/drawing2.xml");
    // The relationships part sits in a _rels folder beside its source and takes the source's name
    // with .rels added.
    EXPECT_EQ(relationshipsPathFor("xl/worksheets/sheet1.xml"), "xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_EQ(relationshipsPathFor("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
}

TEST(PartPaths, RelationshipsSkipIncompleteEntriesAndFixBackslashes) {
    auto rels = readRelationships(
        "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets\\sheet1.xml\"/>"
        "<Relationship Id=\"rId2\"/><Relationship Target=\"x.xml\"/>"
        "<group><pkg:Relationship Id=\"rId3\" Target=\"deep.xml\"/></group></Relationships>");
    // rId2 lacks a Target and the next entry an Id, so both are skipped; the prefixed entry nested
    // in another element still counts.
    ASSERT_EQ(rels.size(), 2u);
    EXPECT_EQ(rels["rId1"], "worksheets/sheet1.xml");
    EXPECT_EQ(rels["rId3"], "deep.xml");
    // Text that is not XML gives an empty map rather than an exception.
    EXPECT_TRUE(readRelationships("<not xml").empty());
}

TEST(XmlRules, AttributesFallBackToPrefixedNames) {
    std::string buf = "<a r:id=\"x\" id=\"y\"><b ns:id=\"z\"/><c><d>  deep  <e>text</e> </d></c></a>";
    pugi::xml_document doc;
    ASSERT_TRUE(xml::parseInPlace(doc, buf));
    pugi::xml_node a = doc.first_child();
    EXPECT_EQ(xml::attrOr(a, "id"), "y");  // the exact name wins
    // b has only a prefixed id, so that one is used.
    EXPECT_EQ(xml::attrOr(xml::child(a, "b"), "id"), "z");
    EXPECT_FALSE(xml::child(a, "d"));  // direct children only
    EXPECT_TRUE(xml::descendant(a, "d"));
    // The text of every node below is joined and only the ends are trimmed: "  deep  " and "text"
    // give "deep  text".
    EXPECT_EQ(xml::text(xml::descendant(a, "d")), "deep  text");
}

TEST(ReadPackage, SheetsFoundByRelationshipOrPosition) {
    std::string ws = sheetDataXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>");
    std::string ws2 = sheetDataXml("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>");
    // Both worksheet parts exist and a sheet with no usable relationship falls back to
    // sheet(position + 1).xml, so each case must read sheet2.xml for B.
    auto pkgWith = [&](const std::string& sheetsXml, const std::string& rels) {
        return makeZip({{"xl/workbook.xml", std::string("<workbook xmlns:r=\"") + kRelNs + "\"><sheets>" + sheetsXml + "</sheets></workbook>"},
                        {"xl/_rels/workbook.xml.rels", "<Relationships>" + rels + "</Relationships>"},
                        {"xl/worksheets/sheet1.xml", ws},
                        {"xl/worksheets/sheet2.xml", ws2}});
    };
    struct Case {
        std::string name, sheets, rels;
    } cases[] = {
        {"no r:id uses position", "<sheet name=\"A\"/><sheet name=\"B\"/>", ""},
        {"absolute target", "<sheet name=\"A\" r:id=\"r1\"/><sheet name=\"B\" r:id=\"r2\"/>",
         "<Relationship Id=\"r1\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"r2\" Target=\"/xl/worksheets/sheet2.xml\"/>"},
        {"relative target", "<sheet name=\"A\" r:id=\"r1\"/><sheet name=\"B\" r:id=\"r2\"/>",
         "<Relationship Id=\"r1\" Target=\"/xl/worksheets/sheet1.xml\"/><Relationship Id=\"r2\" Target=\"worksheets/sheet2.xml\"/>"},
        {"unknown id falls back", "<sheet name=\"A\" r:id=\"zz\"/><sheet name=\"B\" r:id=\"yy\"/>", ""},
    };
    for (const auto& c : cases) {
        Workbook wb = readXlsx(pkgWith(c.sheets, c.rels), "x.xlsx");
        ASSERT_EQ(wb.sheetCount(), 2u) << c.name;
        EXPECT_EQ(wb.sheet(1).name, "B") << c.name;
        // B's A1 holds 2, which shows the second part was read for it rather than the first.
        EXPECT_EQ(describe(wb.sheet(1).cells.find(1, 1)->value), "number:2") << c.name;
    }
}

TEST(ReadPackage, MissingSheetPartIsSkippedButKeepsItsPosition) {
    // The first sheet's r:id has no relationships part, so its position points to sheet1.xml,
    // which is missing, and it is skipped; the nameless second sheet is named from its position as
    // Sheet2, and each loaded sheet keeps its original index.
    std::string wbXml = std::string("<workbook xmlns:r=\"") + kRelNs +
                        "\"><bookViews><workbookView activeTab=\"7\"/></bookViews><sheets><sheet name=\"Gone\" r:id=\"r9\"/><sheet/>"
                        "<sheet name=\"Gone\"/></sheets></workbook>";
    std::string bytes = makeZip({{"xl/workbook.xml", wbXml},
                                 {"xl/worksheets/sheet2.xml", sheetDataXml("")},
                                 {"xl/worksheets/sheet3.xml", sheetDataXml("")}});
    Workbook wb = readXlsx(bytes, "x.xlsx");
    ASSERT_EQ(wb.sheetCount(), 2u);
    EXPECT_EQ(wb.sheet(0).name, "Sheet2");
    EXPECT_EQ(wb.sheet(0).index, 1);
    EXPECT_EQ(wb.sheet(1).name, "Gone");
    EXPECT_EQ(wb.sheet(1).index, 2);
    // activeTab 7 is past the two loaded sheets, so it becomes the last index, 1.
    EXPECT_EQ(wb.activeIndex, 1);  // clamped
    EXPECT_EQ(wb.name, "x.xlsx");
    EXPECT_EQ(wb.filenameForCell("Gone"), "/[workbook.xlsm]Gone");
    // The package's bytes are kept exactly as read.
    EXPECT_EQ(*wb.sourceBytes, bytes);
    EXPECT_EQ(wb.externalMode, "live");
    ASSERT_TRUE(wb.externalLinks);
    EXPECT_TRUE(wb.externalLinks->empty());
}

TEST(ReadPackage, DuplicateSheetNamesBothLoad) {
    Workbook wb = readXlsx(makePackage({{"Same", sheetDataXml("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>")},
                                         {"Same", sheetDataXml("<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>")}}),
                           "d.xlsx");
    ASSERT_EQ(wb.sheetCount(), 2u);
    EXPECT_EQ(wb.sheet(0).name, "Same");
    EXPECT_EQ(wb.sheet(1).name, "Same");
}

TEST(ReadPackage, Failures) {
    // The input starts with "PK", like a zip, yet is no archive.
    EXPECT_EQ(openFailure("PK this is not a zip at all"), "Not a zip archive");
    // A password-protected workbook is an OLE compound file, not a zip.
    const std::string compound("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Eight signature bytes and 504 zeros make 512 bytes ahead of the EncryptionInfo text.
    EXPECT_EQ(openFailure(compound + std::string(504, '\0') + "EncryptionInfo"), kEncryptedMessage);
    EXPECT_NE(openFailure(compound.substr(0, 7)), kEncryptedMessage);  // a cut signature is no compound file
    EXPECT_EQ(openFailure(""), "This file does not look like an Excel workbook.");  // an empty archive to the zip reader
    EXPECT_EQ(openFailure(makeZip({{"xl/styles.xml", "<styleSheet/>"}})), "This file does not look like an Excel workbook.");
    // A workbook without sheets and one whose only sheet has no part give different messages.
    EXPECT_EQ(openFailure(makeZip({{"xl/workbook.xml", "<workbook/>"}})), kNoSheetsMessage);
    EXPECT_EQ(openFailure(makeZip({{"xl/workbook.xml", "<workbook><sheets><sheet name=\"A\"/></sheets></workbook>"}})),
              kNoWorksheetsMessage);
    // A cell with a broken address costs that cell, not the file (see BrokenAddresses).
    EXPECT_EQ(openFailure(oneSheet("<row r=\"1\"><c r=\"1A\"><v>1</v></c></row>")), "opened");
    // A part that is not well-formed reads as a part without the expected elements.
    Workbook broken = readXlsx(makePackage({{"S", "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><oops"}}),
                               "b.xlsx");
    // The sheet is still listed although its part breaks off mid-element.
    ASSERT_EQ(broken.sheetCount(), 1u);
}

TEST(ReadCells, ValuesByType) {
    // Five strings, indices 0 to 4.
    std::string sst = sharedStringsXml({"zero", "one", " padded ", "three", "four"});
    struct Case {
        std::string cell, expected;
    } cases[] = {
        {"<c r=\"A1\" t=\"s\"><v>7</v></c>", "null"},
        {"<c r=\"A1\" t=\"s\"><v>x</v></c>", "null"},
        {"<c r=\"A1\" t=\"s\"><v> 1 </v></c>", "text:\"one\""},
        {"<c r=\"A1\" t=\"s\"><v>2</v></c>", "text:\" padded \""},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c>", "text:\"x\""},
        {"<c r=\"A1\" t=\"n\"><is><t>inline wins</t></is><v>5</v></c>", "text:\"inline wins\""},
        {"<c r=\"A1\" t=\"b\"><v>TRUE</v></c>", "boolean:TRUE"},
        {"<c r=\"A1\" t=\"e\"><v>#N/A</v></c>", "error:#N/A"},
        {"<c r=\"A1\"><v>1e3</v></c>", "number:1000"},
        {"<c r=\"A1\"><v> -2.5 </v></c>", "number:-2.5"},
        {"<c r=\"A1\" t=\"d\"><v>2024-01-31</v></c>", "number:45322"},
        {"<c r=\"A1\" t=\"str\"><v>  trimmed  </v></c>", "text:\"trimmed\""},
        {"<c r=\"A1\" s=\"3\"/>", "null"},
        {"<c r=\"A1\"><v></v></c>", "null"},
    };
    // Index 7 is past the five strings and "x" is no number, so both give an empty cell; " 1 " is
    // trimmed to index 1, while the string " padded " keeps its spaces. Inline text wins over v
    // even with t="n", t="str" text is trimmed, and a style-only cell or an empty v reads as null.
    for (const auto& c : cases) {
        Workbook wb = readXlsx(oneSheet("<row r=\"1\">" + c.cell + "</row>", {{"xl/sharedStrings.xml", sst}}), "v.xlsx");
        const Cell* cell = wb.sheet(0).cells.find(1, 1);
        ASSERT_TRUE(cell) << c.cell;
        EXPECT_EQ(describe(cell->value), c.expected) << c.cell;
        // Each read cell also carries a cached value identical to its value.
        ASSERT_TRUE(cell->cached) << c.cell;
        EXPECT_TRUE(cell->cached->identical(cell->value)) << c.cell;
    }
}

TEST(ReadCells, StyleReplacementAndCellsWithoutReference) {
    Workbook wb = readXlsx(oneSheet("<row r=\"2\"><c r=\"B2\" s=\"1\"><v>1</v></c><c r=\"B2\"><v>9</v></c></row>"
                                    "<row><c><v>10</v></c><c/><c><v>12</v></c></row>"
                                    "<row r=\"7\"><c r=\"D7\"><v>4</v></c><c><v>5</v></c></row>"),
                           "r.xlsx");
    const Sheet& sh = wb.sheet(0);
    // The second B2 replaces the first whole, so the first one's style 1 goes back to 0.
    EXPECT_EQ(describe(sh.cells.find(2, 2)->value), "number:9");  // later replaces earlier
    EXPECT_EQ(sh.cells.find(2, 2)->styleId, 0);
    // Cells without r follow the previous cell; a row without r the previous row.
    EXPECT_EQ(describe(sh.cells.find(3, 1)->value), "number:10");
    EXPECT_EQ(describe(sh.cells.find(3, 3)->value), "number:12");
    EXPECT_EQ(describe(sh.cells.find(7, 5)->value), "number:5");
}

// A row record that says nothing beyond the sheet's defaults is not kept
// (rows that only hold cells would cost a record each); the last record of a
// row written twice still wins.
TEST(ReadSheet, RowsWithoutFormatKeepNoRecord) {
    // Row 1 holds only cells and row 2's values equal the defaults, so neither keeps a record; row
    // 6 is kept because s is present even at 0; row 7's bare second record replaces the first and
    // is dropped, while row 8's second record adds a height of 9.
    Workbook wb = readXlsx(oneSheet("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                                    "<row r=\"2\" ht=\"15\" hidden=\"0\"/>"
                                    "<row r=\"3\" ht=\"20\"/>"
                                    "<row r=\"4\" customHeight=\"1\"/>"
                                    "<row r=\"5\" hidden=\"1\"/>"
                                    "<row r=\"6\" s=\"0\" customFormat=\"1\"/>"
                                    "<row r=\"7\" ht=\"30\" customHeight=\"1\"/><row r=\"7\"/>"
                                    "<row r=\"8\"/><row r=\"8\" ht=\"9\"/>"),
                           "r.xlsx");
    const auto& rows = *wb.sheet(0).rows;
    std::vector<int> kept;
    // `rows` iterates in row order, so `kept` comes out sorted.
    for (const auto& [r, f] : rows) kept.push_back(r);
    EXPECT_EQ(kept, (std::vector<int>{3, 4, 5, 6, 8}));
    EXPECT_DOUBLE_EQ(rows.at(3).height, 20);
    EXPECT_TRUE(rows.at(4).customHeight);
    EXPECT_TRUE(rows.at(5).hidden);
    EXPECT_TRUE(rows.at(6).styleId.has_value());
    EXPECT_DOUBLE_EQ(rows.at(8).height, 9);
}

TEST(ReadCells, CorpusOddities) {
    std::string dir = test::corpusDir() + "/calamine/";
    // Reads a corpus file whole, or gives nullopt when it is absent.
    auto bytesOf = [&](const std::string& name) -> std::optional<std::string> {
        FILE* f = std::fopen((dir + name).c_str(), "rb");
        if (!f) return std::nullopt;
        std::string bytes;
        char buf[65536];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
        return bytes;
    };
    auto open = [&](const std::string& name) -> std::optional<Workbook> {
        auto bytes = bytesOf(name);
        if (!bytes) return std::nullopt;
        return readXlsx(*bytes, name);
    };
    auto rph = open("rph.xlsx");
    // Without the corpus the test fails with a note rather than running on absent workbooks.
    if (!rph) FAIL() << test::corpusMissing();
    // Saved with a password by another program: an encrypted package inside an OLE compound file.
    EXPECT_EQ(openFailure(bytesOf("pass_protected.xlsx").value_or("")), kEncryptedMessage);
    // The expected text is written as raw UTF-8 bytes.
    EXPECT_EQ(describe(rph->sheet(0).cells.find(1, 1)->value), "text:\"\xE8\xAA\xB2\xE3\x81\x8D\xE3\x81\x8F\xE3\x80\x80\xE6\xAF\x9B\xE3\x81\x93\"");
    auto strict = open("strict_iso_paths.xlsx");  // purl.oclc.org namespaces and relationship types
    EXPECT_EQ(describe(strict->sheet(0).cells.find(1, 2)->value), "text:\"Thickness\"");
    auto prefixed = open("nonstandard-xml-ns-prefix.xlsx");
    EXPECT_EQ(describe(prefixed->sheet(0).cells.find(3, 2)->value), "number:4");
    auto empty = open("empty_shared_string.xlsx");
    EXPECT_EQ(describe(empty->sheet(0).cells.find(2, 1)->value), "text:\"\"");
    auto reversed = open("shared_formula_reversed.xlsx");
    EXPECT_EQ(reversed->sheet(0).cells.find(3, 2)->formulaText(), "A3");
    auto crc = open("issue252.xlsx");  // a wrong CRC field on one part
    EXPECT_EQ(crc->sheetCount(), 1u);
    auto from1904 = open("date_1904.xlsx");  // serial days counted from 1904-01-01
    ASSERT_TRUE(from1904 && from1904->date1904);
    const Cell* day = from1904->sheet(0).cells.find(1, 1);
    ASSERT_TRUE(day);
    // The cell's styleId indexes the workbook's styles; that number format is applied with the
    // workbook's 1904 flag.
    const std::string& code = from1904->styles[static_cast<std::size_t>(day->styleId)].numFmt;
    EXPECT_EQ(formatValue(day->value, code, from1904->date1904), "2021-01-01");
}

TEST(ReadCells, CorpusFileWithoutCellReferencesKeepsItsData) {
    std::string path = test::corpusDir() + "/calamine/issue_261.xlsx";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) FAIL() << test::corpusMissing();
    std::string bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    Workbook wb = readXlsx(bytes, "issue_261.xlsx");
    std::size_t texts = 0;
    // More than ten text cells show the data survived although the file's cells carry no
    // references.
    for (const Cell& c : wb.sheet(0).cells) texts += c.value.isText();
    EXPECT_GT(texts, 10u);
}

// A shared formula's text sits on the anchor cell; each member with the same si gets it moved by
// the member's offset from the anchor.
TEST(ReadFormulas, SharedGroupsMoveToEachMember) {
    Workbook wb = readXlsx(
        oneSheet("<row r=\"2\"><c r=\"B2\"><f t=\"shared\" ref=\"B2:B5\" si=\"0\">A2*2</f><v>2</v></c>"
                 "<c r=\"C2\"><f t=\"shared\" si=\"1\">$A$2*2</f></c><c r=\"D2\"><f t=\"shared\" si=\"2\">Sheet2!A2</f></c>"
                 "<c r=\"E2\"><f t=\"shared\" si=\"3\">A1-1</f></c></row>"
                 "<row r=\"1\"><c r=\"E1\"><f t=\"shared\" si=\"3\"/></c><c r=\"F1\"><f t=\"shared\" si=\"9\"/><v>3</v></c>"
                 "<c r=\"G1\"><f t=\"shared\" si=\"4\"/></c></row>"
                 "<row r=\"5\"><c r=\"B5\"><f t=\"shared\" si=\"0\"/></c><c r=\"C5\"><f t=\"shared\" si=\"1\"/></c>"
                 "<c r=\"D5\"><f t=\"shared\" si=\"2\"/></c></row>"
                 "<row r=\"9\"><c r=\"G9\"><f t=\"shared\" si=\"4\"> =G8+1</f></c>"
                 "<c r=\"H9\"><f t=\"array\" ref=\"H9:H10\">=SUM(A1:A2)</f><v>1</v></c><c r=\"H10\"><v>1</v></c></row>"),
        "s.xlsx");
    struct Case {
        std::string ref, formula;
    } cases[] = {
        {"B2", "A2*2"}, {"B5", "A5*2"},           {"C5", "$A$2*2"}, {"D5", "Sheet2!A5"},   {"E1", "#REF!-1"},
        {"F1", ""},     {"G1", "#REF!+1"},           {"G9", "G8+1"},   {"H9", "SUM(A1:A2)"}, {"H10", ""},
    };
    // B5 is three rows under B2, so A2 becomes A5, $A$2 stays and the sheet-qualified A2 moves
    // too. E1 and G1 lie one and eight rows above E2 and G9, so A1 and G8 would move to row 0 and
    // become #REF!; G1 also shows a member read before its anchor still gets the text. F1's si 9
    // has no anchor. G9 loses its leading space and =. H10 lies in H9's array range and has no
    // formula of its own.
    for (const auto& c : cases) EXPECT_EQ(formulaOf(wb, c.ref), c.formula) << c.ref;
    // F1 gets no formula but keeps its stored value 3.
    EXPECT_EQ(valueOf(wb, "F1"), "number:3");  // the stored value stays
}

TEST(SharedStrings, TextOfRunsPhoneticsAndWhitespace) {
    // All runs' text is joined; rPh phonetic text is left out; text directly in si counts, yet the
    // white space indenting a t does not; an empty si or t gives "".
    auto items = readSharedStrings(std::string("<sst xmlns=\"") + kMainNs +
                                   "\"><si><r><t>ab</t></r><r><rPr><b/></rPr><t>cd</t></r></si>"
                                   "<si><t xml:space=\"preserve\"> </t></si>"
                                   "<si><t>base</t><rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh><r><t>+run</t></r></si>"
                                   "<si>direct<t>+t</t></si>"
                                   "<si>\n  <t>indented</t>\n</si>"
                                   "<si/><si><t/></si></sst>");
    std::vector<std::string> expected = {"abcd", " ", "base+run", "direct+t", "indented", "", ""};
    ASSERT_EQ(items.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(*items[i], expected[i]) << i;
}

// Parts of plain items are scanned without a tree; anything else is parsed
// as one. Either way the texts are what the tree rule gives (sharedStringText
// over each item); `scanned` pins which way each case goes.
TEST(SharedStrings, ScannedPartsReadAsTheTreeReadsThem) {
    const std::string ns = std::string(" xmlns=\"") + kMainNs + "\"";
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    struct Case {
        const char* name;
        std::string text;
        bool scanned;
    } cases[] = {
        {"plain items", decl + "<sst" + ns + " count=\"3\"><si><t>a</t></si><si><t xml:space=\"preserve\"> b </t></si><si><t>c</t></si></sst>", true},
        {"references, escapes, line ends and other scripts",
         "<sst" + ns + "><si><t>&lt;&amp;&#233;&#x1F600;</t></si><si><t>x_x000D_y</t></si><si><t>1\r\n2\r3</t></si><si><t>\xE6\x97\xA5\xE6\x9C\xAC</t></si></sst>",
         true},
        {"empty items and white space beside t", "<sst" + ns + "><si/><si><t/></si><si></si><si>\n <t>i</t>\n</si></sst>", true},
        {"prefixed and beta names", "<x:sst xmlns:x=\"" + std::string(kMainNs) + "\"><x:si><x:t>p</x:t></x:si><x:sstItem><x:t>q</x:t></x:sstItem></x:sst>", true},
        {"no items", "<sst" + ns + "/>", true},
        {"bytes that are not UTF-8", "<sst" + ns + "><si><t>a\xFF" "b</t></si></sst>", true},
        {"rich runs", "<sst" + ns + "><si><t>a</t></si><si><r><t>b</t></r><r><t>c</t></r></si></sst>", false},
        {"phonetic runs", "<sst" + ns + "><si><t>base</t><rPh sb=\"0\" eb=\"1\"><t>ph</t></rPh></si></sst>", false},
        {"text directly in an item", "<sst" + ns + "><si>direct<t>+t</t></si></sst>", false},
        {"white space alone in an item", "<sst" + ns + "><si> </si></sst>", false},
        {"comment", "<sst" + ns + "><!-- c --><si><t>a</t></si></sst>", false},
        {"cdata", "<sst" + ns + "><si><t><![CDATA[<b>]]></t></si></sst>", false},
        {"other root", "<strings" + ns + "><si><t>a</t></si></strings>", false},
        {"other element", "<sst" + ns + "><si><t>a</t></si><extLst><ext/></extLst></sst>", false},
        {"not well-formed", "<sst" + ns + "><si><t>a</t></si><si><t>b</si></sst>", false},
    };
    // Expected texts come from a full tree parse, running sharedStringText over each si or sstItem
    // child of the root.
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        {
            // Parsing in place may alter the buffer, so a copy is parsed and c.text stays as given
            // for the scanner and reader.
            std::string buffer = c.text;
            pugi::xml_document doc;
            xml::parseInPlace(doc, buffer);
            for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling())
                if (xml::isElement(n, "si") || xml::isElement(n, "sstItem")) expected.push_back(sharedStringText(n));
        }
        std::vector<TextPtr> scanned;
        // The return value says whether the scanner took the part; readSharedStrings must match
        // the tree in either case.
        EXPECT_EQ(scanSharedStrings(c.text, scanned), c.scanned) << c.name;
        const auto items = readSharedStrings(c.text);
        std::vector<std::string> got;
        for (const auto& t : items) got.push_back(*t);
        EXPECT_EQ(got, expected) << c.name;
    }
}

TEST(ReadSheet, ViewSizesAndDefaults) {
    std::string ws = worksheetXml(
        "<sheetViews><sheetView showGridLines=\"false\" zoomScale=\"150\"><pane xSplit=\"2\" ySplit=\"1\" state=\"split\"/>"
        "</sheetView></sheetViews><sheetFormatPr defaultRowHeight=\"\"/>"
        "<cols><col min=\"2\" max=\"4\" width=\"20.5\" hidden=\"true\" style=\"3\"/><col/></cols>"
        "<sheetData><row r=\"1\" ht=\"30\" customHeight=\"1\" hidden=\"1\" s=\"2\"/><row r=\"4\"/></sheetData>");
    Workbook wb = readXlsx(makePackage({{"S", ws}}), "v.xlsx");
    const Sheet& sh = wb.sheet(0);
    // "false" is not "0", so the grid stays on.
    EXPECT_TRUE(sh.showGridLines);  // only "0" turns them off
    EXPECT_EQ(sh.zoom, 150);
    // xSplit 2 and ySplit 1 give a freeze at row 1 and column 2 even though the pane's state is
    // "split".
    EXPECT_EQ(sh.freezeRow, 1);
    EXPECT_EQ(sh.freezeCol, 2);
    // No column width is given and the empty defaultRowHeight is not a number, so 8.43 and 15
    // apply.
    EXPECT_DOUBLE_EQ(sh.defaultColWidth, 8.43);
    EXPECT_DOUBLE_EQ(sh.defaultRowHeight, 15);
    ASSERT_EQ(sh.columns->size(), 2u);
    EXPECT_EQ(sh.columns->at(0), (ColumnFormat{2, 4, 20.5, true, 3}));
    // A col without attributes covers column 1 only, with the default width, not hidden and no
    // style.
    EXPECT_EQ(sh.columns->at(1), (ColumnFormat{1, 1, 8.43, false, std::nullopt}));
    ASSERT_EQ(sh.rows->size(), 1u);  // row 4 says nothing beyond the defaults
    // Row 4 has no attributes, so only row 1 keeps a record.
    EXPECT_EQ(sh.rows->at(1), (RowFormat{1, 30, true, 2, true}));

    // This sheetView sits outside sheetViews and is still read; freeze and zoom fall back to 0 and
    // 100.
    Workbook off = readXlsx(makePackage({{"S", worksheetXml("<sheetView showGridLines=\"0\"/><sheetData/>")}}), "o.xlsx");
    EXPECT_FALSE(off.sheet(0).showGridLines);
    EXPECT_EQ(off.sheet(0).freezeRow, 0);
    EXPECT_EQ(off.sheet(0).zoom, 100);
}

TEST(ReadSheet, MergesKeepCornersAsWritten) {
    std::string ws = worksheetXml("<sheetData/><mergeCells><mergeCell ref=\"C3:A1\"/><mergeCell ref=\"bad\"/>"
                                  "<mergeCell ref=\"E5:zz\"/></mergeCells>");
    Workbook wb = readXlsx(makePackage({{"S", ws}}), "m.xlsx");
    const Sheet& sh = wb.sheet(0);
    ASSERT_EQ(sh.merges->size(), 2u);
    // "C3:A1" keeps C3 first, "bad" is dropped, and "E5:zz" keeps only its valid first half, as
    // the single cell E5.
    EXPECT_EQ(sh.merges->at(0), (CellRange{3, 3, 1, 1}));
    EXPECT_EQ(sh.merges->at(1), (CellRange{5, 5, 5, 5}));
    // Every cell of the 3×3 block maps to C3, the corner written first, not the normalised A1.
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) {
            auto tl = sh.mergeTopLeft(r, c);
            ASSERT_TRUE(tl);
            EXPECT_EQ(*tl, (CellAddress{3, 3}));
        }
    // (4,4) lies outside the block.
    EXPECT_FALSE(sh.mergeTopLeft(4, 4));
}

TEST(ReadSheet, HugeMergeStaysListedWithoutExhaustingMemory) {
    // The whole-sheet merge and the small one inside it both stay listed, and B2, inside both,
    // still finds a merge.
    std::string ws = worksheetXml("<sheetData/><mergeCells><mergeCell ref=\"A1:XFD1048576\"/><mergeCell ref=\"A1:B2\"/></mergeCells>");
    Workbook wb = readXlsx(makePackage({{"S", ws}}), "m.xlsx");
    EXPECT_EQ(wb.sheet(0).merges->size(), 2u);
    EXPECT_TRUE(wb.sheet(0).mergeTopLeft(2, 2));
}

TEST(ReadSheet, ExtentAppliedAfterReading) {
    // An empty sheet gets a view of 20 rows and 8 columns.
    Workbook empty = readXlsx(oneSheet(""), "e.xlsx");
    EXPECT_EQ(empty.sheet(0).viewMaxRow, 20);
    EXPECT_EQ(empty.sheet(0).viewMaxCol, 8);
    // BH is column 2 × 26 + 8 = 60 on row 500; the bounds checked only show the view grew well
    // past the empty-sheet size.
    Workbook far = readXlsx(oneSheet("<row r=\"500\"><c r=\"BH500\"><v>1</v></c></row>"), "f.xlsx");
    EXPECT_GE(far.sheet(0).viewMaxRow, 120);
    EXPECT_GE(far.sheet(0).viewMaxCol, 40);
}

TEST(ReadSheet, OddNamespacePrefixes) {
    // Elements and even the r attribute carry the prefix x bound to the main namespace, while B1's
    // r has no prefix.
    std::string ws = "<x:worksheet xmlns:x=\"" + std::string(kMainNs) +
                     "\"><x:sheetData><x:row x:r=\"1\"><x:c x:r=\"A1\" x:t=\"s\"><x:v>0</x:v></x:c>"
                     "<x:c r=\"B1\"><x:f>A1&amp;\"!\"</x:f><x:v>hi!</x:v></x:c></x:row></x:sheetData></x:worksheet>";
    // The workbook uses prefix ns0, and the sheet's relationship id sits under a prefix other than
    // r, declared on the sheet element itself.
    std::string wbXml = "<ns0:workbook xmlns:ns0=\"" + std::string(kMainNs) +
                        "\"><ns0:sheets><ns0:sheet name=\"P\" xmlns:ns=\"" + kRelNs + "\" ns:id=\"rId7\"/></ns0:sheets></ns0:workbook>";
    // The relative target sheets/p.xml resolves to xl/sheets/p.xml, outside xl/worksheets.
    std::string bytes = makeZip({{"xl/workbook.xml", wbXml},
                                 {"xl/_rels/workbook.xml.rels", "<Relationships><Relationship Id=\"rId7\" Target=\"sheets/p.xml\"/></Relationships>"},
                                 {"xl/sheets/p.xml", ws},
                                 {"xl/sharedStrings.xml", "<s:sst xmlns:s=\"" + std::string(kMainNs) + "\"><s:si><s:t>hi</s:t></s:si></s:sst>"}});
    Workbook wb = readXlsx(bytes, "p.xlsx");
    ASSERT_EQ(wb.sheetCount(), 1u);
    EXPECT_EQ(wb.sheet(0).name, "P");
    EXPECT_EQ(valueOf(wb, "A1"), "text:\"hi\"");
    // &amp; in the formula reads back as &.
    EXPECT_EQ(formulaOf(wb, "B1"), "A1&\"!\"");
}

TEST(ReadSheet, TabColourAutoFilterAndPageSetup) {
    std::string ws = worksheetXml(
        "<sheetPr><tabColor rgb=\"FF00B050\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr><sheetData/>"
        "<autoFilter ref=\"A1:D20\"/><printOptions gridLines=\"1\"/>"
        "<pageMargins left=\"0.25\" right=\"0.3\" top=\"0.75\" bottom=\"1\" header=\"0.3\" footer=\"0.3\"/>"
        "<pageSetup paperSize=\"9\" orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/>"
        "<headerFooter><oddHeader>&amp;CTitle</oddHeader><oddFooter>Page &amp;P</oddFooter></headerFooter>");
    Workbook wb = readXlsx(makePackage({{"S", ws}, {"Plain", sheetDataXml("")}}), "p.xlsx");
    const Sheet& sh = wb.sheet(0);
    // The eight-digit colour loses its first two digits and gains a #.
    EXPECT_EQ(sh.tabColor, "#00B050");
    // A1:D20 gives rows 1 to 20 and columns 1 to 4, stored row, column, row, column.
    EXPECT_EQ(sh.autoFilter, (CellRange{1, 1, 20, 4}));
    ASSERT_TRUE(sh.pageSetup);
    PageSetup expected;
    // paperSize 9 reads as A4.
    expected.size = PaperSize::A4;
    expected.orientation = PageOrientation::Landscape;
    // The four margins are top, bottom, left and right from the XML: 0.75, 1, 0.25 and 0.3.
    expected.margins = {0.75, 1, 0.25, 0.3};
    // fitToPage with fitToWidth 1 and fitToHeight 0 fits the sheet to the page width.
    expected.fit = PrintFit::Width;
    expected.printGridlines = true;
    // The escaped & in header and footer reads back as a single &.
    expected.header = "&CTitle";
    expected.footer = "Page &P";
    EXPECT_EQ(*sh.pageSetup, expected);
    // The plain sheet gets neither a page setup nor a tab colour.
    EXPECT_FALSE(wb.sheet(1).pageSetup);
    EXPECT_FALSE(wb.sheet(1).tabColor);

    struct Fit {
        std::string pr, setup;
        PrintFit fit;
        PaperSize size;
    } fits[] = {
        {"", "<pageSetup paperSize=\"5\"/>", PrintFit::Actual, PaperSize::Legal},
        {"<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>", "<pageSetup paperSize=\"1\"/>", PrintFit::Page, PaperSize::Letter},
        {"<sheetPr><pageSetUpPr fitToPage=\"true\"/></sheetPr>", "<pageSetup fitToHeight=\"0\" paperSize=\"8\"/>", PrintFit::Width,
         PaperSize::Letter},
    };
    // Without fitToPage the sheet prints at actual size and fitToPage alone fits a whole page;
    // fitToPage="true" counts as set, and fitToHeight 0 without fitToWidth again gives width
    // fitting.
    for (const auto& f : fits) {
        Workbook w = readXlsx(makePackage({{"S", worksheetXml(f.pr + "<sheetData/>" + f.setup)}}), "f.xlsx");
        ASSERT_TRUE(w.sheet(0).pageSetup) << f.setup;
        EXPECT_EQ(w.sheet(0).pageSetup->fit, f.fit) << f.setup;
        EXPECT_EQ(w.sheet(0).pageSetup->size, f.size) << f.setup;
    }
}
