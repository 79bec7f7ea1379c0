// Worksheets are read as they arrive, in chunks cut anywhere, their sheet data
// in pieces converted on several threads: the result must be exactly what
// reading the part in one piece gives.
#include <gtest/gtest.h>

#include "engine/model/address.h"
#include "files/xlsx/sheet_data.h"
#include "files/xlsx/plain_scan.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xmlread.h"
#include "tests/files/read_fixtures.h"

using namespace qz;
using namespace qz::test;

namespace {

// Rows with every kind of cell, shared groups whose members lie far from
// their anchor (in other pieces, some before it), rows and cells without r.
std::string bigRows(int rows, const std::string& prefix = "") {
    const int anchorRow = rows - 1;
    std::string out;
    auto tag = [&](const std::string& name) { return prefix + name; };
    for (int r = 1; r <= rows; ++r) {
        std::string n = std::to_string(r);
        if (r % 1000 == 0) {
            out += "<" + tag("row") + "><" + tag("c") + "><" + tag("v") + ">" + n + "</" + tag("v") + "></" + tag("c") + "></" + tag("row") + ">";
            continue;
        }
        out += "<" + tag("row") + " r=\"" + n + "\" ht=\"" + std::to_string(12 + r % 5) + "\"" + (r % 7 == 0 ? " hidden=\"1\"" : "") + ">";
        out += "<" + tag("c") + " r=\"A" + n + "\"><" + tag("v") + ">" + n + "</" + tag("v") + "></" + tag("c") + ">";
        out += "<" + tag("c") + " r=\"B" + n + "\" t=\"s\"><" + tag("v") + ">" + std::to_string(r % 3) + "</" + tag("v") + "></" + tag("c") + ">";
        out += "<" + tag("c") + " r=\"C" + n + "\" t=\"str\"><" + tag("f") + ">IF(A" + n + "&gt;5,\"big\",\"small\")</" + tag("f") +
               "><" + tag("v") + ">" + (r > 5 ? "big" : "small") + "</" + tag("v") + "></" + tag("c") + ">";
        if (r == anchorRow)
            out += "<" + tag("c") + " r=\"D" + n + "\"><" + tag("f") + " t=\"shared\" si=\"0\">A" + n + "*2</" + tag("f") + "></" + tag("c") + ">";
        else
            out += "<" + tag("c") + " r=\"D" + n + "\"><" + tag("f") + " t=\"shared\" si=\"0\"/></" + tag("c") + ">";
        out += "<" + tag("c") + "><" + tag("is") + "><" + tag("t") + ">x &amp; " + n + "</" + tag("t") + "></" + tag("is") + "></" + tag("c") + ">";
        out += "</" + tag("row") + ">";
    }
    return out;
}

std::string dump(const Sheet& sh) {
    std::string out;
    for (const Cell& c : sh.cells)
        out += cellKey(c.row, c.col) + "|" + describe(c.value) + "|" + (c.cached ? describe(*c.cached) : "-") + "|" +
               c.formulaText() + "|" + std::to_string(c.styleId) + "\n";
    for (const auto& [r, f] : sh.rows.get())
        out += std::to_string(r) + ":" + std::to_string(f.height) + (f.hidden ? "h" : "") + "\n";
    return out;
}

// "" when the dumps are equal, else the first line that differs (dumps of
// large sheets are too big for a full diff).
std::string firstDifference(const std::string& a, const std::string& b) {
    if (a == b) return "";
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const std::size_t line = a.rfind('\n', at) == std::string::npos ? 0 : a.rfind('\n', at) + 1;
    return "got \"" + a.substr(line, 80) + "\", want \"" + b.substr(line, 80) + "\"";
}

std::vector<TextPtr> strings() {
    return {makeText("zero"), makeText("one"), makeText("two")};
}

Sheet inOnePiece(std::string text) {
    Sheet sh;
    pugi::xml_document doc;
    xml::parseInPlace(doc, text);
    if (auto h = xml::attrNumber(xml::descendant(doc, "sheetFormatPr"), "defaultRowHeight")) sh.defaultRowHeight = *h;
    readSheetDataNode(xml::descendant(doc, "sheetData"), sh, strings());
    return sh;
}

// The text fed in chunks of `chunk` bytes with pieces of about `piece` bytes.
struct Streamed {
    Sheet sheet;
    SheetStreamResult result;
};
Streamed streamed(std::string_view text, std::size_t chunk, std::size_t piece) {
    Streamed out;
    const auto sst = strings();  // the stream keeps a reference
    SheetDataStream stream(out.sheet, sst, StreamLimits{piece, 3});
    for (std::size_t at = 0; at < text.size(); at += chunk) stream.feed(text.substr(at, chunk));
    out.result = stream.finish();
    return out;
}

// Reads through readWorksheet with the part handed over in chunks, counting
// how often the part was read.
Sheet viaChunks(const std::string& text, std::size_t chunk, int* reads = nullptr) {
    Sheet sh;
    const auto sst = strings();
    readWorksheet(
        sh,
        [&](const ChunkSink& sink) {
            if (reads) ++*reads;
            for (std::size_t at = 0; at < text.size(); at += chunk) sink(std::string_view(text).substr(at, chunk));
        },
        sst, {}, defaultTheme());
    return sh;
}

std::string wrapped(const std::string& prefix, const std::string& rows) {
    std::string root = prefix.empty() ? "worksheet" : "x:worksheet";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " xmlns" + (prefix.empty() ? "" : ":x") + "=\"" + kMainNs +
           "\"><" + prefix + "sheetFormatPr defaultRowHeight=\"13\"/><" + prefix + "sheetData>" + rows + "</" + prefix +
           "sheetData><" + prefix + "mergeCells><" + prefix + "mergeCell ref=\"A1:B2\"/></" + prefix + "mergeCells></" + root + ">";
}

}  // namespace

