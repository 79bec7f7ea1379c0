// What a chart shows, read from its references on the workbook, and the
// Quick chart plan for a selected table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// The values a chart reference names: one cell's value, or a rectangle's
// cells row by row (missing cells as null). Nothing for "#REF!", a sheet
// that does not exist or text that is not a reference; never throws.
// A rectangle larger than the sheet's cell count is cut at the last row and
// column holding a cell, since what lies beyond reads as nothing anyway.
std::vector<CellValue> chartRefValues(const Workbook& wb, const Sheet& own, std::string_view ref);

struct ChartSeriesInfo {
    std::string name;
    std::string color;  // "#RRGGBB"
};
struct ChartPoint {
    std::string category;
    std::vector<std::optional<double>> values;  // one per series; none = a gap
};
struct ChartData {
    std::vector<ChartSeriesInfo> series;
    std::vector<ChartPoint> points;
    bool operator==(const ChartData&) const = default;
};
inline bool operator==(const ChartSeriesInfo& a, const ChartSeriesInfo& b) { return a.name == b.name && a.color == b.color; }
inline bool operator==(const ChartPoint& a, const ChartPoint& b) { return a.category == b.category && a.values == b.values; }

// Series names and colours, categories and points of a chart on its sheet.
ChartData chartData(const Workbook& wb, const Sheet& sheet, const SheetChart& chart);

// Quick chart series colours, by series position (cycling).
const std::vector<std::string>& quickChartColors();

struct QuickChartPlan {
    std::optional<SheetChart> chart;  // anchored below the table, id set
    std::string status;
};
// The chart Quick chart makes from a range of the sheet (none when the range
// holds no table of labels and numbers) and the status text to show.
QuickChartPlan planQuickChart(const Sheet& sheet, const CellRange& range);

// Text that looks like an amount: optional "-", optional "$", digits and
// commas, optional decimals, optional "%".
bool looksLikeNumber(std::string_view text);

}  // namespace qz
