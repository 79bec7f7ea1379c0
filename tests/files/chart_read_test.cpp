// Charts: chart parts, drawing anchors, and anchor ↔ pixel geometry.
#include <gtest/gtest.h>

#include "files/xlsx/charts.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "tests/files/read_fixtures.h"

using namespace qz;
using namespace qz::test;

namespace {

// Prefix declarations for c: and a:, shared by the chart XML and the drawing XML.
const char* kChartNs = "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" "
                       "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

// Wraps the plot XML in chartSpace, chart and plotArea, after an empty layout.
std::string chartXml(const std::string& plot) {
    return std::string("<c:chartSpace ") + kChartNs + "><c:chart><c:plotArea><c:layout/>" + plot + "</c:plotArea></c:chart></c:chartSpace>";
}

// Builds one series: its index, any extra children, then a value reference under numRef with a
// one-point cache.
std::string series(int idx, const std::string& val, const std::string& extra = "") {
    return "<c:ser><c:idx val=\"" + std::to_string(idx) + "\"/>" + extra + "<c:val><c:numRef><c:f>" + val +
           "</c:f><c:numCache><c:ptCount val=\"1\"/></c:numCache></c:numRef></c:val></c:ser>";
}

// The from point sits at the given column and row with colOff 95250 EMU, which reads back as 10
// pixels at 9525 EMU each. twoCellAnchor adds a to point; other kinds get a 100 by 100 ext and no
// far corner.
std::string anchor(const std::string& kind, int c1, int r1, int c2, int r2, const std::string& inner) {
    auto point = [](const char* tag, int c, int r) {
        return std::string("<xdr:") + tag + "><xdr:col>" + std::to_string(c) + "</xdr:col><xdr:colOff>95250</xdr:colOff><xdr:row>" +
               std::to_string(r) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:" + tag + ">";
    };
    std::string body = point("from", c1, r1);
    if (kind == "twoCellAnchor") body += point("to", c2, r2);
    else body += "<xdr:ext cx=\"100\" cy=\"100\"/>";
    return "<xdr:" + kind + ">" + body + inner + "<xdr:clientData/></xdr:" + kind + ">";
}

// A chart frame that points at one of the drawing's relationship ids.
std::string graphic(const std::string& rid) {
    return "<xdr:graphicFrame><a:graphic><a:graphicData><c:chart r:id=\"" + rid + "\"/></a:graphicData></a:graphic></xdr:graphicFrame>";
}

// The drawing root declares the xdr, c, a and r prefixes around the anchors.
std::string drawingXml(const std::string& anchors) {
    return std::string("<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" ") + kChartNs +
           " xmlns:r=\"" + kRelNs + "\">" + anchors + "</xdr:wsDr>";
}

// The sheet has no column or row formats, so these defaults apply everywhere.
Sheet sheetOfTenCharColumns() {
    Sheet sh;
    sh.defaultColWidth = 10;  // 70 pixels
    sh.defaultRowHeight = 15;  // 20 pixels
    return sh;
}

}  // namespace

TEST(ChartPart, TypeGroupingAndSeries) {
    ThemeColors theme = defaultTheme();
    // barDir bar makes a Bar chart. Series 0 has its name reference trimmed and its lower-case
    // srgbClr upper-cased behind #. Series 1 uses a scheme colour, and series 2 has an empty value
    // reference and only a marker colour.
    SheetChart bar = readChartPart(
        chartXml("<c:barChart><c:barDir val=\"bar\"/><c:grouping val=\"clustered\"/>" +
                 series(0, "Sheet1!$B$2:$B$5",
                        "<c:tx><c:strRef><c:f> Sheet1!$B$1 </c:f></c:strRef></c:tx><c:spPr><a:solidFill><a:srgbClr val=\"ff0000\"/></a:solidFill></c:spPr>"
                        "<c:cat><c:strRef><c:f>Sheet1!$A$2:$A$5</c:f></c:strRef></c:cat>") +
                 series(1, "Sheet1!$C$2:$C$5", "<c:spPr><a:solidFill><a:schemeClr val=\"lt2\"><a:lumMod val=\"50000\"/></a:schemeClr></a:solidFill></c:spPr>") +
                 series(2, "", "<c:marker><a:schemeClr val=\"dk1\"/></c:marker>") + "</c:barChart>"),
        "chart1", theme);
    EXPECT_EQ(bar.id, "chart1");
    EXPECT_EQ(bar.type, ChartType::Bar);
    EXPECT_EQ(bar.grouping, "clustered");
    ASSERT_EQ(bar.series.size(), 3u);
    // The fields run index, name, categories, values and colour.
    EXPECT_EQ(bar.series[0], (ChartSeries{0, "Sheet1!$B$1", "Sheet1!$A$2:$A$5", "Sheet1!$B$2:$B$5", "#FF0000"}));
    EXPECT_EQ(bar.series[1].color, theme.lt2);  // scheme colours by slot name, modifiers ignored
    EXPECT_EQ(bar.series[2].valRef, std::nullopt);
    EXPECT_EQ(bar.series[2].color, std::nullopt);  // outside spPr only accents count

    // barDir col makes the 3-D bar chart a Column; with no grouping element, grouping stays unset.
    SheetChart column = readChartPart(chartXml("<c:bar3DChart><c:barDir val=\"col\"/>" + series(4, "A1") +
                                               "</c:bar3DChart>"), "chart2", theme);
    EXPECT_EQ(column.type, ChartType::Column);
    EXPECT_EQ(column.grouping, std::nullopt);
    EXPECT_EQ(column.series[0].idx, 4);

    // A barChart comes first, then a lineChart; valAx is not a plot.
    SheetChart mixed = readChartPart(chartXml("<c:barChart><c:barDir val=\"bar\"/></c:barChart><c:lineChart>" +
                                              series(0, "A1", "<c:marker><a:schemeClr val=\"accent3\"/></c:marker>") +
                                              "</c:lineChart><c:valAx/>"), "chart3", theme);
    EXPECT_EQ(mixed.type, ChartType::Unknown);  // the last plot wins
    // The accent in the line series' marker counts as its colour.
    EXPECT_EQ(mixed.series[0].color, theme.accent3);
}

TEST(DrawingAnchors, OnlyChartsWithUsableSeries) {
    ThemeColors theme = defaultTheme();
    // chart1 has a usable reference, chart2 has only #ref!, and chart3 has a plain A1.
    std::map<std::string, SheetChart> charts = {
        {"chart1", readChartPart(chartXml("<c:barChart>" + series(0, "Sheet1!$B$2:$B$5") + "</c:barChart>"), "chart1", theme)},
        {"chart2", readChartPart(chartXml("<c:barChart>" + series(0, "#ref!") + "</c:barChart>"), "chart2", theme)},
        {"chart3", readChartPart(chartXml("<c:barChart>" + series(0, "A1") + "</c:barChart>"), "chart3", theme)},
    };
    // rId4 is an image, and rId9 has no entry in charts.
    std::map<std::string, std::string> rels = {{"rId1", "../charts/chart1.xml"}, {"rId2", "../charts/Chart2.xml"},
                                               {"rId3", "../charts/chart3.xml"}, {"rId4", "../media/image1.png"},
                                               {"rId9", "../charts/chart9.xml"}};
    std::string drawing = drawingXml(
        anchor("twoCellAnchor", 1, 2, 6, 12, graphic("rId1")) +                                     // 0: taken
        anchor("twoCellAnchor", 0, 0, 3, 3, "<xdr:pic><a:blip r:embed=\"rId4\"/></xdr:pic>") +    // 1: picture
        "<xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/>" + graphic("rId3") + "</xdr:absoluteAnchor>" +  // 2: no from
        anchor("twoCellAnchor", 2, 2, 4, 4, graphic("rId2")) +                                      // 3: #REF! only
        anchor("oneCellAnchor", 8, 1, 0, 0, graphic("rId3")) +                                      // 4: taken
        anchor("twoCellAnchor", 1, 2, 6, 12, graphic("rId3")) +                                     // 5: same place as 0
        anchor("twoCellAnchor", 9, 9, 10, 10, graphic("rId9")));                                    // 6: no chart part
    // The drawing path is copied into each result.
    auto read = readDrawingAnchors(drawing, rels, charts, "xl/drawings/drawing1.xml");
    // Only anchors 0 and 4 remain. The dropped ones are the picture, the anchor without from,
    // chart2's anchor, anchor 5 repeating chart3 at anchor 0's place, and chart9's anchor.
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].id, "chart1");
    EXPECT_EQ(read[0].anchorIndex, 0);
    // ChartAnchor is column, row, column offset and row offset in pixels; the 95250 EMU offset
    // reads as 10.
    EXPECT_EQ(read[0].from, (ChartAnchor{1, 2, 10, 0}));
    EXPECT_EQ(read[0].to, (ChartAnchor{6, 12, 10, 0}));
    EXPECT_EQ(read[0].drawingPath, "xl/drawings/drawing1.xml");
    EXPECT_EQ(read[1].id, "chart3");
    // anchorIndex counts every anchor element, dropped ones included, so chart3 reports 4.
    EXPECT_EQ(read[1].anchorIndex, 4);
    EXPECT_EQ(read[1].to, read[1].from);  // one-cell anchor
}

