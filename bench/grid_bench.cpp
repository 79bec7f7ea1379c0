// The grid on the 100,000-row ledger, drawn into an offscreen 1400 × 900
// image: one full repaint and one scroll step (three rows down, then the
// repaint) at 100 % and 25 % zoom; and opening an edit on a cell and
// committing it through the edit primitive (recalculation included); and a
// scroll step with the chart boxes drawn too, with five charts in view
// against none.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <memory>

#include "bench/ledger.h"
#include "engine/model/address.h"
#include "engine/recalc/recalc.h"
#include "window/charts/chart_layer.h"
#include "window/controller/document_controller.h"
#include "window/grid/controller_requests.h"
#include "window/grid/grid_painter.h"
#include "window/grid/grid_widget.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;
constexpr int kWidth = 1400, kHeight = 900;

struct Rig {
    std::unique_ptr<DocumentController> controller;
    std::unique_ptr<ControllerRequests> requests;
    std::unique_ptr<GridWidget> grid;
    ChartLayer* charts = nullptr;  // owned by the grid
    QImage image{kWidth, kHeight, QImage::Format_ARGB32_Premultiplied};
};

std::unique_ptr<Rig> g_rig;

Rig& rig() {
    if (g_rig) return *g_rig;
    g_rig = std::make_unique<Rig>([] {
        Rig out;
        Workbook wb = bench::makeLedger(kRows);
        recalculate(wb);
        out.controller = std::make_unique<DocumentController>(PrefStore::unavailable(), nullptr);
        out.controller->replaceDocument(std::move(wb), std::nullopt);
        out.requests = std::make_unique<ControllerRequests>(*out.controller);
        out.grid = std::make_unique<GridWidget>(*out.controller, *out.requests);
        out.grid->resize(kWidth, kHeight);
        out.grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        out.grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        out.charts = new ChartLayer(*out.controller, *out.grid);
        out.grid->show();
        QApplication::processEvents();
        const Sheet& sheet = *out.controller->activeSheet();
        std::printf("grid bench: ledger %d rows x %d columns in view (%zu cells), frame %d x %d\n", sheet.viewMaxRow,
                    sheet.viewMaxCol, sheet.cells.size(), out.grid->viewport()->width(), out.grid->viewport()->height());
        return out;
    }());
    return *g_rig;
}

void setZoom(double zoom) {
    rig().controller->setZoomOverride(zoom);
    QApplication::processEvents();
}

void paintFrame() {
    Rig& r = rig();
    QPainter painter(&r.image);
    r.grid->renderTo(painter);
}

void BM_FullRepaint(benchmark::State& state) {
    setZoom(state.range(0) / 100.0);
    rig().grid->verticalScrollBar()->setValue(0);
    for (auto _ : state) paintFrame();
    state.counters["zoom%"] = static_cast<double>(state.range(0));
}

// Each step moves three rows down and repaints; the walk starts mid-sheet.
void BM_ScrollStep(benchmark::State& state) {
    setZoom(state.range(0) / 100.0);
    QScrollBar* bar = rig().grid->verticalScrollBar();
    const int step = 3 * static_cast<int>(20 * state.range(0) / 100.0);
    bar->setValue(bar->maximum() / 2);
    for (auto _ : state) {
        bar->setValue(bar->value() + step);
        paintFrame();
    }
    state.counters["zoom%"] = static_cast<double>(state.range(0));
}

// Enter on a cell, type a number, commit with Enter (one edit: copy, change,
// recalculate the whole copy, push the history), then draw the result.
void BM_EditAndCommit(benchmark::State& state) {
    setZoom(1);
    DocumentController& c = *rig().controller;
    int row = 500;
    for (auto _ : state) {
        c.setSelection(singleCellSelection(row, 2));
        c.openEdit(row, 2, std::nullopt, EditOrigin::Grid);
        c.setEditText(QStringLiteral("42"), 2);
        c.commitCellEdit(std::pair{1, 0});
        paintFrame();
        row = row % 90000 + 7;
    }
}

// The engine's share of an edit, for comparison: copy, change one cell, recalculate.
void BM_EngineEditBaseline(benchmark::State& state) {
    const Workbook& wb = *rig().controller->workbook();
    int row = 500;
    for (auto _ : state) {
        Workbook copy = cloneWorkbook(wb);
        setCellInput(copy.mutSheet(0), row, 2, "42");
        commitEdit(copy);
        benchmark::DoNotOptimize(copy);
        row = row % 90000 + 7;
    }
}

// A frame whose texts were never drawn before (the shaped-text cache emptied first).
void BM_FullRepaintCold(benchmark::State& state) {
    setZoom(state.range(0) / 100.0);
    rig().grid->verticalScrollBar()->setValue(0);
    for (auto _ : state) {
        grid::resetTextCache();
        paintFrame();
    }
    state.counters["zoom%"] = static_cast<double>(state.range(0));
}

// Five charts over ledger columns, placed where the scroll walk passes, or none.
void setCharts(int count, int topRow) {
    DocumentController& c = *rig().controller;
    c.edit([&](Workbook& wb) {
        Sheet& s = wb.mutSheet(0);
        auto& list = s.charts.mut();
        list.clear();
        const ChartType types[] = {ChartType::Column, ChartType::Bar, ChartType::Line, ChartType::Column, ChartType::Line};
        for (int i = 0; i < count; ++i) {
            SheetChart chart;
            chart.id = "chart" + std::to_string(i + 1);
            chart.type = types[i];
            ChartSeries series;
            series.catRef = "A" + std::to_string(topRow) + ":A" + std::to_string(topRow + 11);
            const int col = 2 + 2 * (i % 3);  // the ledger's number columns B, D, F
            series.valRef = cellKey(topRow, col) + ":" + cellKey(topRow + 11, col);
            chart.series.push_back(series);
            chart.from = {(i % 3) * 6, topRow + (i / 3) * 16, 4, 4};
            chart.to = {chart.from.col + 5, chart.from.row + 14, 0, 0};
            list.push_back(chart);
        }
    });
    QApplication::processEvents();
}

// A scroll step drawing the viewport with its child boxes; Arg = charts in view.
void BM_ScrollStepCharts(benchmark::State& state) {
    setZoom(1);
    QScrollBar* bar = rig().grid->verticalScrollBar();
    const int topRow = kRows / 2;
    setCharts(static_cast<int>(state.range(0)), topRow + 2);
    bar->setValue(rig().grid->view().geometry().rows.start(topRow));
    int step = 60;  // three rows
    for (auto _ : state) {
        // Back and forth, so the charts stay in view.
        bar->setValue(bar->value() + step);
        step = -step;
        QPainter painter(&rig().image);
        rig().grid->viewport()->render(&painter);
    }
    state.counters["charts"] = static_cast<double>(state.range(0));
    setCharts(0, 1);
}

}  // namespace

BENCHMARK(BM_FullRepaintCold)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineEditBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRepaint)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStep)->Arg(100)->Arg(25)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditAndCommit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollStepCharts)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    rig();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_rig.reset();  // widgets go before the application
    return 0;
}
