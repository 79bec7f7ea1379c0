// The drawing inside a chart box: a Qt Charts chart made from a chart's data,
// styled for the theme.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <optional>
#include <string>

#include "engine/edits/charts.h"
#include "window/appearance/palettes.h"

class QChart;
class QPainter;
class QRectF;

namespace qz {

// The colours a chart's axes and labels take in a theme.
struct ChartColors {
    QColor gridLine, axisLine, labelText, tooltipBg, tooltipText;
};
ChartColors chartColors(Theme theme);

// A new chart (owned by the caller) for the data: a line chart for Line, a
// bar chart otherwise, categories down the left for Bar; no animation.
QChart* makeChart(const ChartData& data, ChartType type, Theme theme);
// Recolours axes, labels and legend of a chart made by makeChart.
void styleChart(QChart* chart, Theme theme);

// The point (its position in data.points) under a position in a chart made
// by makeChart and laid out: categories split the plot area evenly, along
// the bottom, or up the left for Bar. None outside the plot area.
std::optional<int> pointIndexAt(const QChart& chart, ChartType type, int pointCount, QPointF chartPos);
// A point's tooltip: its category, then "{series}: {value}" for each series
// with a value there.
QString pointTooltip(const ChartData& data, int index);
// The style sheet of chart tooltips in a theme.
QString tooltipStyle(Theme theme);

// The whole box (paper background, outline, inner spacing) with its chart
// drawn into `box` of a painter; on a printer or PDF its text stays text.
void drawChartBox(QPainter& painter, const ChartData& data, ChartType type, Theme theme, const ThemeVars& vars,
                  const QRectF& box);
// The same box as a picture, for previews.
QImage renderChartBox(const ChartData& data, ChartType type, Theme theme, const ThemeVars& vars, QSize size);

}  // namespace qz
