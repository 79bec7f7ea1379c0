// Charts drawn from chart data: series colours on the page, legend only with
// several series, and the pictures left for people to look at.
#include <gtest/gtest.h>

#include <QBarCategoryAxis>
#include <QChart>
#include <QGraphicsScene>
#include <QLegend>
#include <QValueAxis>
#include <memory>

#include "tests/window/qt_app.h"
#include "window/charts/chart_drawing.h"

using namespace qz;

namespace {

// Draws the column, bar and line charts from ChartData and checks the results: series colours in
// rendered images for both themes, a border pixel, the category and value axes, the legend,
// hit-testing of points and the tooltip text. fees() builds six named points for up to three
// series. hasColor() searches an image for a colour within a small tolerance. makeChart builds a
// QChart for the axis and hit-test checks, and renderChartBox produces images that are saved under
// test::renderDir() for people to inspect.
ChartData fees(int seriesCount) {
    ChartData d;
    const char* colors[] = {"#0d2a5e", "#d9822b", "#548235"};
    // Only three colours are defined, so seriesCount must be at most 3.
    for (int s = 0; s < seriesCount; ++s) d.series.push_back({"Series " + std::to_string(s + 1), colors[s]});
    const char* names[] = {"Ann", "Bo", "Cy", "Di", "Ed", "Flo"};
    for (int p = 0; p < 6; ++p) {
        ChartPoint point{names[p], {}};
        // The value for point p and series s is 10 + 7p + 5s. For example, point 5 in series 1 is
        // 10 + 35 + 5 = 50, and all values are positive.
        for (int s = 0; s < seriesCount; ++s) point.values.push_back(10.0 + p * 7 + s * 5);
        d.points.push_back(point);
    }
    return d;
}

// The match test sums the absolute differences of the red, green and blue channels and accepts
// anything under 12, which tolerates antialiased edges. Differences of 5, 4 and 2 (sum 11) match;
// 6, 4 and 2 (sum 12) do not.
bool hasColor(const QImage& image, const QColor& color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green()) +
                    std::abs(c.blue() - color.blue()) < 12)
                return true;
        }
    return false;
}

}  // namespace

TEST(ChartDrawing, EveryTypeDrawsItsSeriesColoursInBothThemes) {
    test::app();
    for (Theme theme : {Theme::Light, Theme::Dark}) {
        ThemeVars vars = themeVars(kDefaultPalette, theme);
        for (const auto& [type, name] : {std::pair{ChartType::Column, "column"}, std::pair{ChartType::Bar, "bar"},
                                         std::pair{ChartType::Line, "line"}}) {
            SCOPED_TRACE(std::string(name) + (theme == Theme::Dark ? " dark" : " light"));
            ChartData data = fees(2);
            QImage image = renderChartBox(data, type, theme, vars, QSize(420, 280));
            EXPECT_TRUE(hasColor(image, QColor("#0d2a5e")));
            EXPECT_TRUE(hasColor(image, QColor("#d9822b")));
            // The top row at x = 200 must be exactly the theme's border colour, so the box outline
            // is drawn along the image's top edge.
            EXPECT_EQ(image.pixelColor(200, 0).rgb(), vars.border.rgb());
            image.save(test::renderDir() + QStringLiteral("/charts-%1-%2.png")
                                               .arg(QString::fromLatin1(name),
                                                    theme == Theme::Dark ? QStringLiteral("dark")
                                                                         : QStringLiteral("light")));
        }
    }
}