TEST(SheetDataPieces, SameResultAsOnePiece) {
    for (std::string prefix : {std::string(""), std::string("x:")}) {
        const std::string text = wrapped(prefix, bigRows(20000, prefix));
        const Sheet whole = inOnePiece(text);
        EXPECT_EQ(whole.cells.find(2, 4)->formulaText(), "A2*2");  // member before its anchor
        EXPECT_EQ(describe(whole.cells.find(1000, 1)->value), "number:1000");  // row without r
        struct Case {
            std::size_t chunk, piece;
        } cases[] = {{text.size(), 1u << 20}, {4093, 64u << 10}, {65536, 1}, {1u << 20, 4096}};
        for (const auto& c : cases) {
            Streamed s = streamed(text, c.chunk, c.piece);
            ASSERT_TRUE(s.result.skipped) << prefix << " chunk " << c.chunk;
            EXPECT_EQ(firstDifference(dump(s.sheet), dump(whole)), "") << prefix << " chunk " << c.chunk << " piece " << c.piece;
            // What is left of the part holds everything but the cells.
            EXPECT_EQ(s.result.text.find(prefix + "row"), std::string::npos);
            EXPECT_NE(s.result.text.find("mergeCell ref"), std::string::npos);
        }
        int reads = 0;
        const Sheet read = viaChunks(text, 100000, &reads);
        EXPECT_EQ(firstDifference(dump(read), dump(whole)), "");
        EXPECT_EQ(reads, 1);
        EXPECT_EQ(read.merges->size(), 1u);
        EXPECT_EQ(read.defaultRowHeight, 13);
    }
}

