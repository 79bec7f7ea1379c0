/*
 * Reads charts from spreadsheet drawing XML and converts their anchors between cell positions and
 * pixels. readChartPart turns one chart part into a SheetChart with its type, grouping and series.
 * readDrawingAnchors then matches each anchor in a drawing to an already-read chart through the
 * drawing's relationships, and copies that chart with its position. The pixel helpers turn column
 * widths and row heights into offsets. anchorRect converts anchors to a pixel rectangle and
 * rectToAnchors converts back, both holding each side to at least 40 pixels.
 */
#include "files/xlsx/charts.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "files/xlsx/styles.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {

double roundHalfUp(double v) { return std::floor(v + 0.5); }

std::string lower(std::string_view s) {
    std::string o(s);
    for (auto& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return o;
}

bool endsWithChart(std::string_view name) {
    return name.size() >= 5 && lower(name.substr(name.size() - 5)) == "chart";
}

// "chart<digits>" when the target's file name is chart<digits>.xml.
std::optional<std::string> chartKeyOf(std::string_view target) {
    // Example: "../charts/Chart12.xml" is lowered and loses ".xml"; its trailing digits "12"
    // follow "chart", which gives "chart12". A name with no digits after "chart" gives nothing.
    std::string t = lower(target);
    if (!t.ends_with(".xml")) return std::nullopt;
    t.resize(t.size() - 4);
    std::size_t d = t.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(t[d - 1]))) --d;
    if (d == t.size() || d < 5 || t.substr(d - 5, 5) != "chart") return std::nullopt;
    return "chart" + t.substr(d);
}

std::optional<std::string> seriesRef(pugi::xml_node part) {
    // Number references are preferred over string ones, and either is preferred over a formula
    // element anywhere else in the part. An empty formula text counts as no reference.
    if (!part) return std::nullopt;
    pugi::xml_node f;
    pugi::xml_node num = xml::child(part, "numRef");
    if (!num) num = xml::child(part, "numLit");
    if (num) f = xml::descendant(num, "f");
    if (!f) {
        pugi::xml_node str = xml::child(part, "strRef");
        if (!str) str = xml::child(part, "strLit");
        if (str) f = xml::descendant(str, "f");
    }
    if (!f) f = xml::descendant(part, "f");
    std::string t = xml::text(f);
    if (t.empty()) return std::nullopt;
    return t;
}

pugi::xml_node firstWithVal(pugi::xml_node start, std::string_view name) {
    for (pugi::xml_node n : xml::descendants(start, name))
        if (xml::attr(n, "val")) return n;
    return {};
}

std::optional<std::string> seriesColor(pugi::xml_node ser, const ThemeColors& theme) {
    // Colours are sought in the series' shape properties when those exist, and otherwise anywhere
    // in the series. An explicit RGB colour wins over a scheme colour.
    pugi::xml_node spPr = xml::child(ser, "spPr");
    pugi::xml_node scope = spPr ? spPr : ser;
    if (pugi::xml_node rgb = firstWithVal(scope, "srgbClr")) {
        ColorSpec spec;
        spec.rgb = std::string(xml::attrOr(rgb, "val"));
        return resolveColor(&spec, theme, std::nullopt);
    }
    if (pugi::xml_node scheme = firstWithVal(scope, "schemeClr")) {
        std::string_view name = xml::attrOr(scheme, "val");
        // Outside shape properties only accent colours are taken. Only the listed theme slots
        // resolve, so any other scheme name gives no colour.
        if (!spPr && !name.starts_with("accent")) return std::nullopt;
        static const char* allowed[] = {"accent1", "accent2", "accent3", "accent4", "accent5", "accent6",
                                        "dk1",     "lt1",     "dk2",     "lt2"};
        for (const char* a : allowed)
            if (name == a) return themeSlotByName(theme, name);
    }
    return std::nullopt;
}

int intText(pugi::xml_node n) {
    auto v = xml::parseNumber(xml::text(n));
    // Missing or unparsable values read as 0, and so does anything beyond ±2e9, which keeps the
    // int cast in range.
    if (!v || *v < -2e9 || *v > 2e9) return 0;
    return static_cast<int>(*v);
}

double emuToPx(pugi::xml_node n) {
    auto v = xml::parseNumber(xml::text(n));
    return v ? roundHalfUp(*v / kEmuPerPixel) : 0;
}

ChartAnchor readAnchorPoint(pugi::xml_node p) {
    ChartAnchor a;
    a.col = intText(xml::child(p, "col"));
    a.row = intText(xml::child(p, "row"));
    a.colOffPx = emuToPx(xml::child(p, "colOff"));
    a.rowOffPx = emuToPx(xml::child(p, "rowOff"));
    return a;
}

