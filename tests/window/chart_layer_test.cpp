// Charts over the grid: boxes kept between edits, rebuilt only when what they
// show changes, moved with the mouse and stored as one edit.
#include <gtest/gtest.h>

#include <QChart>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include "engine/model/address.h"
#include "tests/window/grid_fixture.h"
#include "window/charts/chart_box.h"
#include "window/charts/chart_layer.h"
#include "window/grid/grid_widget.h"

namespace qz {
namespace {

using gridtest::Window;

// Tests ChartLayer over a GridWidget. ledger() builds a sheet of five names with Fee and Cost
// columns plus three charts that read those columns. Fixture wires a gridtest::Window's controller
// to a grid and a layer, then shows the grid at a fixed size before calling place(). The tests
// check that charts rebuild only when cells they read change, that boxes follow scrolling and are
// clipped under the headers and frozen rows, that hovering shows a point's tooltip, and that a
// drag past the threshold is stored as a single undoable edit. The last test saves both themes as
// images for people to look at.
Workbook ledger() {
    Workbook wb = newWorkbook("Ledger.xlsx");
    Sheet& s = wb.mutSheet(0);
    setCellInput(s, 1, 1, "Name");
    setCellInput(s, 1, 2, "Fee");
    setCellInput(s, 1, 3, "Cost");
    const char* names[] = {"Ann", "Bo", "Cy", "Di", "Ed"};
    for (int r = 2; r <= 6; ++r) {
        setCellInput(s, r, 1, names[r - 2]);
        // For rows 2 to 6, Fee is r*40 (80 up to 240) and Cost is 300 - r*30 (240 down to 120), so
        // Ann in row 2 has Fee 80 and Cost 240.
        setCellInput(s, r, 2, std::to_string(r * 40));
        setCellInput(s, r, 3, std::to_string(300 - r * 30));
    }
    const ChartType types[] = {ChartType::Column, ChartType::Bar, ChartType::Line};
    for (int i = 0; i < 3; ++i) {
        SheetChart c;
        c.id = "chart" + std::to_string(i + 1);
        c.type = types[i];
        for (int col : {2, 3}) {
            ChartSeries series;
            series.idx = col - 2;
            series.titleRef = "Sheet1!" + cellKey(1, col);
            series.catRef = "Sheet1!$A$2:$A$6";
            series.valRef = "Sheet1!" + cellKey(2, col) + ":" + cellKey(6, col);
            // chart1 is a column chart and chart3 a line chart, both with the Fee and Cost series.
            // chart2 is a bar chart that skips column C and so reads Fee only.
            if (i != 1 || col == 2) c.series.push_back(series);
        }
        // The anchors place chart1 at column 4, row 7; chart2 at column 10, row 7; and chart3 at
        // column 4, row 21. Each spans 5 columns and 13 rows through its `to` anchor.
        c.from = {4 + (i % 2) * 6, 7 + (i / 2) * 14, 4, 4};
        c.to = {c.from.col + 5, c.from.row + 13, 0, 0};
        s.charts.mut().push_back(c);
    }
    return wb;
}

struct Fixture {
    Window w{ledger()};
    GridRequests& requests = *w.requests;
    GridWidget grid{*w.controller, requests};
    ChartLayer* layer = new ChartLayer(*w.controller, grid);
    Fixture() {
        grid.resize(1100, 700);
        grid.show();
        // The grid is resized and shown before place() runs.
        layer->place();
    }
    void type(int row, int col, const std::string& text) {
        w.controller->edit([&](Workbook& wb) { setCellInput(wb.mutSheet(0), row, col, text); });
    }
};

TEST(ChartLayer, ChartsRebuildOnlyWhenTheirDataChanges) {
    Fixture f;
    ASSERT_EQ(f.layer->boxes().size(), 3u);
    // One build happens per chart when the layer is placed.
    const int builds = f.layer->chartBuilds();
    EXPECT_EQ(builds, 3);
    f.type(20, 20, "unrelated");
    EXPECT_EQ(f.layer->chartBuilds(), builds);
    f.grid.verticalScrollBar()->setValue(40);
    EXPECT_EQ(f.layer->chartBuilds(), builds);
    // Column C is read by the column and line charts only.
    f.type(3, 3, "999");
    // Cell C3 holds a Cost value, so it affects chart1 and chart3 but not the Fee-only bar chart:
    // two rebuilds.
    EXPECT_EQ(f.layer->chartBuilds(), builds + 2);
}

TEST(ChartLayer, BoxesFollowScrolling) {
    Fixture f;
    ChartBox* box = f.layer->boxes().front();
    const QPoint before = box->pos();
    // Scrolling down moves the box up and leaves its x unchanged.
    f.grid.verticalScrollBar()->setValue(f.grid.verticalScrollBar()->value() + 60);
    EXPECT_LT(box->pos().y(), before.y());
    EXPECT_EQ(box->pos().x(), before.x());
}

TEST(ChartLayer, BoxesAreCutOffAtTheHeadersAndFrozenPanes) {
    Fixture f;
    ChartBox* box = f.layer->boxes().front();
    QScrollBar* bar = f.grid.verticalScrollBar();
    ASSERT_TRUE(box->mask().isEmpty());  // wholly inside the cells
    f.w.controller->edit([](Workbook& wb) { wb.mutSheet(0).viewMaxRow = 400; });  // room to scroll
    // Scrolls a step at a time until the box's top passes above `edge`.
    auto scrollAbove = [&](int edge) {
        // The loop is capped at 200 single steps, so it cannot spin forever if the box never rises
        // above the edge.
        for (int i = 0; i < 200 && box->y() >= edge; ++i) bar->setValue(bar->value() + 1);
    };
    // Scrolled until its top passes under the column headers: the part above the cells is cut.
    scrollAbove(grid::kColumnHeaderHeight);
    ASSERT_LT(box->y(), grid::kColumnHeaderHeight);
    ASSERT_GT(box->geometry().bottom(), grid::kColumnHeaderHeight);
    EXPECT_TRUE(box->isVisible());
    // The mask starts where the cells begin inside the box. For instance, with a box top at y 20
    // and a header 24 high, it starts 4 pixels down.
    EXPECT_EQ(box->mask().boundingRect().top(), grid::kColumnHeaderHeight - box->y());
    // QRect::bottom() is inclusive, so the visible height is bottom minus the header height plus
    // one.
    EXPECT_EQ(box->mask().boundingRect().height(), box->geometry().bottom() - grid::kColumnHeaderHeight + 1);
    // Wholly above the cells: not shown at all.
    bar->setValue(bar->value() + box->height() + 40);
    // The check runs only if the scroll actually carried the whole box above the cells; a short
    // sheet may stop scrolling first.
    if (box->geometry().bottom() < grid::kColumnHeaderHeight) {
        EXPECT_FALSE(box->isVisible());
    }
    // Frozen rows hide what scrolls under them.
    bar->setValue(0);
    f.w.controller->edit([](Workbook& wb) { wb.mutSheet(0).freezeRow = 6; });
    // rowY(7) is the top of the first row below the six frozen rows.
    const int frozenBottom = f.grid.view().rowY(7);
    scrollAbove(frozenBottom);
    ASSERT_LT(box->y(), frozenBottom);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->mask().boundingRect().top(), frozenBottom - box->y());
}

TEST(ChartLayer, HoveringAPointShowsItsTooltip) {
    Fixture f;
    ChartBox* box = f.layer->boxes().front();  // columns of Fee and Cost over Ann … Ed
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->chart()->plotArea().width() > 0; }));
    const QRectF plot = box->chart()->plotArea();
    // The chart stands inside the box's margin and inner spacing (5 + 6 across, 5 + 4 down).
    const QPoint over = QPoint(11, 9) + QPointF(plot.left() + 3, plot.center().y()).toPoint();
    QMouseEvent move(QEvent::MouseMove, QPointF(over), box->mapToGlobal(QPointF(over)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(box, &move);
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }));
    // These are Ann's values from row 2 of the ledger.
    EXPECT_EQ(QToolTip::text(), "Ann\nFee: 80\nCost: 240");
}