// Chunks end anywhere: inside a tag name, an attribute, a string, an entity,
// a shared formula, between rows. Every cut of each fixture, with a piece
// handed on at every row, reads as the part read whole.
TEST(SheetDataPieces, ChunksCutAtEveryPlace) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"values and entities",
         sheetDataXml("<row r=\"1\" ht=\"20\" customHeight=\"1\"><c r=\"A1\" t=\"str\"><v>a &amp; b &#x263A;</v></c><c r=\"B1\"><v>1.5</v></c></row>"
                      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><t>x</t></r><r><t xml:space=\"preserve\"> &lt;y&gt;</t></r></is></c>"
                      "<c r=\"B2\" t=\"s\"><v>2</v></c><c r=\"C2\" t=\"e\"><v>#N/A</v></c></row>")},
        {"shared formulas",
         sheetDataXml("<row r=\"1\"><c r=\"B1\"><f t=\"shared\" si=\"3\"/></c></row><row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"3\">A2*2</f><v>4</v></c></row>"
                      "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"3\"/></c></row>")},
        {"rows and cells without r", sheetDataXml("<row><c><v>1</v></c><c t=\"b\"><v>1</v></c></row><row/><row><c s=\"2\"/></row>")},
        {"prefixed", wrapped("x:", "<x:row r=\"4\"><x:c r=\"D4\"><x:v>4</x:v></x:c></x:row><x:row r=\"5\"><x:c r=\"D5\"><x:f>D4+1</x:f></x:c></x:row>")},
        {"byte order mark", "\xEF\xBB\xBF" + sheetDataXml("<row r=\"1\"><c r=\"A1\"><v>9</v></c></row>")},
        {"comment, CDATA and instruction between and inside rows",
         sheetDataXml("<!-- first --><row r=\"1\"><c r=\"A1\" t=\"str\"><v><![CDATA[a<b & c]]></v></c><!-- x --></row><?pi row?>"
                      "<row r=\"2\"><c r=\"A2\"><f>A1&amp;\"&lt;\"</f><v>3</v></c></row>")},
        {"line ends and references",
         sheetDataXml("<row r=\"1\"><c r='A1' t='str'><v>a\r\nb\rc&#13;&#65;&#x1F600;</v></c><c r=\"B1\" t=\"inlineStr\"><is>\n <t xml:space=\"preserve\"> x\r\n</t>\n</is></c></row>")},
    };
    for (const auto& c : cases) {
        const std::string expected = dump(inOnePiece(c.text));
        const auto sst = strings();
        ASSERT_NE(expected, "") << c.name;
        for (std::size_t cut = 1; cut < c.text.size(); ++cut) {
            Streamed s;
            {
                SheetDataStream stream(s.sheet, sst, StreamLimits{1, 2});
                stream.feed(std::string_view(c.text).substr(0, cut));
                stream.feed(std::string_view(c.text).substr(cut));
                s.result = stream.finish();
            }
            ASSERT_TRUE(s.result.skipped) << c.name << " cut at " << cut;
            ASSERT_EQ(firstDifference(dump(s.sheet), expected), "") << c.name << " cut at " << cut;
        }
        EXPECT_EQ(firstDifference(dump(viaChunks(c.text, 1)), expected), "") << c.name;
    }
}

