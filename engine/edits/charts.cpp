/*
 * Turns chart references into the values a chart draws, and plans a Quick chart from a selected
 * table. chartRefCells resolves a reference to positions and their stored values. chartData calls
 * it for each series' title, values and categories, then merges their positions into points.
 * planQuickChart sorts the selected columns into numeric series and one category column, detects a
 * title row, and builds a SheetChart whose references point back into the sheet through its quoted
 * name.
 */
#include "engine/edits/charts.h"

#include <algorithm>
#include <cmath>

#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"

namespace qz {

namespace {

// Text as a chart label shows it: numbers through numberToText, booleans as TRUE or FALSE, errors
// as their code, and blank as empty.
std::string valueText(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Number: return numberToText(v.asNumber());
        case CellValue::Kind::Text: return v.asText();
        case CellValue::Kind::Boolean: return v.asBoolean() ? "TRUE" : "FALSE";
        case CellValue::Kind::Error: return v.asError().code;
        case CellValue::Kind::Null: break;
    }
    return {};
}

// A value as a plotted number: non-finite numbers, errors and blanks give a gap, and booleans give
// 1 or 0. Text counts only when numericTextValue yields a value.
std::optional<double> valueNumber(const CellValue& v) {
    if (v.isNumber()) return std::isfinite(v.asNumber()) ? std::optional(v.asNumber()) : std::nullopt;
    if (v.isBoolean()) return v.asBoolean() ? 1.0 : 0.0;
    if (v.isText()) return numericTextValue(v.asText());
    return std::nullopt;
}

// Empty text is no title; a missing cell and a blank value both count as empty.
bool holdsText(const Cell* c) { return c && c->value.isText() && !c->value.asText().empty(); }
bool isEmpty(const Cell* c) { return !c || c->value.isBlank(); }

// A row has titles when at least half (rounded up) of its non-empty cells are text.
bool rowHasTitles(const Sheet& sheet, int row, int c1, int c2) {
    // With 3 filled cells, 2 of them text, (3+1)/2 = 2, so the row has titles; 4 filled with 2
    // texts gives (4+1)/2 = 2 and passes too.
    int filled = 0, texts = 0;
    for (int c = c1; c <= c2; ++c) {
        const Cell* cell = sheet.cells.find(row, c);
        if (isEmpty(cell)) continue;
        ++filled;
        if (holdsText(cell)) ++texts;
    }
    return filled > 0 && texts >= (filled + 1) / 2;
}

// At least 70 % (rounded up) of the column's non-empty cells are numbers.
bool columnIsNumeric(const Sheet& sheet, int col, int t, int b) {
    // A text cell at the top is taken as the column's title and skipped. With 10 filled and 7
    // numbers, 70 >= 70 passes; 6 numbers gives 60 and fails.
    int from = holdsText(sheet.cells.find(t, col)) ? t + 1 : t;
    int filled = 0, numbers = 0;
    for (int r = from; r <= b; ++r) {
        const Cell* cell = sheet.cells.find(r, col);
        if (isEmpty(cell)) continue;
        ++filled;
        if (cell->value.isNumber() || (cell->value.isText() && looksLikeNumber(cell->value.asText()))) ++numbers;
    }
    // An empty column is no series.
    return filled > 0 && numbers * 10 >= filled * 7;
}

// Always quotes the name and doubles each apostrophe, so O'Neil becomes 'O''Neil'! ready to prefix
// a cell reference.
std::string quotedSheet(const std::string& name) {
    std::string out = "'";
    for (char ch : name) {
        out += ch;
        if (ch == '\'') out += '\'';
    }
    return out + "'!";
}

}  // namespace

// Trace: "-$1,234.50%" passes the sign, the dollar, digits and commas, a point followed by digits,
// then the percent, and ends at the text's end. ",," has no digit and fails; "1." fails because a
// point needs a digit after it.
bool looksLikeNumber(std::string_view text) {
    std::string_view t = trimSpace(text);
    std::size_t i = 0;
    if (i < t.size() && t[i] == '-') ++i;
    if (i < t.size() && t[i] == '$') ++i;
    bool digit = false;
    while (i < t.size() && ((t[i] >= '0' && t[i] <= '9') || t[i] == ',')) digit |= t[i++] != ',';
    if (!digit) return false;
    if (i < t.size() && t[i] == '.') {
        ++i;
        std::size_t start = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        if (i == start) return false;
    }
    if (i < t.size() && t[i] == '%') ++i;
    return i == t.size();
}

