/*
 * Builds Qt Charts charts from ChartData and draws chart boxes with them. makeChart creates the
 * series and axes and ends by calling styleChart, which can also recolour an existing chart later
 * without rebuilding it. pointIndexAt and pointTooltip turn a position in a laid-out chart into a
 * point's text, and tooltipStyle styles that text from the same chartColors table. drawChartBox
 * lays a fresh chart out in a scene of its own at the box's size and renders it over a paper fill
 * with an outline; renderChartBox does the same into an image.
 */
#include "window/charts/chart_drawing.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QBarSeries>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QSplineSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/model/numeric_text.h"

namespace qz {

namespace {

QColor rgba(int r, int g, int b, double a) { return QColor(r, g, b, static_cast<int>(std::lround(a * 255))); }

QFont verdana(int px) {
    QFont f(QStringLiteral("Verdana"));
    f.setPixelSize(px);
    return f;
}

// The lowest and highest value, zero included.
std::pair<double, double> valueSpan(const ChartData& data) {
    // Both ends start at 0, so zero always lies in the span: values 3 and 7 give 0..7, and data
    // with no values at all gives 0..0. Empty optionals (missing values) are skipped.
    double lo = 0, hi = 0;
    for (const ChartPoint& p : data.points)
        for (const auto& v : p.values)
            if (v) {
                lo = std::min(lo, *v);
                hi = std::max(hi, *v);
            }
    return {lo, hi};
}

}  // namespace

ChartColors chartColors(Theme theme) {
    // Each theme lists grid line, axis line, label text, tooltip background and tooltip text, in
    // the field order of ChartColors; the tooltip text colour is the same in both themes.
    if (theme == Theme::Dark)
        return {rgba(255, 255, 255, 0.08), rgba(255, 255, 255, 0.25), rgba(243, 235, 224, 0.85),
                rgba(40, 36, 32, 0.94), QColor(QStringLiteral("#f3ebe0"))};
    return {rgba(0, 0, 0, 0.06), rgba(0, 0, 0, 0.2), rgba(40, 36, 32, 0.8), rgba(36, 32, 28, 0.92),
            QColor(QStringLiteral("#f3ebe0"))};
}

QChart* makeChart(const ChartData& data, ChartType type, Theme theme) {
    // The chart is created without a parent; whoever receives it (a chart box, or the scene in
    // drawChartBox) must take ownership.
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundVisible(false);
    chart->setMargins(QMargins(2, 4, 2, 8));
    chart->layout()->setContentsMargins(0, 0, 0, 0);
    chart->setBackgroundRoundness(0);

    QStringList categories;
    for (const ChartPoint& p : data.points) categories << QString::fromStdString(p.category);
    auto* categoryAxis = new QBarCategoryAxis;
    categoryAxis->append(categories);
    auto* valueAxis = new QValueAxis;
    const auto [bottom, top] = valueSpan(data);
    // When every value is equal to the low end (e.g. all zero, giving 0..0), the top becomes
    // bottom + 1 so the axis never has zero length.
    valueAxis->setRange(bottom, top > bottom ? top : bottom + 1);
    valueAxis->setTickCount(6);
    valueAxis->setLabelFormat(QStringLiteral("%g"));
    valueAxis->applyNiceNumbers();
    // Rounding the ends to nice numbers must not lift the axis off zero; the minimum is pulled
    // back so bars and lines are measured from zero.
    if (valueAxis->min() > 0) valueAxis->setMin(0);

    // Only Bar lies on its side; every other non-Line type, Unknown included, is drawn as upright
    // bars.
    const bool horizontal = type == ChartType::Bar;
    if (type == ChartType::Line) {
        for (std::size_t s = 0; s < data.series.size(); ++s) {
            // A slight curve between points; gaps break the line.
            auto* series = new QSplineSeries;
            series->setName(QString::fromStdString(data.series[s].name));
            QPen pen(QColor(QString::fromStdString(data.series[s].color)));
            pen.setWidthF(2);
            series->setPen(pen);
            // Each point sits at its index along x and a point without a value for this series is
            // left out. Every point is expected to carry a value slot for each series, since
            // values[s] is read unchecked.
            for (std::size_t p = 0; p < data.points.size(); ++p)
                if (data.points[p].values[s]) series->append(static_cast<double>(p), *data.points[p].values[s]);
            chart->addSeries(series);
        }
    } else {
        QAbstractBarSeries* bars = horizontal ? static_cast<QAbstractBarSeries*>(new QHorizontalBarSeries)
                                              : static_cast<QAbstractBarSeries*>(new QBarSeries);
        for (std::size_t s = 0; s < data.series.size(); ++s) {
            auto* set = new QBarSet(QString::fromStdString(data.series[s].name));
            QColor color(QString::fromStdString(data.series[s].color));
            set->setColor(color);
            set->setBorderColor(color);
            set->setPen(Qt::NoPen);
            // A missing value becomes a zero-height bar, so each set keeps one entry per category
            // and bars stay lined up with their categories.
            for (const ChartPoint& p : data.points) *set << p.values[s].value_or(0);
            bars->append(set);
        }
        chart->addSeries(bars);
    }
    // Categories along the bottom, values up the left; the other way for Bar.
    chart->addAxis(categoryAxis, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(valueAxis, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    for (QAbstractSeries* series : chart->series()) {
        series->attachAxis(categoryAxis);
        series->attachAxis(valueAxis);
    }
    // The line points were placed at x = point index, so a hidden value axis from -0.5 to n - 0.5
    // takes the category axis's place for them, putting index p in the middle of category p's
    // band. With 4 points the range is -0.5..3.5; with 0 or 1 point it is -0.5..0.5.
    if (type == ChartType::Line) {
        // Points sit on the category ticks.
        auto* index = new QValueAxis;
        index->setRange(-0.5, std::max<double>(0.5, static_cast<double>(data.points.size()) - 0.5));
        index->setVisible(false);
        chart->addAxis(index, Qt::AlignBottom);
        for (QAbstractSeries* series : chart->series()) {
            series->detachAxis(categoryAxis);
            series->attachAxis(index);
        }
    }
    // The legend shows only with two or more series; a single series is named by the chart itself.
    chart->legend()->setVisible(data.series.size() > 1);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setFont(verdana(10));
    chart->legend()->setMarkerShape(QLegend::MarkerShapeRectangle);
    // Styling comes last because it walks the axes added above.
    styleChart(chart, theme);
    return chart;
}

void styleChart(QChart* chart, Theme theme) {
    const ChartColors colors = chartColors(theme);
    chart->legend()->setLabelColor(colors.labelText);
    for (QAbstractAxis* axis : chart->axes()) {
        // The bottom axis, whichever kind it is, gets smaller labels turned upright (-90°) so long
        // names fit. For Line the hidden index axis is also at the bottom and is styled too.
        const bool bottom = axis->alignment() == Qt::AlignBottom;
        axis->setLinePen(QPen(colors.axisLine, 1));
        axis->setGridLinePen(QPen(colors.gridLine, 1));
        axis->setLabelsBrush(colors.labelText);
        axis->setLabelsFont(verdana(bottom ? 8 : 9));
        if (bottom) axis->setLabelsAngle(-90);
        // Bars across have no rules for their values.
        if (bottom && qobject_cast<QValueAxis*>(axis) && !chart->series().isEmpty() &&
            chart->series().front()->type() == QAbstractSeries::SeriesTypeHorizontalBar)
            axis->setGridLineVisible(false);
    }
}

std::optional<int> pointIndexAt(const QChart& chart, ChartType type, int pointCount, QPointF chartPos) {
    const QRectF plot = chart.plotArea();
    if (pointCount <= 0 || plot.isEmpty() || !plot.contains(chartPos)) return std::nullopt;
    // The position is turned into a fraction along the plot: up from the bottom for Bar, where the
    // first category sits at the bottom, otherwise right from the left edge. With 5 points, a
    // fraction of 0.5 gives 2; a point exactly on the far edge gives 5, which the clamp makes 4.
    const double along = type == ChartType::Bar ? (plot.bottom() - chartPos.y()) / plot.height()
                                       : (chartPos.x() - plot.left()) / plot.width();
    return std::clamp(static_cast<int>(along * pointCount), 0, pointCount - 1);
}

QString pointTooltip(const ChartData& data, int index) {
    if (index < 0 || index >= static_cast<int>(data.points.size())) return {};
    const ChartPoint& point = data.points[static_cast<std::size_t>(index)];
    QStringList lines{QString::fromStdString(point.category)};
    // The loop stops at the shorter of the series list and the point's values, and skips empty
    // values; with no series only the category line is returned.
    for (std::size_t i = 0; i < data.series.size() && i < point.values.size(); ++i)
        if (point.values[i])
            lines << QStringLiteral("%1: %2").arg(QString::fromStdString(data.series[i].name),
                                                 QString::fromStdString(numberToText(*point.values[i])));
    return lines.join(QLatin1Char('\n'));
}

QString tooltipStyle(Theme theme) {
    const ChartColors c = chartColors(theme);
    // The alpha is written as a fraction with two decimals, e.g. 240/255 becomes 0.94.
    return QStringLiteral("QToolTip { background-color: rgba(%1, %2, %3, %4); color: %5; border: none; "
                          "border-radius: 6px; padding: 8px; }")
        .arg(c.tooltipBg.red())
        .arg(c.tooltipBg.green())
        .arg(c.tooltipBg.blue())
        .arg(c.tooltipBg.alphaF(), 0, 'f', 2)
        .arg(c.tooltipText.name());
}

void drawChartBox(QPainter& painter, const ChartData& data, ChartType type, Theme theme, const ThemeVars& vars,
                  const QRectF& box) {
    // The painter's state is saved and restored so the antialiasing hint, pen and brush set here
    // do not leak to the caller.
    painter.save();
    painter.fillRect(box, vars.bgPaper);
    // The chart laid out in a scene of its own at the box's size: no widget
    // needs showing, and a printer receives vector shapes and text.
    QGraphicsScene scene;
    QChart* chart = makeChart(data, type, theme);
    scene.addItem(chart);  // owns it
    // Inner spacing: 4 at the top, 6 at the sides, 2 at the bottom.
    const QRectF inner = box.adjusted(6, 4, -6, -2);
    // The chart is laid out from the origin; each side is at least 1 so a box smaller than its
    // spacing (12 wide, 6 high) still gets a non-empty layout area.
    const QRectF area(0, 0, std::max(1.0, inner.width()), std::max(1.0, inner.height()));
    chart->setGeometry(area);
    scene.setSceneRect(area);
    painter.setRenderHint(QPainter::Antialiasing);
    // The scene area is mapped onto the inner rectangle of the box.
    scene.render(&painter, inner, area);
    painter.setPen(QPen(vars.border, 1));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half a pixel puts the one-pixel outline on pixel centres, fully inside the box.
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

QImage renderChartBox(const ChartData& data, ChartType type, Theme theme, const ThemeVars& vars, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A newly constructed QImage has undefined contents, so it is filled before drawing.
    image.fill(vars.bgPaper);
    QPainter painter(&image);
    drawChartBox(painter, data, type, theme, vars, QRectF(0, 0, size.width(), size.height()));
    return image;
}

}  // namespace qz