TEST(SheetDataPieces, UnsplittableTextIsReadWhole) {
    const std::string rows = bigRows(3000);
    struct Case {
        std::string name, text;
        bool keptWhole;  // false: the stream gave up after handing pieces on; the part is read again
    } cases[] = {
        {"comment before the sheet data", worksheetXml("<!-- note --><sheetData>" + rows + "</sheetData>"), true},
        {"fake sheet data in a comment", worksheetXml("<!-- <sheetData> --><sheetData>" + rows + "</sheetData>"), true},
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + worksheetXml("<sheetData>" + rows + "</sheetData>").substr(38), true},
        {"empty", worksheetXml("<sheetData/>"), true},
        {"no sheet data", worksheetXml("<sheetViews/>"), true},
        {"no end", worksheetXml("<sheetData>" + rows).substr(0, 5000), true},
    };
    for (const auto& c : cases) {
        Streamed s = streamed(c.text, 4096, 8192);
        EXPECT_FALSE(s.result.skipped) << c.name;
        EXPECT_EQ(s.result.whole, c.keptWhole) << c.name;
        EXPECT_EQ(s.sheet.cells.size(), 0u) << c.name;
        if (c.keptWhole) {
            EXPECT_EQ(s.result.text, c.text) << c.name;
        }
        EXPECT_EQ(firstDifference(dump(viaChunks(c.text, 4096)), dump(inOnePiece(c.text))), "") << c.name;
    }

    // A row element nested where no row belongs: a piece may not parse alone;
    // the reader then reads the part whole, with the same result.
    std::string odd = worksheetXml("<sheetData>" + rows + "<row r=\"20000\"><c r=\"A20000\"><v>1</v><row/></c></row>" + rows + "</sheetData>");
    EXPECT_EQ(firstDifference(dump(viaChunks(odd, 4096)), dump(inOnePiece(odd))), "");

    // Every cell holding a stray row element: pieces start inside cells and
    // cannot parse, so the stream gives up and the whole part is read.
    std::string stray;
    for (int r = 1; r <= 600; ++r) {
        stray += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 200; ++c)
            stray += "<c r=\"" + cellKey(r, c) + "\"><v>" + std::to_string(c) + "</v><x><row/></x></c>";
        stray += "</row>";
    }
    std::string strayText = worksheetXml("<sheetData>" + stray + "</sheetData>");
    Streamed declined = streamed(strayText, 65536, 65536);
    EXPECT_FALSE(declined.result.skipped);
    EXPECT_FALSE(declined.result.whole);
    EXPECT_EQ(declined.sheet.cells.size(), 0u);
    int reads = 0;
    Sheet fallback = viaChunks(strayText, 65536, &reads);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(fallback.cells.size(), 120000u);
    EXPECT_EQ(firstDifference(dump(fallback), dump(inOnePiece(strayText))), "");
}

// A broken address costs its cell, in whichever piece it stands: the pieces
// read as one piece would, and every broken cell is counted.
TEST(SheetDataPieces, MalformedReferencesAreSkippedInEveryPiece) {
    std::string rows = bigRows(12000);
    std::string text = worksheetXml("<sheetData>" + rows + "<row r=\"20000\"><c r=\"A1B\"/></row>" + rows +
                                    "<row r=\"30000\"><c r=\"ZZZZ1\"/><c r=\"B30000\"><v>1</v></c></row></sheetData>");
    Sheet sh;
    EXPECT_EQ(readWorksheet(sh, text, strings(), {}, defaultTheme()), 2u);
    EXPECT_TRUE(sh.cells.find(30000, 2));
    EXPECT_EQ(firstDifference(dump(sh), dump(inOnePiece(text))), "");
}

// The well-formedness check of saved parts parses the sheet data a piece at a
// time and agrees with a parse of the whole text.
TEST(SheetDataPieces, WellFormedInPiecesAgreesWithAWholeParse) {
    const std::string rows = bigRows(12000);
    const std::string cases[] = {
        worksheetXml("<sheetData>" + rows + "</sheetData>"),
        worksheetXml("<sheetData>" + rows + "<row r=\"20000\"><c r=\"A20000\"><v>1</c></row>" + rows + "</sheetData>"),
        worksheetXml("<sheetData>" + rows + "</sheetData><mergeCells>"),
        worksheetXml("<sheetData bad=\"1>" + rows + "</sheetData>"),
        worksheetXml("<sheetData>" + rows + "<row r=\"20000\"><c r=\"A20000\"><v>1</v><row/></c></row>" + rows + "</sheetData>"),
        worksheetXml("<!-- c --><sheetData>" + rows + "</sheetData>"),
        worksheetXml("<sheetData/>"),
        "",
    };
    for (const auto& text : cases) EXPECT_EQ(wellFormedInPieces(text), xml::wellFormed(text)) << text.substr(0, 200);
}

// Counting instead of keeping: a later cell with the same address replaces an
// earlier one, in pieces and in the whole-part reading alike.
TEST(SheetDataPieces, CountingCountsDistinctCells) {
    const std::string rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"A1\"><v>2</v></c><c r=\"B1\"/></row><row r=\"2\"><c r=\"A2\"/></row>";
    for (const std::string& text : {sheetDataXml(rows), worksheetXml("<!-- whole --><sheetData>" + rows + "</sheetData>")}) {
        std::vector<std::size_t> counts;
        const Workbook wb = readXlsxCounting(std::make_shared<const std::string>(makePackage({{"S", text}})), "t.xlsx", counts);
        ASSERT_EQ(counts.size(), 1u);
        EXPECT_EQ(counts[0], 3u);
        EXPECT_EQ(wb.sheet(0).cells.size(), 0u);
        EXPECT_EQ(readXlsx(makePackage({{"S", text}}), "t.xlsx").sheet(0).cells.size(), 3u);
    }
}