// Column width in characters becomes pixels at 7 per character: width 8.43 gives floor((2158.08 +
// 18) / 256 × 7) = 59. Row height in points becomes pixels at 96/72: 15 points gives 20.
double widthToPx(double w) { return std::floor((256 * w + 18) / 256 * 7); }
double heightToPx(double p) { return roundHalfUp(p * 96 / 72); }

// Widths of columns 1 … n (index 0 unused); the first record covering a column wins.
std::vector<double> columnWidths(const Sheet& sheet, int n) {
    // Records are walked from last to first, so earlier records overwrite later ones where they
    // overlap. Hidden columns count as zero width, and only columns 1 … n are filled.
    std::vector<double> w(static_cast<std::size_t>(n) + 1, widthToPx(sheet.defaultColWidth));
    const auto& cols = sheet.columns.get();
    for (auto it = cols.rbegin(); it != cols.rend(); ++it) {
        double px = it->hidden ? 0 : widthToPx(it->width);
        for (int c = std::max(it->min, 1); c <= std::min(it->max, n); ++c) w[static_cast<std::size_t>(c)] = px;
    }
    return w;
}

double rowPx(const RowFormat& r) { return r.hidden ? 0 : heightToPx(r.height); }

// A pixel position to (index − 1, offset) over at most `limit` columns or rows.
template <class SizeOf>
std::pair<int, double> pointOn(double pos, int limit, SizeOf sizeOf) {
    // Example with 64-pixel columns: pos 100 passes column 1 (0–64) and lands in column 2, giving
    // {1, 36}. Zero-width items are skipped because pos must lie strictly below an item's right
    // edge. A position past the last item gives {limit − 1, 0}.
    pos = std::max(0.0, pos);
    double left = 0;
    for (int i = 1; i <= limit; ++i) {
        double right = left + sizeOf(i);
        if (right > pos) return {i - 1, roundHalfUp(pos - left)};
        left = right;
    }
    return {limit - 1, 0};
}

}  // namespace

SheetChart readChartPart(std::string_view text, const std::string& id, const ThemeColors& theme) {
    SheetChart chart;
    chart.id = id;
    std::string buf(text);
    pugi::xml_document doc;
    xml::parseInPlace(doc, buf);
    pugi::xml_node plotArea = xml::descendant(doc, "plotArea");
    pugi::xml_node plot;
    // Among the plot area's element children, the last one whose local name ends in "chart", in
    // any case, becomes the plot. Without one, the chart keeps only its id.
    for (pugi::xml_node n = plotArea.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && endsWithChart(xml::localName(n.name()))) plot = n;
    if (!plot) return chart;
    std::string_view kind = xml::localName(plot.name());
    // A bar chart is Bar only when barDir is "bar"; any other or missing direction gives Column,
    // and all other plot kinds are Unknown.
    if (kind == "barChart" || kind == "bar3DChart")
        chart.type = xml::attrOr(xml::child(plot, "barDir"), "val") == "bar" ? ChartType::Bar : ChartType::Column;
    else
        chart.type = ChartType::Unknown;
    if (auto g = xml::attrValue(xml::child(plot, "grouping"), "val")) chart.grouping = std::string(*g);
    xml::forEachChild(plot, "ser", [&](pugi::xml_node ser) {
        ChartSeries s;
        if (auto idx = xml::attrNumber(xml::child(ser, "idx"), "val"); idx && *idx > -2e9 && *idx < 2e9)
            s.idx = static_cast<int>(*idx);
        s.titleRef = seriesRef(xml::child(ser, "tx"));
        s.catRef = seriesRef(xml::child(ser, "cat"));
        s.valRef = seriesRef(xml::child(ser, "val"));
        s.color = seriesColor(ser, theme);
        chart.series.push_back(std::move(s));
    });
    return chart;
}

