/*
 * Edits and builds the DrawingML for a sheet's charts by splicing text, so the rest of each part
 * is left as it was. rewriteChartSeries rereads a chart part with the chart reader and replaces
 * only the f texts of tx, cat and val references that differ from the model. rewriteDrawingAnchors
 * rewrites the from and to points and the extent of anchors marked dirty. chartPartXml,
 * chartAnchorXml, newDrawingXml and appendAnchors produce the text for charts written new.
 * nextShapeId and drawingPrefix fit those new anchors to an existing drawing's ids and prefix.
 */
#include "files/xlsx/writer_drawing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <tuple>

#include "files/xlsx/charts.h"
#include "files/xlsx/styles_write.h"
#include "files/xlsx/writer_xml.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

const char* kDrawingNs = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
const char* kMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
const char* kChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";
const char* kRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Compares local names only, so anchors match whatever prefix the drawing uses.
bool isAnchor(std::string_view qname) {
    auto l = xp::localName(qname);
    return l == "twoCellAnchor" || l == "oneCellAnchor" || l == "absoluteAnchor";
}

// Only direct children of the root count. Their order is the anchor index that
// SheetChart::anchorIndex refers to.
std::vector<xp::Element> anchors(std::string_view text) {
    std::vector<xp::Element> out;
    auto root = xp::rootElement(text);
    if (!root) return out;
    for (const auto& c : xp::children(text, *root))
        if (isAnchor(c.qname)) out.push_back(c);
    return out;
}

std::string emu(double px) { return std::to_string(std::llround(px * kEmuPerPixel)); }
// Rounds to the nearest cell and clamps negatives to 0: -0.4 gives 0, 2.6 gives 3.
std::string cellIndex(double v) { return std::to_string(std::max(0LL, std::llround(v))); }

// Sets the text of the point element's children col, colOff, row, rowOff.
std::string setPoint(std::string_view pointXml, const ChartAnchor& a) {
    // Each value re-finds the root, because the previous splice moved offsets. Missing children
    // are skipped. A self-closing child such as "<xdr:col/>" is cut at its last '/' to "<xdr:col"
    // and becomes "<xdr:col>3</xdr:col>".
    std::string out(pointXml);
    auto root = xp::rootElement(out);
    if (!root) return out;
    const std::pair<const char*, std::string> values[] = {
        {"col", cellIndex(a.col)}, {"colOff", emu(a.colOffPx)}, {"row", cellIndex(a.row)}, {"rowOff", emu(a.rowOffPx)}};
    for (const auto& [name, value] : values) {
        root = xp::rootElement(out);
        auto el = xp::firstChild(out, *root, name);
        if (!el) continue;
        if (el->selfClosing) {
            std::string tag(el->startTag(out));
            tag = tag.substr(0, tag.rfind('/'));
            out = xp::splice(out, el->begin, el->end, tag + ">" + value + "</" + std::string(el->qname) + ">");
        } else {
            out = xp::splice(out, el->openEnd, el->closeBegin, value);
        }
    }
    return out;
}

// Replaces the from and to points, then gives the pixel size of the new cell rectangle to the
// first ext element inside the anchor that carries cx or cy. Only that first such ext is changed.
std::string editAnchor(std::string_view anchorXml, const SheetChart& chart, const Sheet& sheet) {
    std::string out(anchorXml);
    auto root = xp::rootElement(out);
    if (auto from = xp::firstChild(out, *root, "from"))
        out = xp::splice(out, from->begin, from->end, setPoint(from->whole(out), chart.from));
    root = xp::rootElement(out);
    if (auto to = xp::firstChild(out, *root, "to"))
        out = xp::splice(out, to->begin, to->end, setPoint(to->whole(out), chart.to));
    PixelRect rect = anchorRect(sheet, chart.from, chart.to);
    root = xp::rootElement(out);
    std::size_t pos = root->openEnd;
    while (auto ext = xp::findElement(out, "ext", pos, root->closeBegin)) {
        std::string tag(ext->startTag(out));
        if (xp::attr(tag, "cx") || xp::attr(tag, "cy")) {
            if (xp::attr(tag, "cx")) tag = xp::setAttr(tag, "cx", emu(rect.w));
            if (xp::attr(tag, "cy")) tag = xp::setAttr(tag, "cy", emu(rect.h));
            out = xp::splice(out, ext->begin, ext->openEnd, tag);
            break;
        }
        // Moves past this start tag, so the search continues after an ext without cx or cy.
        pos = ext->openEnd;
    }
    return out;
}