// Comments, CDATA sections and processing instructions inside the sheet data
// no longer make the reader hold the part whole: the pieces take them. When
// their text names a row or the end of the sheet data, a piece cut there
// does not parse and the part is read again whole, with the same cells.
TEST(SheetDataPieces, MarkupInsideTheSheetDataStreams) {
    const std::string rows = bigRows(3000);
    const std::string half = bigRows(1500);
    struct Case {
        std::string name, text;
        bool onePass;  // read as it arrived, without a second reading
    } cases[] = {
        {"comments between rows", worksheetXml("<sheetData><!-- a -->" + half + "<!-- b -->" + rows + "<!--c--></sheetData>"), true},
        {"cdata in values", worksheetXml("<sheetData>" + rows + "<row r=\"9000\"><c r=\"A9000\" t=\"str\"><v><![CDATA[x]]></v></c></row></sheetData>"), true},
        {"instruction", worksheetXml("<sheetData>" + half + "<?app note?>" + half + "</sheetData>"), true},
        {"comment naming a row", worksheetXml("<sheetData>" + half + "<!-- <row r=\"5\"><c r=\"A5\"><v>1</v></c></row> -->" + half + "</sheetData>"), false},
        {"cdata naming a row", worksheetXml("<sheetData>" + rows + "<row r=\"9000\"><c r=\"A9000\" t=\"inlineStr\"><is><t><![CDATA[<row>]]></t></is></c></row>" + rows + "</sheetData>"), false},
        {"comment naming the end", worksheetXml("<sheetData>" + rows + "<!-- </sheetData> -->" + half + "</sheetData>"), false},
    };
    for (const auto& c : cases) {
        const std::string expected = dump(inOnePiece(c.text));
        int reads = 0;
        EXPECT_EQ(firstDifference(dump(viaChunks(c.text, 4096, &reads)), expected), "") << c.name;
        // Small pieces put a cut near every row; a large one reads it in one piece.
        for (std::size_t piece : {std::size_t(1), std::size_t(8192), std::size_t(1) << 24}) {
            Streamed s = streamed(c.text, 4096, piece);
            if (c.onePass) {
                ASSERT_TRUE(s.result.skipped) << c.name << " piece " << piece;
                EXPECT_EQ(firstDifference(dump(s.sheet), expected), "") << c.name << " piece " << piece;
            }
        }
        if (c.onePass) {
            EXPECT_EQ(reads, 1) << c.name;
        }
    }
}

namespace {

// The sheet data content of a part (for the scanner, which reads only that).
std::string contentOf(const std::string& part) {
    const auto open = part.find('>', part.find("<sheetData")) + 1;
    return part.substr(open, part.find("</sheetData>") - open);
}

}  // namespace