std::vector<SheetChart> readDrawingAnchors(std::string_view drawingText, const std::map<std::string, std::string>& rels,
                                           const std::map<std::string, SheetChart>& charts, const std::string& drawingPath) {
    std::vector<SheetChart> out;
    std::string buf(drawingText);
    pugi::xml_document doc;
    xml::parseInPlace(doc, buf);
    // index counts every anchor of the three kinds, including those skipped below, so anchorIndex
    // is the anchor's position among all anchors in the drawing.
    int index = 0;
    for (pugi::xml_node a = doc.document_element().first_child(); a; a = a.next_sibling()) {
        if (a.type() != pugi::node_element) continue;
        std::string_view kind = xml::localName(a.name());
        if (kind != "twoCellAnchor" && kind != "oneCellAnchor" && kind != "absoluteAnchor") continue;
        int anchorIndex = index++;
        pugi::xml_node fromEl = xml::child(a, "from");
        if (!fromEl) continue;
        ChartAnchor from = readAnchorPoint(fromEl);
        pugi::xml_node toEl = xml::child(a, "to");
        // An anchor without a to element spans only its from point.
        ChartAnchor to = toEl ? readAnchorPoint(toEl) : from;

        std::optional<std::string> key;
        // The last chart reference whose relationship resolves to a chart<digits>.xml target
        // decides the key.
        for (pugi::xml_node c : xml::descendants(a, "chart")) {
            auto id = xml::attrValue(c, "id");
            if (!id) continue;
            auto rel = rels.find(std::string(*id));
            if (rel == rels.end()) continue;
            if (auto k = chartKeyOf(rel->second)) key = k;
        }
        if (!key) continue;
        auto found = charts.find(*key);
        if (found == charts.end()) continue;
        // A chart is kept only if at least one series has a value reference that does not contain
        // "#ref!" in any case.
        bool usable = std::any_of(found->second.series.begin(), found->second.series.end(), [](const ChartSeries& s) {
            return s.valRef && lower(*s.valRef).find("#ref!") == std::string::npos;
        });
        if (!usable) continue;
        // An anchor with the same from and to cells as an earlier one is dropped, whatever its
        // offsets; the first is kept.
        bool seen = std::any_of(out.begin(), out.end(), [&](const SheetChart& o) {
            return o.from.col == from.col && o.from.row == from.row && o.to.col == to.col && o.to.row == to.row;
        });
        if (seen) continue;
        SheetChart chart = found->second;
        chart.from = from;
        chart.to = to;
        chart.drawingPath = drawingPath;
        chart.anchorIndex = anchorIndex;
        out.push_back(std::move(chart));
    }
    return out;
}

double columnPixelWidth(const Sheet& sheet, int col) {
    // As in columnWidths, the first record covering the column decides its width.
    for (const ColumnFormat& c : sheet.columns.get())
        if (col >= c.min && col <= c.max) return c.hidden ? 0 : widthToPx(c.width);
    return widthToPx(sheet.defaultColWidth);
}

double rowPixelHeight(const Sheet& sheet, int row) {
    auto it = sheet.rows->find(row);
    return it == sheet.rows->end() ? heightToPx(sheet.defaultRowHeight) : rowPx(it->second);
}

double columnLeft(const Sheet& sheet, int col) {
    int n = std::clamp(col - 1, 0, kMaxSheetCol);
    auto w = columnWidths(sheet, n);
    double sum = 0;
    for (int c = 1; c <= n; ++c) sum += w[static_cast<std::size_t>(c)];
    return sum;
}

double rowTop(const Sheet& sheet, int row) {
    // Adds the heights of rows 1 … row − 1. Every row first counts at the default height, and each
    // formatted row then adds its difference from the default. The loop relies on rows coming in
    // ascending order to stop at the first row past n. Example: with a default of 20 px and row 3
    // at 30 points (40 px), rowTop(5) = 4 × 20 + 20 = 100.
    int n = std::clamp(row - 1, 0, kMaxSheetRow);
    double def = heightToPx(sheet.defaultRowHeight);
    double sum = n * def;
    for (const auto& [r, rf] : sheet.rows.get()) {
        if (r > n) break;
        if (r >= 1) sum += rowPx(rf) - def;
    }
    return sum;
}

PixelRect anchorRect(const Sheet& sheet, const ChartAnchor& from, const ChartAnchor& to) {
    // Anchor columns and rows are zero-based, so one is added to reach the one-based column or row
    // whose left or top edge the offset is measured from.
    double x = columnLeft(sheet, from.col + 1) + from.colOffPx;
    double y = rowTop(sheet, from.row + 1) + from.rowOffPx;
    double fx = columnLeft(sheet, to.col + 1) + to.colOffPx;
    double fy = rowTop(sheet, to.row + 1) + to.rowOffPx;
    return {x, y, std::max(40.0, fx - x), std::max(40.0, fy - y)};
}

AnchorPair rectToAnchors(const Sheet& sheet, double x, double y, double w, double h) {
    w = std::max(40.0, w);
    h = std::max(40.0, h);
    // The search runs eight columns and rows past the view extent, covers at least 32 columns and
    // 40 rows, and never goes past the sheet limits. Points beyond that range pin to the last
    // column or row with offset 0.
    int colLimit = std::min(std::max(sheet.viewMaxCol + 8, 32), kMaxSheetCol);
    int rowLimit = std::min(std::max(sheet.viewMaxRow + 8, 40), kMaxSheetRow);
    auto widths = columnWidths(sheet, colLimit);
    auto colSize = [&](int c) { return widths[static_cast<std::size_t>(c)]; };
    auto rowSize = [&](int r) { return rowPixelHeight(sheet, r); };
    auto point = [&](double px, double py) {
        ChartAnchor a;
        auto [c, co] = pointOn(px, colLimit, colSize);
        auto [r, ro] = pointOn(py, rowLimit, rowSize);
        a.col = c;
        a.colOffPx = co;
        a.row = r;
        a.rowOffPx = ro;
        return a;
    };
    return {point(x, y), point(x + w, y + h)};
}

}  // namespace qz