// argbColor yields AARRGGBB; dropping the first two characters leaves RRGGBB for srgbClr.
std::string hexColour(const std::string& c) { return argbColor(c).substr(2); }

// idx and order are both the series' position i. Line series put the colour on a line outline and
// turn markers off. Bar series use it as a fill and add invertIfNegative. Only the references the
// series has are written.
std::string seriesXml(const ChartSeries& s, std::size_t i, bool line) {
    std::string o = "<c:ser><c:idx val=\"" + std::to_string(i) + "\"/><c:order val=\"" + std::to_string(i) + "\"/>";
    if (s.titleRef) o += "<c:tx><c:strRef><c:f>" + escapeXml(*s.titleRef) + "</c:f></c:strRef></c:tx>";
    if (s.color) {
        std::string fill = "<a:solidFill><a:srgbClr val=\"" + hexColour(*s.color) + "\"/></a:solidFill>";
        o += line ? "<c:spPr><a:ln w=\"28575\">" + fill + "</a:ln></c:spPr>" : "<c:spPr>" + fill + "</c:spPr>";
    }
    if (line) o += "<c:marker><c:symbol val=\"none\"/></c:marker>";
    else o += "<c:invertIfNegative val=\"0\"/>";
    if (s.catRef) o += "<c:cat><c:strRef><c:f>" + escapeXml(*s.catRef) + "</c:f></c:strRef></c:cat>";
    if (s.valRef) o += "<c:val><c:numRef><c:f>" + escapeXml(*s.valRef) + "</c:f></c:numRef></c:val>";
    if (line) o += "<c:smooth val=\"0\"/>";
    return o + "</c:ser>";
}

// The f element holding a series reference inside tx, cat or val, found the
// way the chart reader finds it.
std::optional<xp::Element> referenceElement(std::string_view text, const xp::Element& part) {
    // numRef is looked for before numLit, then strRef before strLit; the first holder found
    // decides. With no holder, any f inside the part is used.
    for (auto kinds : {std::pair{"numRef", "numLit"}, std::pair{"strRef", "strLit"}}) {
        auto holder = xp::firstChild(text, part, kinds.first);
        if (!holder) holder = xp::firstChild(text, part, kinds.second);
        if (holder) return xp::findElement(text, "f", holder->openEnd, holder->closeBegin);
    }
    return xp::findElement(text, "f", part.openEnd, part.closeBegin);
}

// Case-insensitive test for a local name ending in "chart", such as barChart or lineChart.
bool endsWithChart(std::string_view name) {
    if (name.size() < 5) return false;
    std::string tail(name.substr(name.size() - 5));
    for (auto& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == "chart";
}

}  // namespace

// Returns the text unchanged when series counts differ, no reference differs, there is no plotArea
// or plot element, or the ser count disagrees. Series are matched by position. A reference is
// written only where the model has one that differs; a reference the model dropped is left in
// place.
std::string rewriteChartSeries(std::string_view chartText, const SheetChart& chart, const ThemeColors& theme) {
    const SheetChart read = readChartPart(chartText, chart.id, theme);
    if (read.series.size() != chart.series.size()) return std::string(chartText);
    bool differs = false;
    for (std::size_t i = 0; i < read.series.size(); ++i) {
        const auto& a = read.series[i];
        const auto& b = chart.series[i];
        differs = differs || a.titleRef != b.titleRef || a.catRef != b.catRef || a.valRef != b.valRef;
    }
    if (!differs) return std::string(chartText);
    auto plotArea = xp::findElement(chartText, "plotArea");
    if (!plotArea) return std::string(chartText);
    std::optional<xp::Element> plot;
    for (const auto& c : xp::children(chartText, *plotArea))
        if (endsWithChart(xp::localName(c.qname))) plot = c;
    if (!plot) return std::string(chartText);
    auto sers = xp::childrenNamed(chartText, *plot, "ser");
    if (sers.size() != chart.series.size()) return std::string(chartText);
    std::vector<std::pair<xp::Element, std::string>> edits;  // f element -> new reference
    for (std::size_t i = 0; i < sers.size(); ++i) {
        const auto& want = chart.series[i];
        const auto& have = read.series[i];
        const std::tuple<const char*, const std::optional<std::string>*, const std::optional<std::string>*> fields[] = {
            {"tx", &want.titleRef, &have.titleRef}, {"cat", &want.catRef, &have.catRef}, {"val", &want.valRef, &have.valRef}};
        for (const auto& [name, w, h] : fields) {
            if (!*w || *w == *h) continue;
            auto child = xp::firstChild(chartText, sers[i], name);
            // A self-closing tx, cat or val holds no f to edit.
            if (!child || child->selfClosing) continue;
            auto f = referenceElement(chartText, *child);
            if (f && !f->selfClosing) edits.emplace_back(*f, **w);
        }
    }
    // Splicing from the end backwards keeps the offsets of earlier edits valid.
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first.begin > b.first.begin; });
    std::string out(chartText);
    for (const auto& [f, ref] : edits) out = xp::splice(out, f.openEnd, f.closeBegin, escapeXml(ref));
    return out;
}