// The scanner reads the plain markup spreadsheet programs write and gives up
// on anything else, which is then parsed as a tree: both give the cells a
// whole parse gives. `scanned` pins which way each case goes, so the plain
// cases do test the scanner.
TEST(SheetDataPieces, ScannerAgreesWithTheTreeOrGivesUp) {
    struct Case {
        const char* name;
        std::string rows;
        bool scanned;
    } cases[] = {
        {"values of every type",
         "<row r=\"2\" ht=\"20\" customHeight=\"1\" hidden=\"1\" s=\"3\"><c r=\"A2\" s=\"1\"><v> 1.5 </v></c><c r=\"B2\" t=\"b\"><v>1</v></c>"
         "<c r=\"C2\" t=\"e\"><v>#N/A</v></c><c r=\"D2\" t=\"s\"><v>1</v></c><c r=\"E2\" t=\"s\"><v>9</v></c><c r=\"F2\" t=\"d\"><v>2024-01-31</v></c>"
         "<c r=\"G2\" t=\"d\"><v>soon</v></c><c r=\"H2\"><v>1e3</v></c><c r=\"I2\"><v>abc</v></c><c r=\"J2\"><v></v></c><c r=\"K2\"/></row>",
         true},
        {"formulas", "<row r=\"1\"><c r=\"A1\"><f>=SUM(B1:B2)</f><v>3</v></c><c r=\"B1\"><f t=\"shared\" si=\"0\" ref=\"B1:B3\">A1*2</f></c></row>"
                     "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"0\"/></c><c r=\"C2\"><f>_x0041_1</f></c><c r=\"D2\"><f t=\"array\" ref=\"D2\">A1</f></c></row>",
         true},
        {"entities and references in text and attributes",
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&lt;&gt;&amp;&quot;&apos;&#233;&#xE9;</v></c><c r=\"B1\" s=\"&#49;\"><v>1</v></c></row>", true},
        {"white space in attributes and around =", "<row r = '1'\n><c\tr=\"A1\"\r\n s=\"1\"><v>2</v></c></row>", true},
        {"prefixed names and exact names first",
         "<x:row xmlns:x=\"" + std::string(kMainNs) + "\" x:r=\"7\" r=\"3\"><x:c x:r=\"B3\"><x:v>4</x:v></x:c></x:row>", true},
        {"inline strings", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>a_x000D_b</t></is></c><c r=\"B1\" t=\"inlineStr\"><is/></c>"
                           "<c r=\"C1\"><is> <t/> </is><v>5</v></c></row>",
         true},
        {"rows and cells without r, and a broken address", "<row><c><v>1</v></c><c t=\"b\"><v>0</v></c></row><row/><row><c r=\"1A\"><v>1</v></c><c><v>2</v></c></row>", true},
        {"a first value wins", "<row r=\"1\"><c r=\"A1\"><v>1</v><v>2</v><f>B1</f><f>C1</f></c></row>", true},
        {"rich inline string", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><t>a</t></r><r><rPr><b/></rPr><t>b</t></r></is></c></row>", false},
        {"text beside an inline string's t", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>x<t>y</t></is></c></row>", false},
        {"other element in a cell", "<row r=\"1\"><c r=\"A1\"><extLst><ext/></extLst><v>1</v></c></row>", false},
        {"comment in a value", "<row r=\"1\"><c r=\"A1\"><v>1<!-- x -->2</v></c></row>", false},
        {"unknown entity", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&nbsp;</v></c></row>", false},
        {"markup in an attribute", "<row r=\"1\"><c r=\"A1\" t=\"<\"><v>1</v></c></row>", false},
        {"non-ASCII name", "<row r=\"1\"><c r=\"A1\"><v\xC3\xA9>1</v\xC3\xA9><v>2</v></c></row>", false},
        {"mismatched end tag", "<row r=\"1\"><c r=\"A1\"><v>1</c></row>", false},
    };
    const auto sst = strings();
    const CellStyling styling;
    for (const auto& c : cases) {
        const std::string text = sheetDataXml(c.rows);
        sheetrec::Piece piece;
        const std::string content = contentOf(text);
        EXPECT_EQ(sheetrec::scanRows(content, {sst, styling, 15}, piece), c.scanned) << c.name;
        const std::string expected = dump(inOnePiece(text));
        ASSERT_NE(expected, "") << c.name;
        // Not well-formed: the stream gives up and the part is read whole.
        const bool wellFormed = xml::wellFormed(text);
        Streamed s = streamed(text, 7, 1);
        EXPECT_EQ(s.result.skipped.has_value(), wellFormed) << c.name;
        if (wellFormed) {
            EXPECT_EQ(firstDifference(dump(s.sheet), expected), "") << c.name;
        }
        EXPECT_EQ(firstDifference(dump(viaChunks(text, 7)), expected), "") << c.name;
    }
}
