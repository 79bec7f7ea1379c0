// One edit committed on the 100,000-row ledger (300,000 formulas), the way the
// edit primitive does it: copy the workbook, change one cell, commitEdit.
// The partial recalculation against a full pass of the same edit, in the same
// run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "bench/ledger.h"
#include "engine/recalc/dependencies.h"
#include "engine/recalc/incremental.h"
#include "engine/recalc/recalc.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;

// The ledger computed once by a full pass (which also builds the dependency
// index edits use), and once more after a first edit.
const Workbook& warmLedger() {
    static const Workbook wb = [] {
        Workbook w = bench::makeLedger(kRows);
        recalculate(w);
        Workbook next = cloneWorkbook(w);
        setCellInput(next.mutSheet(0), 1, 2, "7");
        commitEdit(next);
        return next;
    }();
    return wb;
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Best of `reps` of clone + edit + commit; `edit` changes the copy at step i.
template <class Edit, class Commit>
double editCost(Edit edit, Commit commit, int reps) {
    double best = 1e300;
    Workbook current = cloneWorkbook(warmLedger());
    for (int i = 0; i < reps; ++i) {
        double t0 = nowMs();
        Workbook copy = cloneWorkbook(current);
        edit(copy, i);
        commit(copy);
        best = std::min(best, nowMs() - t0);
        current = std::move(copy);  // the next edit starts from this one, as in the window
    }
    return best;
}

void commitPartial(Workbook& wb) { commitEdit(wb); }
void commitFull(Workbook& wb) {
    wb.rebuildSheetIndex();
    recalculate(wb);
    wb.dirty = true;
}

auto feeEdit = [](Workbook& wb, int i) { setCellInput(wb.mutSheet(0), 1 + (i * 7919) % kRows, 2, std::to_string(i % 300)); };
auto nameEdit = [](Workbook& wb, int i) { setCellInput(wb.mutSheet(0), 1 + (i * 7919) % kRows, 3, "Renamed " + std::to_string(i)); };
auto formulaEdit = [](Workbook& wb, int i) {
    const std::string n = std::to_string(1 + (i * 7919) % kRows);
    setCellInput(wb.mutSheet(0), std::stoi(n), 4, "=A" + n + "*2+B" + n);
};

void BM_EditFeeIncremental(benchmark::State& state) {
    Workbook current = cloneWorkbook(warmLedger());
    int i = 0;
    for (auto _ : state) {
        Workbook copy = cloneWorkbook(current);
        feeEdit(copy, i++);
        commitEdit(copy);
        state.PauseTiming();
        current = std::move(copy);
        state.ResumeTiming();
    }
}

void BM_EditFeeFullPass(benchmark::State& state) {
    Workbook current = cloneWorkbook(warmLedger());
    int i = 0;
    for (auto _ : state) {
        Workbook copy = cloneWorkbook(current);
        feeEdit(copy, i++);
        commitFull(copy);
        state.PauseTiming();
        current = std::move(copy);
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_EditFeeIncremental)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditFeeFullPass)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    double t0 = nowMs();
    Workbook opened = bench::makeLedger(kRows);
    recalculate(opened);
    const double openPass = nowMs() - t0;
    Workbook first = cloneWorkbook(opened);
    t0 = nowMs();
    setCellInput(first.mutSheet(0), 5, 2, "9");
    RecalcOutcome firstOutcome = recalculateAfterEdit(first);
    const double firstEdit = nowMs() - t0;
    // What the first edit paid before the index was built during the open.
    t0 = nowMs();
    auto index = DependencyIndex::build(opened);
    const double indexBuild = nowMs() - t0;

    const double fee = editCost(feeEdit, commitPartial, 15);
    const double feeFull = editCost(feeEdit, commitFull, 5);
    const double name = editCost(nameEdit, commitPartial, 15);
    const double formula = editCost(formulaEdit, commitPartial, 15);
    std::printf("ledger of %d rows, 300,000 formulas; clone + one-cell edit + commit, best of runs:\n"
                "  full pass on open                       %8.2f ms\n"
                "  first edit after the open               %8.2f ms (%s)   index build it no longer waits for %8.2f ms\n"
                "  fee edited (read by 3 formulas)         %8.2f ms   full pass %8.2f ms   ratio %.4f\n"
                "  name edited (read by no formula)        %8.2f ms\n"
                "  formula edited                          %8.2f ms\n",
                kRows, openPass, firstEdit, firstOutcome.incremental ? "partial" : firstOutcome.fallback, indexBuild, fee, feeFull,
                fee / feeFull, name, formula);
    benchmark::Shutdown();
}