// A 2-pixel move stays within the threshold of 3 and stores nothing. A 10-pixel move stores the
// anchor, marks the drawings dirty and adds exactly one undo step.
TEST(ChartLayer, DragStoresAnchorsOnlyPastTheThreshold) {
    struct Case {
        int dx;
        bool stored;
    } cases[] = {{2, false}, {10, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx);
        Fixture f;
        ChartBox* box = f.layer->boxes().front();
        const SheetChart before = f.w.sheet().charts->front();
        const std::size_t depth = f.w.controller->undoDepth();
        const QPoint at(box->width() / 2, box->height() / 2);
        QTest::mousePress(box, Qt::LeftButton, {}, at);
        // Pressing a box selects it, and the selection id is the chart's id joined to its index.
        EXPECT_EQ(f.w.controller->selectedChart(), std::optional<std::string>("chart1:0"));
        QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(c.dx, 0)), box->mapToGlobal(QPointF(at + QPoint(c.dx, 0))),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(box, &move);
        QTest::mouseRelease(box, Qt::LeftButton, {}, at + QPoint(c.dx, 0));
        const SheetChart& after = f.w.sheet().charts->front();
        EXPECT_EQ(after.dirtyAnchor, c.stored);
        EXPECT_EQ(f.w.sheet().dirtyDrawings, c.stored);
        EXPECT_EQ(f.w.controller->undoDepth(), depth + (c.stored ? 1 : 0));
        if (c.stored) {
            // The check compares the chart's absolute left edge (column left plus offset) rather
            // than the raw anchor fields, because a drag may carry the anchor into another column;
            // it allows 1 pixel for rounding.
            EXPECT_NEAR(after.from.colOffPx + columnLeft(f.w.sheet(), after.from.col + 1),
                        before.from.colOffPx + columnLeft(f.w.sheet(), before.from.col + 1) + c.dx, 1.0);
            EXPECT_EQ(after.from.row, before.from.row);
            // Undo restores the chart exactly, anchors and dirty flags included.
            f.w.controller->undo();
            EXPECT_EQ(f.w.sheet().charts->front(), before);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

TEST(ChartLayer, SheetWithChartsInBothThemes) {
    for (Theme theme : {Theme::Light, Theme::Dark}) {
        Fixture f;
        const ThemeVars vars = themeVars(kDefaultPalette, theme);
        f.grid.setTheme(vars, theme == Theme::Dark);
        f.layer->setTheme(vars, theme);
        // Selecting "chart2:1" highlights only the second box.
        f.w.controller->setSelectedChart("chart2:1");
        EXPECT_TRUE(f.layer->boxes()[1]->selected());
        EXPECT_FALSE(f.layer->boxes()[0]->selected());
        const QImage image = f.grid.grab().toImage();
        EXPECT_FALSE(image.isNull());
        image.save(test::renderDir() +
                   (theme == Theme::Dark ? QStringLiteral("/charts-sheet-dark.png") : QStringLiteral("/charts-sheet-light.png")));
    }
}

}  // namespace
}  // namespace qz