std::string rewriteDrawingAnchors(std::string_view drawingText, const std::vector<SheetChart>& charts,
                                  const Sheet& sheet) {
    std::string out(drawingText);
    for (const SheetChart& chart : charts) {
        // Skips charts whose anchor is not dirty, or whose index is missing, negative, or beyond
        // the drawing's anchors.
        if (!chart.dirtyAnchor || !chart.anchorIndex || *chart.anchorIndex < 0) continue;
        // Anchors are listed again on the current text, because earlier splices moved offsets.
        // Indices still hold, since the number of anchors does not change.
        auto list = anchors(out);
        if (static_cast<std::size_t>(*chart.anchorIndex) >= list.size()) continue;
        const xp::Element& a = list[static_cast<std::size_t>(*chart.anchorIndex)];
        out = xp::splice(out, a.begin, a.end, editAnchor(a.whole(out), chart, sheet));
    }
    return out;
}

// Builds a new chart part with one category and one value axis, tied to the plot through the fixed
// ids 500000001 and 500000002. Grouping defaults to "standard" for line charts and "clustered" for
// bar charts. ChartType::Bar gives horizontal bars; other non-line types give columns.
std::string chartPartXml(const SheetChart& chart) {
    const bool line = chart.type == ChartType::Line;
    std::string o = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    o += std::string("<c:chartSpace xmlns:c=\"") + kChartNs + "\" xmlns:a=\"" + kMainNs + "\" xmlns:r=\"" + kRelNs + "\">";
    o += "<c:roundedCorners val=\"0\"/><c:chart><c:autoTitleDeleted val=\"1\"/><c:plotArea><c:layout/>";
    const std::string grouping = chart.grouping.value_or(line ? "standard" : "clustered");
    if (line) {
        o += "<c:lineChart><c:grouping val=\"" + escapeXml(grouping) + "\"/><c:varyColors val=\"0\"/>";
    } else {
        o += std::string("<c:barChart><c:barDir val=\"") + (chart.type == ChartType::Bar ? "bar" : "col") +
             "\"/><c:grouping val=\"" + escapeXml(grouping) + "\"/><c:varyColors val=\"0\"/>";
    }
    for (std::size_t i = 0; i < chart.series.size(); ++i) o += seriesXml(chart.series[i], i, line);
    if (line) {
        o += "<c:marker val=\"1\"/><c:axId val=\"500000001\"/><c:axId val=\"500000002\"/></c:lineChart>";
    } else {
        // Stacked groupings need full overlap, or the series would be drawn side by side instead
        // of on top of each other.
        if (grouping == "stacked" || grouping == "percentStacked") o += "<c:overlap val=\"100\"/>";
        o += "<c:gapWidth val=\"150\"/><c:axId val=\"500000001\"/><c:axId val=\"500000002\"/></c:barChart>";
    }
    // For horizontal bars the axes swap sides: categories on the left, values along the bottom.
    const bool horizontal = chart.type == ChartType::Bar;
    o += std::string("<c:catAx><c:axId val=\"500000001\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
                     "<c:delete val=\"0\"/><c:axPos val=\"") + (horizontal ? "l" : "b") +
         "\"/><c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:majorTickMark val=\"out\"/><c:minorTickMark "
         "val=\"none\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"500000002\"/><c:crosses val=\"autoZero\"/>"
         "<c:auto val=\"1\"/><c:lblAlgn val=\"ctr\"/><c:lblOffset val=\"100\"/><c:noMultiLvlLbl val=\"0\"/></c:catAx>";
    o += std::string("<c:valAx><c:axId val=\"500000002\"/><c:scaling><c:orientation val=\"minMax\"/></c:scaling>"
                     "<c:delete val=\"0\"/><c:axPos val=\"") + (horizontal ? "b" : "l") +
         "\"/><c:majorGridlines/><c:numFmt formatCode=\"General\" sourceLinked=\"1\"/><c:majorTickMark val=\"out\"/>"
         "<c:minorTickMark val=\"none\"/><c:tickLblPos val=\"nextTo\"/><c:crossAx val=\"500000001\"/><c:crosses "
         "val=\"autoZero\"/><c:crossBetween val=\"between\"/></c:valAx>";
    o += "</c:plotArea><c:legend><c:legendPos val=\"b\"/><c:overlay val=\"0\"/></c:legend><c:plotVisOnly val=\"1\"/>"
         "<c:dispBlanksAs val=\"gap\"/></c:chart></c:chartSpace>";
    return o;
}