TEST(Geometry, AnchorsAndRectangles) {
    Sheet sh = sheetOfTenCharColumns();
    // x is column 1's left edge, 70, plus 10, giving 80. The right edge is column 6 at 420, so w
    // is 340. Both corners are on row 0, which gives a height of 0.
    PixelRect r = anchorRect(sh, {1, 0, 10, 0}, {6, 0, 0, 0});
    EXPECT_EQ(r.x, 80);
    EXPECT_EQ(r.w, 340);
    EXPECT_EQ(r.h, 40);  // raised to the minimum
    PixelRect one = anchorRect(sh, {3, 4, 0, 0}, {3, 4, 0, 0});
    // Both corners are the same cell: x is 3*70 = 210, y is 4*20 = 80, and the width and height
    // are raised to 40.
    EXPECT_EQ(one, (PixelRect{210, 80, 40, 40}));

    // Column 2 gets width 20, column 3 is hidden, and row 2 gets height 30.
    sh.columns.set({ColumnFormat{2, 2, 20, false, std::nullopt}, ColumnFormat{3, 3, 5, true, std::nullopt}});
    sh.rows.mut()[2] = RowFormat{2, 30, false, std::nullopt, true};
    // Width 20 gives 140 pixels, against 70 for width 10; a hidden column has 0.
    EXPECT_EQ(columnPixelWidth(sh, 2), 140);
    EXPECT_EQ(columnPixelWidth(sh, 3), 0);
    // columnLeft(5) is the sum of columns 1 to 4.
    EXPECT_EQ(columnLeft(sh, 5), 70 + 140 + 0 + 70);
    // A height of 30 gives 40 pixels, against 20 for the default 15.
    EXPECT_EQ(rowPixelHeight(sh, 2), 40);
    // rowTop(4) is the sum of rows 1 to 3.
    EXPECT_EQ(rowTop(sh, 4), 20 + 40 + 20);

    AnchorPair a = rectToAnchors(sh, 220, 65, 10, 10);
    EXPECT_EQ(a.from, (ChartAnchor{3, 2, 10, 5}));  // column D starts at 210 (C is hidden), row 3 at 60
    // Negative coordinates clamp to the top-left corner with zero offsets.
    EXPECT_EQ(rectToAnchors(sh, -5, -5, 40, 40).from, (ChartAnchor{0, 0, 0, 0}));
    AnchorPair far = rectToAnchors(sh, 1e9, 1e9, 40, 40);
    // 1e9 pixels lies past every column, so the far corner is clamped with offset 0.
    EXPECT_EQ(far.to.col, std::max(sh.viewMaxCol + 8, 32) - 1);
    EXPECT_EQ(far.to.colOffPx, 0);
    // Round trip: the rectangle of the anchors of a rectangle is that rectangle.
    Sheet plain = sheetOfTenCharColumns();
    // On the plain sheet, anchors built from a rectangle map back to it exactly, offsets included.
    AnchorPair back = rectToAnchors(plain, 123, 77, 300, 200);
    EXPECT_EQ(anchorRect(plain, back.from, back.to), (PixelRect{123, 77, 300, 200}));
}