ChartRefCells chartRefCells(const Workbook& wb, const Sheet& own, std::string_view ref) {
    ChartRefCells out;
    // A #REF! anywhere in the text gives an empty result of length 0.
    if (ref.find("#REF!") != std::string_view::npos) return out;
    SheetRefSplit split = splitSheetRef(ref);
    const Sheet* sheet = &own;
    if (split.sheet) {
        sheet = wb.sheetByName(*split.sheet);
        if (!sheet) return out;
    }
    std::string_view rest = split.rest;
    auto colon = rest.find(':');
    auto a = tryParseA1(rest.substr(0, colon));
    if (!a) return out;
    auto b = colon == std::string_view::npos ? a : tryParseA1(rest.substr(colon + 1));
    if (!b) return out;
    if (colon == std::string_view::npos) {
        out.length = 1;
        if (const Cell* c = sheet->cells.find(a->row, a->col)) out.cells.emplace_back(0, c->value);
        return out;
    }
    long long r1 = std::min(a->row, b->row), r2 = std::max(a->row, b->row);
    long long c1 = std::min(a->col, b->col), c2 = std::max(a->col, b->col);
    // When the area fits within the stored cell count, each position is looked up directly and
    // comes out in order. For A1:B2 the length is 4, with A1, B1, A2, B2 at positions 0 to 3.
    if ((r2 - r1 + 1) * (c2 - c1 + 1) <= static_cast<long long>(sheet->cells.size())) {
        out.length = static_cast<std::size_t>((r2 - r1 + 1) * (c2 - c1 + 1));
        std::size_t at = 0;
        for (long long r = r1; r <= r2; ++r)
            for (long long c = c1; c <= c2; ++c, ++at)
                if (const Cell* cell = sheet->cells.find(r, c)) out.cells.emplace_back(at, cell->value);
        return out;
    }
    // A rectangle larger than the sheet's cell count: one pass over the
    // cells, and the rectangle cut at the last row and column holding one.
    std::vector<const Cell*> inside;
    long long lastRow = 0, lastCol = 0;
    for (const Cell& c : sheet->cells)
        if (c.row >= r1 && c.row <= r2 && c.col >= c1 && c.col <= c2) {
            inside.push_back(&c);
            lastRow = std::max<long long>(lastRow, c.row);
            lastCol = std::max<long long>(lastCol, c.col);
        }
    if (inside.empty()) return out;
    // Positions use the cut width, so a later lookup by position agrees with this length. The
    // single pass meets cells in the sheet's storage order, hence the sort.
    const long long width = lastCol - c1 + 1;
    out.length = static_cast<std::size_t>((lastRow - r1 + 1) * width);
    out.cells.reserve(inside.size());
    for (const Cell* c : inside) out.cells.emplace_back(static_cast<std::size_t>((c->row - r1) * width + (c->col - c1)), c->value);
    std::sort(out.cells.begin(), out.cells.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    return out;
}

const CellValue* ChartRefCells::at(std::size_t position) const {
    auto it = std::lower_bound(cells.begin(), cells.end(), position, [](const auto& c, std::size_t p) { return c.first < p; });
    return it != cells.end() && it->first == position ? &it->second : nullptr;
}

ChartData chartData(const Workbook& wb, const Sheet& sheet, const SheetChart& chart) {
    ChartData data;
    // Series without their own colour take the theme's four accents in turn, cycling.
    const std::string* accents[] = {&wb.theme.accent1, &wb.theme.accent2, &wb.theme.accent3, &wb.theme.accent4};
    std::vector<ChartRefCells> values;
    ChartRefCells categories;
    for (std::size_t i = 0; i < chart.series.size(); ++i) {
        const ChartSeries& s = chart.series[i];
        ChartSeriesInfo info;
        ChartRefCells title = s.titleRef ? chartRefCells(wb, sheet, *s.titleRef) : ChartRefCells{};
        const CellValue* first = title.at(0);
        // No title reference, or one resolving to nothing, gives "Series N" counting from 1; a
        // title whose first position holds no cell gives an empty name.
        info.name = title.length == 0 ? "Series " + std::to_string(i + 1) : first ? valueText(*first) : std::string();
        info.color = s.color ? *s.color : *accents[i % 4];
        data.series.push_back(std::move(info));
        values.push_back(s.valRef ? chartRefCells(wb, sheet, *s.valRef) : ChartRefCells{});
        // Categories come from the first series whose category reference resolves to any
        // positions; later category references are ignored.
        if (categories.length == 0 && s.catRef) categories = chartRefCells(wb, sheet, *s.catRef);
    }
    // Only positions holding a cell can make a point: the others have no
    // value and no name. Their number is the references' stored cells.
    std::vector<std::size_t> positions;
    for (const auto& [p, v] : categories.cells) positions.push_back(p);
    for (const auto& list : values)
        for (const auto& [p, v] : list.cells) positions.push_back(p);
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    // A point's category falls back to its 1-based position. A point with no numeric value and no
    // real name is dropped: position 2 with no category and no values is skipped, while a category
    // "Q1" keeps it with gaps.
    for (std::size_t p : positions) {
        ChartPoint point;
        std::string position = std::to_string(p + 1);
        const CellValue* category = categories.at(p);
        point.category = category ? valueText(*category) : std::string();
        bool unnamed = point.category.empty() || point.category == position;
        if (point.category.empty()) point.category = position;
        bool anyValue = false;
        for (const auto& list : values) {
            const CellValue* v = list.at(p);
            point.values.push_back(v ? valueNumber(*v) : std::nullopt);
            anyValue |= point.values.back().has_value();
        }
        if (!anyValue && unnamed) continue;
        data.points.push_back(std::move(point));
    }
    return data;
}

const std::vector<std::string>& quickChartColors() {
    static const std::vector<std::string> colors{"#0d2a5e", "#d9822b", "#2F5496", "#548235", "#C00000", "#7030A0"};
    return colors;
}

QuickChartPlan planQuickChart(const Sheet& sheet, const CellRange& range) {
    static const char* kNone = "Select a table of labels and numbers, then try Quick Chart again.";
    // The range's corners may come in any order; a single cell is never a table.
    int t = std::min(range.r1, range.r2), b = std::max(range.r1, range.r2);
    int c1 = std::min(range.c1, range.c2), c2 = std::max(range.c1, range.c2);
    if (t == b && c1 == c2) return {std::nullopt, kNone};

    std::vector<int> numeric;
    std::optional<int> categoryCol;
    // Only the first non-numeric column becomes the category column; any later one is passed over.
    for (int c = c1; c <= c2; ++c) {
        if (columnIsNumeric(sheet, c, t, b))
            numeric.push_back(c);
        else if (!categoryCol)
            categoryCol = c;
    }
    if (numeric.empty()) return {std::nullopt, kNone};
    bool titles = rowHasTitles(sheet, t, c1, c2);
    int first = titles ? t + 1 : t;
    if (first > b) return {std::nullopt, kNone};

    SheetChart chart;
    // The id counts on from the charts the sheet already has, so a sheet with two charts gives
    // chart3.
    chart.id = "chart" + std::to_string(sheet.charts->size() + 1);
    // More than 12 data rows make a line chart, otherwise columns: data rows 2 to 14 are 13
    // points, so a line.
    chart.type = b - first + 1 > 12 ? ChartType::Line : ChartType::Column;
    std::string prefix = quotedSheet(sheet.name);
    auto span = [&](int col) { return prefix + cellKey(first, col) + ":" + cellKey(b, col); };
    for (std::size_t i = 0; i < numeric.size(); ++i) {
        ChartSeries s;
        s.idx = static_cast<int>(i);
        if (titles) s.titleRef = prefix + cellKey(t, numeric[i]);
        s.valRef = span(numeric[i]);
        if (categoryCol) s.catRef = span(*categoryCol);
        s.color = quickChartColors()[i % quickChartColors().size()];
        chart.series.push_back(std::move(s));
    }
    chart.from = {c1 - 1, b, 8, 16};
    chart.to = {c1 - 1 + 6, b + 12, 8, 8};
    std::string status = chart.type == ChartType::Line ? "A line chart fits a longer series."
                         : chart.series.size() > 1 ? "A column chart compares each series side by side."
                                                   : "A column chart is a clear way to compare these values.";
    return {std::move(chart), status};
}

}  // namespace qz
