// Large worksheets are read in pieces on several threads: the result must be
// exactly what reading the part in one piece gives.
#include <gtest/gtest.h>

#include "engine/model/address.h"
#include "files/xlsx/sheet_data.h"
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

std::vector<TextPtr> strings() {
    return {std::make_shared<const std::string>("zero"), std::make_shared<const std::string>("one"),
            std::make_shared<const std::string>("two")};
}

Sheet inOnePiece(std::string text) {
    Sheet sh;
    pugi::xml_document doc;
    xml::parseInPlace(doc, text);
    readSheetDataNode(xml::descendant(doc, "sheetData"), sh, strings());
    return sh;
}

}  // namespace

TEST(SheetDataPieces, SameResultAsOnePiece) {
    for (std::string prefix : {std::string(""), std::string("x:")}) {
        std::string root = prefix.empty() ? "worksheet" : "x:worksheet";
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + root + " xmlns" + (prefix.empty() ? "" : ":x") + "=\"" +
                           kMainNs + "\"><" + prefix + "sheetData>" + bigRows(20000, prefix) + "</" + prefix + "sheetData></" + root + ">";
        ASSERT_GT(text.size(), kParallelSheetBytes);
        auto range = splittableSheetData(text);
        ASSERT_TRUE(range) << prefix;
        Sheet pieces;
        ASSERT_TRUE(readSheetDataText(text, *range, pieces, strings()));
        Sheet whole = inOnePiece(text);
        EXPECT_EQ(pieces.cells.size(), whole.cells.size());
        EXPECT_EQ(dump(pieces), dump(whole)) << prefix;
        // Through the worksheet reader too.
        Sheet viaReader;
        readWorksheet(viaReader, text, strings(), {}, defaultTheme());
        EXPECT_EQ(dump(viaReader), dump(whole));
        EXPECT_EQ(whole.cells.find(2, 4)->formulaText(), "A2*2");  // member before its anchor
        EXPECT_EQ(describe(whole.cells.find(1000, 1)->value), "number:1000");  // row without r
    }
}

TEST(SheetDataPieces, UnsplittableTextIsReadWhole) {
    std::string rows = bigRows(16000);
    struct Case {
        std::string name, text;
        bool splittable;
    } cases[] = {
        {"plain", worksheetXml("<sheetData>" + rows + "</sheetData>"), true},
        {"comment", worksheetXml("<!-- note --><sheetData>" + rows + "</sheetData>"), false},
        {"cdata", worksheetXml("<sheetData>" + rows + "<row r=\"99999\"><c r=\"A99999\" t=\"inlineStr\"><is><t><![CDATA[<row>]]></t></is></c></row></sheetData>"), false},
        {"latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + worksheetXml("<sheetData>" + rows + "</sheetData>").substr(38), false},
        {"empty", worksheetXml("<sheetData/>"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(splittableSheetData(c.text).has_value(), c.splittable) << c.name;

    // A row element nested where no row belongs: a piece may not parse alone;
    // the reader then reads the part whole, with the same result.
    std::string odd = worksheetXml("<sheetData>" + rows + "<row r=\"20000\"><c r=\"A20000\"><v>1</v><row/></c></row>" + rows + "</sheetData>");
    Sheet viaReader;
    readWorksheet(viaReader, odd, strings(), {}, defaultTheme());
    EXPECT_EQ(dump(viaReader), dump(inOnePiece(odd)));

    // Every cell holding a stray row element: pieces start inside cells and
    // cannot parse, so the pieces reader declines and the whole part is read.
    std::string stray;
    for (int r = 1; r <= 600; ++r) {
        stray += "<row r=\"" + std::to_string(r) + "\">";
        for (int c = 1; c <= 200; ++c)
            stray += "<c r=\"" + cellKey(r, c) + "\"><v>" + std::to_string(c) + "</v><x><row/></x></c>";
        stray += "</row>";
    }
    std::string strayText = worksheetXml("<sheetData>" + stray + "</sheetData>");
    ASSERT_GT(strayText.size(), kParallelSheetBytes);
    Sheet declined;
    EXPECT_FALSE(readSheetDataText(strayText, *splittableSheetData(strayText), declined, strings()));
    EXPECT_EQ(declined.cells.size(), 0u);
    Sheet fallback;
    readWorksheet(fallback, strayText, strings(), {}, defaultTheme());
    EXPECT_EQ(fallback.cells.size(), 120000u);
    EXPECT_EQ(dump(fallback), dump(inOnePiece(strayText)));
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
    EXPECT_EQ(dump(sh), dump(inOnePiece(text)));
}