TEST(ReadCharts, SheetChartsComeFromItsDrawing) {
    std::string chart = chartXml("<c:barChart><c:barDir val=\"col\"/>" + series(0, "Sheet1!$B$2:$B$5") + "</c:barChart>");
    std::string ws = worksheetXml("<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData><drawing r:id=\"rId5\"/>");
    // The worksheet's rId5 leads to drawing1, whose rId1 leads to chart7.xml.
    std::string bytes = makePackage(
        {{"Sheet1", ws}},
        {{"xl/charts/chart7.xml", chart},
          {"xl/worksheets/_rels/sheet1.xml.rels",
           "<Relationships><Relationship Id=\"rId5\" Target=\"../drawings/drawing1.xml\"/></Relationships>"},
          {"xl/drawings/drawing1.xml", drawingXml(anchor("twoCellAnchor", 1, 2, 6, 30, graphic("rId1")))},
          {"xl/drawings/_rels/drawing1.xml.rels", "<Relationships><Relationship Id=\"rId1\" Target=\"../charts/chart7.xml\"/></Relationships>"}});
    Workbook wb = readXlsx(bytes, "c.xlsx");
    const Sheet& sh = wb.sheet(0);
    ASSERT_EQ(sh.charts->size(), 1u);
    // The chart id is the chart part's file name without its extension.
    EXPECT_EQ(sh.charts->at(0).id, "chart7");
    EXPECT_EQ(sh.charts->at(0).type, ChartType::Column);
    EXPECT_EQ(sh.charts->at(0).drawingPath, "xl/drawings/drawing1.xml");
    EXPECT_GE(sh.viewMaxRow, 33);  // the extent covers the chart's far corner
    // Anchors that have just been read are not marked dirty.
    EXPECT_FALSE(sh.charts->at(0).dirtyAnchor);
}