std::string chartAnchorXml(const SheetChart& chart, const std::string& chartRelId, int frameId,
                           std::string_view prefix) {
    // An empty prefix produces unprefixed names, for a drawing whose root uses a default
    // namespace.
    auto q = [&](std::string_view name) {
        return prefix.empty() ? std::string(name) : std::string(prefix) + ":" + std::string(name);
    };
    auto point = [&](const char* name, const ChartAnchor& a) {
        return "<" + q(name) + "><" + q("col") + ">" + cellIndex(a.col) + "</" + q("col") + "><" + q("colOff") + ">" +
               emu(a.colOffPx) + "</" + q("colOff") + "><" + q("row") + ">" + cellIndex(a.row) + "</" + q("row") +
               "><" + q("rowOff") + ">" + emu(a.rowOffPx) + "</" + q("rowOff") + "></" + q(name) + ">";
    };
    // frameId is used both as the cNvPr id and in the name, for example "Chart 5".
    const std::string id = std::to_string(frameId);
    // The a, c and r parts declare their own namespaces, so the anchor fits
    // any drawing whatever its root declares.
    return "<" + q("twoCellAnchor") + ">" + point("from", chart.from) + point("to", chart.to) + "<" +
           q("graphicFrame") + " macro=\"\"><" + q("nvGraphicFramePr") + "><" + q("cNvPr") + " id=\"" + id +
           "\" name=\"Chart " + id + "\"/><" + q("cNvGraphicFramePr") + "/></" + q("nvGraphicFramePr") + "><" +
           q("xfrm") + " xmlns:a=\"" + kMainNs + "\"><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></" + q("xfrm") +
           "><a:graphic xmlns:a=\"" + kMainNs +
           "\"><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart xmlns:c=\"" +
           kChartNs + "\" xmlns:r=\"" + kRelNs + "\" r:id=\"" + escapeXml(chartRelId) + "\"/></a:graphicData></a:graphic></" +
           q("graphicFrame") + "><" + q("clientData") + "/></" + q("twoCellAnchor") + ">";
}

std::string newDrawingXml(const std::string& anchorsXml) {
    // Uses the xdr prefix, which is the prefix writeSheetCharts passes for anchors in a new
    // drawing.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<xdr:wsDr xmlns:xdr=\"") +
           kDrawingNs + "\" xmlns:a=\"" + kMainNs + "\">" + anchorsXml + "</xdr:wsDr>";
}

// anchorsBefore is set even when there is no root and the text is returned unchanged. A
// self-closing root is opened through insertChildInOrder. Otherwise the anchors go just before the
// closing tag, after every existing child.
std::string appendAnchors(std::string_view drawingText, const std::string& anchorsXml, int& anchorsBefore) {
    anchorsBefore = static_cast<int>(anchors(drawingText).size());
    auto root = xp::rootElement(drawingText);
    if (!root) return std::string(drawingText);
    if (root->selfClosing) return xp::insertChildInOrder(drawingText, *root, "", {}, anchorsXml);
    return xp::splice(drawingText, root->closeBegin, root->closeBegin, anchorsXml);
}

std::string drawingPrefix(std::string_view drawingText) {
    auto root = xp::rootElement(drawingText);
    // Falls back to "xdr" when the text has no root element.
    return root ? std::string(xp::prefixOf(root->qname)) : std::string("xdr");
}

// Scans every cNvPr element anywhere in the text and skips ids that do not parse as numbers. The
// result is the largest id plus 1, at least 2, and capped at 2^30. For example, ids 2, 5 and "x"
// give 6.
int nextShapeId(std::string_view drawingText) {
    long long best = 1;
    std::size_t pos = 0;
    while (auto el = xp::findElement(drawingText, "cNvPr", pos)) {
        if (auto id = xp::attr(el->startTag(drawingText), "id")) {
            try {
                best = std::max(best, std::stoll(std::string(*id)));
            } catch (...) {
            }
        }
        pos = el->openEnd;
    }
    return static_cast<int>(std::min<long long>(best + 1, 1 << 30));
}

}  // namespace qz