// The legend appears only with two or more series. Bar charts put their categories on the left,
// while column and line charts put them at the bottom.
TEST(ChartDrawing, AxesAndLegendFollowTheType) {
    test::app();
    struct Case {
        ChartType type;
        int series;
        Qt::Alignment categories;
        bool legend;
    } cases[] = {{ChartType::Column, 1, Qt::AlignBottom, false},
                 {ChartType::Bar, 2, Qt::AlignLeft, true},
                 {ChartType::Line, 3, Qt::AlignBottom, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        std::unique_ptr<QChart> chart(makeChart(fees(c.series), c.type, Theme::Light));
        EXPECT_EQ(chart->legend()->isVisible(), c.legend);
        auto cats = chart->axes(Qt::Horizontal | Qt::Vertical);
        QBarCategoryAxis* category = nullptr;
        QValueAxis* value = nullptr;
        // A chart can hold more than one value axis, so only a visible one is taken; the category
        // axis is taken whatever its visibility.
        for (QAbstractAxis* a : cats) {
            if (auto* x = qobject_cast<QBarCategoryAxis*>(a)) category = x;
            if (auto* v = qobject_cast<QValueAxis*>(a); v && v->isVisible()) value = v;
        }
        ASSERT_TRUE(category && value);
        EXPECT_EQ(category->alignment(), c.categories);
        EXPECT_EQ(category->count(), 6);
        EXPECT_EQ(value->min(), 0);  // the value axis starts at zero
        // The largest value is at point 5 of the last series: 10 + 35 + 5(n-1), for example 55
        // with three series.
        EXPECT_GE(value->max(), 10 + 5 * 7 + (c.series - 1) * 5);
    }
}

// A series with no points must still produce an image.
TEST(ChartDrawing, EmptyDataDrawsWithoutPoints) {
    test::app();
    ChartData empty;
    empty.series.push_back({"Series 1", "#0d2a5e"});
    QImage image = renderChartBox(empty, ChartType::Column, Theme::Light, themeVars(kDefaultPalette, Theme::Light), QSize(200, 120));
    EXPECT_FALSE(image.isNull());
}

TEST(ChartDrawing, ThePointUnderThePointerAndItsTooltip) {
    test::app();
    ChartData data;
    data.series = {{"Fee", "#0d2a5e"}, {"Cost", "#d9822b"}};
    // Ann has no Cost value, which exercises the gap handling in the tooltip.
    data.points = {{"Ann", {10, std::nullopt}}, {"Bo", {20, 5.5}}, {"Cy", {30, 6}}};
    for (ChartType type : {ChartType::Column, ChartType::Line, ChartType::Bar}) {
        SCOPED_TRACE(static_cast<int>(type));
        QGraphicsScene scene;
        QChart* chart = makeChart(data, type, Theme::Light);
        scene.addItem(chart);
        chart->setGeometry(QRectF(0, 0, 420, 280));
        const QRectF plot = chart->plotArea();
        ASSERT_FALSE(plot.isEmpty());
        // Bar charts run their categories bottom to top, so the first point is found near the
        // bottom edge and the last near the top.
        const bool across = type == ChartType::Bar;  // categories up the left, the first at the bottom
        const QPointF first = across ? QPointF(plot.center().x(), plot.bottom() - 1) : QPointF(plot.left() + 1, plot.center().y());
        const QPointF last = across ? QPointF(plot.center().x(), plot.top() + 1) : QPointF(plot.right() - 1, plot.center().y());
        EXPECT_EQ(pointIndexAt(*chart, type, 3, first), 0);
        EXPECT_EQ(pointIndexAt(*chart, type, 3, plot.center()), 1);
        EXPECT_EQ(pointIndexAt(*chart, type, 3, last), 2);
        // A point above and to the left of the plot area hits nothing, and so does any point when
        // the count is zero.
        EXPECT_EQ(pointIndexAt(*chart, type, 3, plot.topLeft() - QPointF(4, 4)), std::nullopt);
        EXPECT_EQ(pointIndexAt(*chart, type, 0, plot.center()), std::nullopt);
    }
    // A tooltip is the category name followed by one "series: value" line per value. Index 3 is
    // past the three points and gives an empty string.
    EXPECT_EQ(pointTooltip(data, 0), "Ann\nFee: 10");  // a gap is left out
    EXPECT_EQ(pointTooltip(data, 1), "Bo\nFee: 20\nCost: 5.5");
    EXPECT_EQ(pointTooltip(data, 3), "");
    EXPECT_TRUE(tooltipStyle(Theme::Dark).contains("rgba(40, 36, 32, 0.94)"));
    EXPECT_TRUE(tooltipStyle(Theme::Light).contains("#f3ebe0"));
}
