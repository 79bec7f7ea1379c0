// Styles and theme reading, and the colour rules.
#include <gtest/gtest.h>

#include <cstdio>

#include "files/xlsx/reader.h"
#include "files/xlsx/styles.h"
#include "tests/files/read_fixtures.h"
#include "tests/support/corpus.h"

using namespace qz;
using namespace qz::test;

namespace {

// Wraps the body in a styleSheet root that declares kMainNs as its default namespace; no XML
// declaration is added.
std::string styles(const std::string& body) { return std::string("<styleSheet xmlns=\"") + kMainNs + "\">" + body + "</styleSheet>"; }

// Parses one element and resolves it against the default theme. If the text does not parse,
// first_child is an empty node. Pass nullopt as the fallback to see the cases that yield no colour
// at all.
std::optional<std::string> colourOf(const std::string& element, std::optional<std::string> fallback = std::string("#000000")) {
    std::string buf = element;
    pugi::xml_document doc;
    doc.load_string(buf.c_str());
    return readColor(doc.first_child(), defaultTheme(), std::move(fallback));
}

// Reads the whole file in 64 KiB chunks. If the file cannot be opened it returns an empty string,
// which the corpus test treats as a missing corpus.
std::string readFile(const std::string& path) {
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

}  // namespace

// Theme 4 is #5CB1AB; a tint of -0.5 halves each channel with rounding: 0x5C→0x2E, 0xB1
// (177)→88.5→0x59, 0xAB (171)→85.5→0x56. Black with a tint of 0.4 gives 255×0.4 = 102 = 0x66 per
// channel. An rgb value that is not valid hex falls through to theme or indexed. Index 64 gives
// black even with no fallback, index 65 gives no colour, and index 81 or auto give the fallback.
TEST(Colours, Resolution) {
    struct Case {
        std::string element;
        std::optional<std::string> fallback, expected;
    } cases[] = {
        {"<c theme=\"0\"/>", "#000000", "#FFFFFF"},
        {"<c theme=\"1\"/>", "#000000", "#000000"},
        {"<c theme=\"2\"/>", "#000000", "#C9C3BA"},
        {"<c theme=\"3\"/>", "#000000", "#5B5854"},
        {"<c theme=\"4\" tint=\"-0.5\"/>", "#000000", "#2E5956"},
        {"<c theme=\"11\"/>", "#000000", "#FF00FF"},
        {"<c theme=\"12\"/>", "#000000", "#000000"},
        {"<c theme=\"x\"/>", "#000000", "#000000"},
        {"<c rgb=\"FF000000\" tint=\"0.4\"/>", "#000000", "#666666"},
        {"<c rgb=\"FF00B050\"/>", "#000000", "#00B050"},
        {"<c rgb=\"#abcdef\"/>", "#000000", "#ABCDEF"},
        {"<c val=\"00b050\"/>", "#000000", "#00B050"},
        {"<c rgb=\"nothex\" theme=\"5\"/>", "#000000", "#8FAD4B"},
        {"<c rgb=\"12345\" indexed=\"2\"/>", "#000000", "#FF0000"},
        {"<c indexed=\"64\"/>", "#000000", "#000000"},
        {"<c indexed=\"64\"/>", std::nullopt, "#000000"},
        {"<c indexed=\"65\"/>", "#000000", std::nullopt},
        {"<c indexed=\"81\"/>", "#123456", "#123456"},
        {"<c indexed=\"17\" tint=\"0.5\"/>", "#000000", "#80C080"},
        {"<c auto=\"1\"/>", "#ABCDEF", "#ABCDEF"},
        {"<c tint=\"0.5\"/>", std::nullopt, std::nullopt},
    };
    // Each failing case prints its element text.
    for (const auto& c : cases) EXPECT_EQ(colourOf(c.element, c.fallback), c.expected) << c.element;
    EXPECT_EQ(readColor(pugi::xml_node(), defaultTheme()), "#000000");  // absent element → fallback
    // Surrounding spaces are trimmed, the alpha byte of an eight-digit value is dropped, and the
    // result is uppercased.
    EXPECT_EQ(normalizeHex(" #ff00b050 "), "#00B050");
    EXPECT_EQ(applyTint("#5CB1AB", 0), "#5CB1AB");
    // A tint of 1 lightens fully to white and a tint of -1 darkens fully to black, whatever the
    // starting grey.
    EXPECT_EQ(applyTint("#808080", 1), "#FFFFFF");
    EXPECT_EQ(applyTint("#808080", -1), "#000000");
}

TEST(Theme, SchemeFillsSlotsByPosition) {
    // A sysClr slot takes its lastClr value and an srgbClr is uppercased; slots the scheme leaves
    // out keep the default theme's colours.
    ThemeColors t = readTheme(
        "<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><a:themeElements><a:clrScheme name=\"x\">"
        "<a:dk1><a:sysClr val=\"windowText\" lastClr=\"111111\"/></a:dk1><a:lt1><a:srgbClr val=\"eeeeee\"/></a:lt1>"
        "</a:clrScheme></a:themeElements></a:theme>");
    ThemeColors expected = defaultTheme();
    expected.dk1 = "#111111";
    expected.lt1 = "#EEEEEE";
    EXPECT_EQ(t, expected);
    // Text that is not XML gives the whole default theme.
    EXPECT_EQ(readTheme("not xml"), defaultTheme());

    // The children are read by position, whatever their names: dk1, lt1, dk2, lt2, then accent1 to
    // accent6, hlink and folHlink. So the fourth child is lt2, the sixth (empty) is accent2, and
    // the twelfth is folHlink.
    ThemeColors full = readTheme(
        "<clrScheme><x><srgbClr val=\"000001\"/></x><x><srgbClr val=\"000002\"/></x><x><srgbClr val=\"000003\"/></x>"
        "<x><srgbClr val=\"000004\"/></x><x><srgbClr val=\"000005\"/></x><x/><x><srgbClr val=\"000007\"/></x>"
        "<x><srgbClr val=\"000008\"/></x><x><srgbClr val=\"000009\"/></x><x><srgbClr val=\"00000A\"/></x>"
        "<x><srgbClr val=\"00000B\"/></x><x><srgbClr val=\"00000C\"/></x><x><srgbClr val=\"00000D\"/></x></clrScheme>");
    EXPECT_EQ(full.lt2, "#000004");
    EXPECT_EQ(full.accent2, defaultTheme().accent2);  // empty child keeps its default
    EXPECT_EQ(full.folHlink, "#00000C");               // the thirteenth child is ignored
}

TEST(Styles, CellFormats) {
    std::string part = styles(
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" formatCode=\"0.000\"/><numFmt numFmtId=\"3\" formatCode=\"#,##0.0\"/></numFmts>"
        "<fonts count=\"3\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
        "<font><b val=\"false\"/><i/><u val=\"double\"/><strike val=\"0\"/><sz val=\"14\"/><color theme=\"4\"/><name val=\"Arial\"/></font>"
        "<font><b val=\"0\"/><u val=\"none\"/><rFont val=\"Courier\"/></font></fonts>"
        "<fills count=\"5\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/><bgColor indexed=\"64\"/></patternFill></fill>"
        "<fill><patternFill patternType=\"darkGrid\"><fgColor indexed=\"4\"/></patternFill></fill>"
        "<fill><patternFill><fgColor rgb=\"FF00FF00\"/></patternFill></fill></fills>"
        "<borders count=\"2\"><border/><border><left style=\"thin\"><color rgb=\"FF0000FF\"/></left><right style=\"none\"/>"
        "<top style=\"double\"/><diagonal style=\"thin\"/></border></borders>"
        "<cellXfs count=\"9\">"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "<xf numFmtId=\"164\" fontId=\"1\" fillId=\"2\" borderId=\"1\" applyNumberFormat=\"1\"/>"
        "<xf fontId=\"1\" applyFont=\"0\" fillId=\"3\"/>"
        "<xf numFmtId=\"14\" fillId=\"4\"/>"
        "<xf numFmtId=\"49\" fillId=\"1\"/>"
        "<xf numFmtId=\"3\" fontId=\"2\" fillId=\"9\" borderId=\"7\"><alignment horizontal=\"centerContinuous\" vertical=\"top\" wrapText=\"true\" textRotation=\"45\"/></xf>"
        "<xf applyAlignment=\"0\"><alignment horizontal=\"right\" wrapText=\"1\"/><protection hidden=\"1\"/></xf>"
        "<xf fontId=\"7\" fillId=\"2\" applyFill=\"0\"><alignment horizontal=\"left\" vertical=\"justify\"/></xf>"
        "<xf numFmtId=\"12\"/>"
        "</cellXfs>");
    // The nine xf entries come back as nine styles, in order, and entry 0 names only zero ids, so
    // it equals the default style.
    auto read = readStyles(part, defaultTheme());
    ASSERT_EQ(read.styles.size(), 9u);
    const auto& s = read.styles;
    EXPECT_EQ(s[0], defaultCellStyle());

    // Font 1 has b val="false", underline "double" (read as plain underline), strike val="0" and
    // theme colour 4. Fill 2 is solid red, and border 1 keeps its left and top edges; the top edge
    // has no colour and gets black. Its right edge (none) and diagonal are not in the expected
    // style.
    CellStyle s1 = defaultCellStyle();
    s1.fontName = "Arial";
    s1.fontSize = 14;
    s1.bold = true;  // b val="false" still counts: only "0" turns it off
    s1.italic = true;
    s1.underline = true;
    s1.fontColor = "#5CB1AB";
    s1.fill = "#FF0000";
    s1.border.set(BorderEdge::Left, {BorderLine::Thin, "#0000FF"});
    s1.border.set(BorderEdge::Top, {BorderLine::Double, "#000000"});
    s1.numFmtId = 164;
    s1.numFmt = "0.000";
    EXPECT_EQ(s[1], s1);

    // applyFont="0" makes the reader ignore fontId 1, and a darkGrid pattern yields its fgColor,
    // indexed 4.
    EXPECT_EQ(s[2].fontName, "Calibri");  // applyFont="0"
    EXPECT_FALSE(s[2].bold);
    EXPECT_EQ(s[2].fill, "#0000FF");  // darkGrid gives its fgColor
    // Built-in id 14 supplies its code; fill 4's patternFill has no patternType, so it reads as no
    // fill.
    EXPECT_EQ(s[3].numFmt, "m/d/yy");
    EXPECT_EQ(s[3].fill, std::nullopt);  // no patternType means none
    // Id 49 reads as General but keeps its own id; the gray125 fill gives no fill colour.
    EXPECT_EQ(s[4].numFmt, "General");
    EXPECT_EQ(s[4].numFmtId, 49);
    EXPECT_EQ(s[4].fill, std::nullopt);  // gray125

    // Font 2 takes its name from rFont, b val="0" and u val="none" turn those off, fillId 9 and
    // borderId 7 are out of range, and centerContinuous reads as General.
    EXPECT_EQ(s[5].numFmt, "#,##0.0");  // a custom code below 164 wins
    EXPECT_EQ(s[5].fontName, "Courier");
    EXPECT_FALSE(s[5].bold);
    EXPECT_FALSE(s[5].underline);
    EXPECT_EQ(s[5].fill, std::nullopt);  // out of range
    EXPECT_TRUE(s[5].border.empty());
    EXPECT_EQ(s[5].hAlign, HorizontalAlign::General);
    EXPECT_EQ(s[5].vAlign, VerticalAlign::Top);
    EXPECT_TRUE(s[5].wrap);
    EXPECT_EQ(s[5].textRotation, 45);

    // applyAlignment="0" drops the alignment, but the protection element is still read.
    EXPECT_EQ(s[6].hAlign, HorizontalAlign::General);  // applyAlignment="0"
    EXPECT_FALSE(s[6].wrap);
    EXPECT_TRUE(s[6].hidden);
    EXPECT_EQ(s[7].fill, std::nullopt);  // applyFill="0"
    // fontId 7 does not exist and falls back to the default font; vertical="justify" reads as
    // Bottom.
    EXPECT_EQ(s[7].fontName, "Calibri");  // missing font id
    EXPECT_EQ(s[7].hAlign, HorizontalAlign::Left);
    EXPECT_EQ(s[7].vAlign, VerticalAlign::Bottom);
    // Id 12 has no code in the part and reads as General.
    EXPECT_EQ(s[8].numFmt, "General");
}

TEST(Styles, EmptyOrMissingPartsGiveTheDefaultStyle) {
    // The cases are an empty string, an empty styleSheet, an empty cellXfs and text that is not
    // XML; each yields exactly one default style.
    for (std::string text : {std::string(""), styles(""), styles("<cellXfs count=\"0\"/>"), std::string("<<<")}) {
        auto read = readStyles(text, defaultTheme());
        ASSERT_EQ(read.styles.size(), 1u) << text;
        EXPECT_EQ(read.styles[0], defaultCellStyle());
    }
    // A package built by oneSheet("") reads with a single style and the default theme.
    Workbook wb = readXlsx(oneSheet(""), "n.xlsx");
    ASSERT_EQ(wb.styles.size(), 1u);
    EXPECT_EQ(wb.theme, defaultTheme());
}

TEST(Styles, DifferentialFormats) {
    auto read = readStyles(
        styles("<dxfs count=\"4\">"
               "<dxf><font><b/><i val=\"0\"/><color rgb=\"FF9C0006\"/><sz val=\"9\"/></font>"
               "<fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf>"
               "<dxf><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF00FF00\"/><bgColor rgb=\"FF0000FF\"/></patternFill></fill>"
               "<border><bottom style=\"thin\"/></border></dxf>"
               "<dxf><font><u/><name val=\"Arial\"/></font><border/><numFmt numFmtId=\"164\" formatCode=\"0\"/></dxf>"
               "<dxf><fill><patternFill patternType=\"none\"><bgColor rgb=\"FF0000FF\"/></patternFill></fill></dxf>"
               "</dxfs>"),
        defaultTheme());
    // Dxf 0 records i val="0" as an explicit false, and its fill colour comes from bgColor. Dxf 1
    // has a solid pattern, so it takes fgColor over bgColor, and its bottom edge gets black. Dxf 2
    // equals a DxfStyle holding only an empty border, so its underline, name and numFmt do not
    // show in the comparison. Dxf 3 has patternType none, which gives no fill.
    ASSERT_EQ(read.dxfs.size(), 4u);
    DxfStyle d0;
    d0.bold = true;
    d0.italic = false;
    d0.fontColor = "#9C0006";
    d0.fontSize = 9;
    d0.fill = "#FFC7CE";  // differential fills carry their colour in bgColor
    EXPECT_EQ(read.dxfs[0], d0);
    DxfStyle d1;
    d1.fill = "#00FF00";
    d1.border = Border{};
    d1.border->set(BorderEdge::Bottom, {BorderLine::Thin, "#000000"});
    EXPECT_EQ(read.dxfs[1], d1);
    DxfStyle d2;
    d2.border = Border{};
    EXPECT_EQ(read.dxfs[2], d2);
    EXPECT_EQ(read.dxfs[3], DxfStyle{});
}

TEST(Styles, CorpusDateFormatsReadWithTheirCodes) {
    std::string dir = test::corpusDir() + "/calamine/";
    std::string quoted = readFile(dir + "date_quoted_format.xlsx");
    std::string d1904 = readFile(dir + "date_1904.xlsx");
    // The corpus files must be present; an unreadable file fails the test instead of skipping it.
    if (quoted.empty() || d1904.empty()) FAIL() << test::corpusMissing();
    Workbook q = readXlsx(quoted, "q.xlsx");
    const Cell* a3 = q.sheet(0).cells.find(3, 1);
    ASSERT_TRUE(a3);
    // 44197 is the stored serial number; the date format stays in numFmt and is not applied to the
    // value.
    EXPECT_EQ(describe(a3->value), "number:44197");
    EXPECT_EQ(q.styles[a3->styleId].numFmt, "[$-409]mmmm\" \"d\", \"yyyy");
    EXPECT_EQ(q.styles[q.sheet(0).cells.find(2, 1)->styleId].numFmt, "yyyy\"-\"mm\"-\"dd");
    // Serial numbers stay as stored; the 1904 date system is not applied.
    Workbook d = readXlsx(d1904, "d.xlsx");
    EXPECT_EQ(describe(d.sheet(0).cells.find(1, 1)->value), "number:42735");
    EXPECT_EQ(d.styles[d.sheet(0).cells.find(1, 1)->styleId].numFmt, "yyyy\\-mm\\-dd");
    // The first column's format range carries style id 1.
    EXPECT_EQ(d.sheet(0).columns->at(0).styleId, 1);
}
