// What a chart shows, read from its references on the workbook, and the
// Quick chart plan for a selected table.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// The cells a chart reference names, by position (a rectangle counts row by
// row): `length` positions, of which `cells` lists the stored ones in
// position order. Nothing for "#REF!", a sheet that does not exist or text
// that is not a reference; never throws. A rectangle larger than the
// sheet's cell count is cut at the last row and column holding a cell,
// since what lies beyond reads as nothing anyway; the cost follows the
// stored cells, never the rectangle's area.
struct ChartRefCells {
    std::size_t length = 0;
    std::vector<std::pair<std::size_t, CellValue>> cells;
    const CellValue* at(std::size_t position) const;  // null: no cell stored there
};
ChartRefCells chartRefCells(const Workbook& wb, const Sheet& own, std::string_view ref);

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
