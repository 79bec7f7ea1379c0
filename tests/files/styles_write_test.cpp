// Writing styles: a complete part shares fonts, fills and borders; entries
// appended to a source part get ids that point at what was added.
#include <gtest/gtest.h>

#include "files/xlsx/styles.h"
#include "files/xlsx/styles_write.h"

namespace qz {
namespace {

TEST(ArgbColor, Forms) {
    // A six-digit colour gets an FF alpha and is uppercased, and eight digits are kept as they
    // are. Short, empty or non-hex input gives opaque black, FF000000.
    const std::pair<const char*, const char*> cases[] = {
        {"#1f4e79", "FF1F4E79"}, {"80ff0000", "80FF0000"}, {"#abc", "FF000000"}, {"", "FF000000"}, {"#GG0000", "FF000000"}};
    for (auto [in, out] : cases) EXPECT_EQ(argbColor(in), out) << in;
}

TEST(StylesXml, SharedFontsAndFixedFirstFillsAndBorders) {
    // The three styles differ only in alignment or wrap, so they share one font. The fills always
    // begin with none and gray125, and the border list has one entry with all five edges empty.
    Workbook wb = newWorkbook();
    CellStyle a = defaultCellStyle();
    a.hAlign = HorizontalAlign::Center;
    CellStyle b = defaultCellStyle();
    b.wrap = true;
    wb.styles = {defaultCellStyle(), a, b};
    std::string xml = stylesXml(wb);
    EXPECT_NE(xml.find("<fonts count=\"1\">"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                       "patternType=\"gray125\"/></fill></fills>"),
              std::string::npos);
    EXPECT_NE(xml.find("<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"),
              std::string::npos);
    EXPECT_NE(xml.find("<cellXfs count=\"3\">"), std::string::npos);
    // No numFmts or dxfs elements are written when no style needs them.
    EXPECT_EQ(xml.find("numFmts"), std::string::npos);
    EXPECT_EQ(xml.find("dxfs"), std::string::npos);
    EXPECT_TRUE(readStyles(xml, defaultTheme()).styles == wb.styles);
}

// Line styles the model names and one it does not: each reads back as written.
TEST(StylesXml, BorderLineStylesReadBackByName) {
    Workbook wb = newWorkbook();
    // "wavy" is not a line style the model names: it is stored as BorderLine::Other, yet lineName
    // still gives back the name that was written.
    for (const char* name : {"thin", "mediumDashDotDot", "slantDashDot", "hair", "wavy"}) {
        CellStyle s = defaultCellStyle();
        s.border.set(BorderEdge::Top, borderSide(name, "#123456"));
        EXPECT_EQ(lineName(*s.border.get(BorderEdge::Top)), name);
        wb.styles.push_back(s);
    }
    EXPECT_EQ(wb.styles.back().border.get(BorderEdge::Top)->style, BorderLine::Other);
    const std::string xml = stylesXml(wb);
    EXPECT_NE(xml.find("<top style=\"wavy\">"), std::string::npos);
    EXPECT_TRUE(readStyles(xml, defaultTheme()).styles == wb.styles);
}

TEST(StylesXml, EveryFieldReadsBack) {
    Workbook wb = newWorkbook();
    CellStyle s = defaultCellStyle();
    s.fontName = "Georgia & Co";
    s.fontSize = 13.5;
    s.bold = s.italic = s.underline = s.strike = true;
    s.fontColor = "#9C0006";
    s.fill = "#FFC7CE";
    s.hAlign = HorizontalAlign::Right;
    s.vAlign = VerticalAlign::Top;
    s.wrap = true;
    s.textRotation = 45;
    s.border.set(BorderEdge::Left, BorderSide{BorderLine::Thin, "#FF0000"});
    s.border.set(BorderEdge::Bottom, BorderSide{BorderLine::Double, "#00FF00"});
    s.numFmtId = 164;
    s.numFmt = "0.000\"kg\"";
    CellStyle t = s;
    // Only the order of the border sides differs from s, so both styles have to share one border
    // entry.
    t.border.sides = {t.border.sides[1], t.border.sides[0]};  // same sides, other order
    t.numFmt = "0%";  // a built-in code keeps its own id
    t.numFmtId = 9;
    wb.styles = {defaultCellStyle(), s, t};
    std::string xml = stylesXml(wb);
    // Two borders are expected: the fixed empty first entry and one shared by s and t.
    EXPECT_NE(xml.find("<borders count=\"2\">"), std::string::npos) << "one border for both orders";
    auto back = readStyles(xml, defaultTheme()).styles;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[1], s);
    // "0%" is a built-in code and keeps id 9 instead of taking a custom id.
    EXPECT_EQ(back[2].numFmt, "0%");
    EXPECT_EQ(back[2].numFmtId, 9);
}

// Holds two fonts, the two fixed fills, one empty border, two cell formats and a Normal cell
// style, so it can be checked that the parts with nothing new stay byte for byte.
const char* kSource =
    "<?xml version=\"1.0\"?>\n<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" applyFont=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles></styleSheet>";

TEST(AppendStyles, NewStylesAfterTheSourceEntriesEverythingElseByteForByte) {
    Workbook wb = newWorkbook();
    wb.styles = readStyles(kSource, defaultTheme()).styles;
    // With no new styles, the source is returned exactly.
    EXPECT_EQ(appendStyles(kSource, wb), kSource) << "nothing new";
    CellStyle filled = wb.styles[1];
    filled.fill = "#FFEB9C";
    CellStyle pct = wb.styles[0];
    pct.numFmtId = 164;
    pct.numFmt = "0.0%";
    wb.styles.push_back(filled);
    wb.styles.push_back(pct);
    std::string out = appendStyles(kSource, wb);
    // Each of the two new styles adds its own font, so the fonts count goes from 2 to 4. numFmt
    // 164 is inserted in a new numFmts element ahead of fonts, and only the solid fill is added,
    // so fills count 3.
    EXPECT_NE(out.find("<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"0.0%\"/></numFmts><fonts count=\"4\">"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("<fills count=\"3\">"), std::string::npos);
    EXPECT_NE(out.find("<borders count=\"1\"><border/></borders>"), std::string::npos);
    EXPECT_NE(out.find("<cellXfs count=\"4\">"), std::string::npos);
    EXPECT_NE(out.find("<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"),
              std::string::npos);
    EXPECT_TRUE(readStyles(out, defaultTheme()).styles == wb.styles);
}

// Counts that are missing or wrong, and self-closing lists: ids still point
// at the entries added.
TEST(AppendStyles, SelfClosingListsAndCountsThatLie) {
    // Elements use an x: prefix, fonts has no count, fills is self-closing with a count of 9
    // though it holds nothing, and there is no borders element.
    const std::string source =
        "<?xml version=\"1.0\"?>\n<x:styleSheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<x:fonts><x:font><x:sz val=\"11\"/><x:name val=\"Calibri\"/></x:font></x:fonts><x:fills count=\"9\"/>"
        "<x:cellXfs count=\"1\"><x:xf numFmtId=\"0\" fontId=\"0\"/></x:cellXfs></x:styleSheet>";
    Workbook wb = newWorkbook();
    wb.styles = readStyles(source, defaultTheme()).styles;
    CellStyle s = wb.styles[0];
    s.italic = true;
    s.fill = "#00B050";
    s.border.set(BorderEdge::Top, BorderSide{BorderLine::Medium, "#000000"});
    wb.styles.push_back(s);
    std::string out = appendStyles(source, wb);
    // Counts are taken from the entries actually present: 1 + 1 fonts, and 0 + 1 fills once the
    // self-closing list is opened.
    EXPECT_NE(out.find("<x:fonts count=\"2\">"), std::string::npos) << out;
    EXPECT_NE(out.find("<x:fills count=\"1\"><x:fill><x:patternFill patternType=\"solid\">"), std::string::npos) << out;
    // The missing borders list is created holding only the new top border.
    EXPECT_NE(out.find("<x:borders count=\"1\"><x:border>"), std::string::npos) << out;
    auto back = readStyles(out, defaultTheme()).styles;
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1], s);
}

TEST(AppendDxfs, DifferentialFormatsReadBack) {
    DxfStyle d;
    d.fill = "#FFC7CE";
    d.fontColor = "#9C0006";
    d.bold = true;
    d.border = Border{};
    d.border->set(BorderEdge::Bottom, BorderSide{BorderLine::Thin, "#FF0000"});
    int first = -1;
    // first receives the index of the first dxf appended: 0 here, because kSource has none. The
    // dxfs element is placed after cellStyles.
    std::string out = appendDxfs(kSource, {d, DxfStyle{}}, first);
    EXPECT_EQ(first, 0);
    EXPECT_NE(out.find("</cellStyles><dxfs count=\"2\"><dxf>"), std::string::npos) << out;
    auto read = readStyles(out, defaultTheme()).dxfs;
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], d);
    // Appending to a part that already holds 2 dxfs puts the new one at index 2, and the count
    // becomes 3.
    std::string again = appendDxfs(out, {d}, first);
    EXPECT_EQ(first, 2);
    EXPECT_NE(again.find("<dxfs count=\"3\">"), std::string::npos);
}

}  // namespace
}  // namespace qz
