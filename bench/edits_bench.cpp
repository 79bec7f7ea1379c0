// Structural edits on the 100,000-row ledger: one row inserted at the top
// (every formula below rewritten) and sorts by a text and a number column,
// each on a fresh copy, against a naive deep copy measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench/ledger.h"
#include "bench/measure.h"
#include "engine/edits/sort.h"
#include "engine/edits/structure.h"
#include "engine/model/workbook.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;  // 600,000 cells, 300,000 formulas

// Built on the first call and shared by every benchmark and by main; each measured step clones it
// first, so the shared ledger is never changed and every run starts from the same cells.
const Workbook& ledger() {
    static const Workbook wb = bench::makeLedger(kRows);
    return wb;
}

// The timed work is the clone plus the insertion, set against a deep copy alone.
void insertTopRow(const Workbook& wb) {
    Workbook copy = cloneWorkbook(wb);
    insertRows(copy, 0, 1, 1);
    benchmark::DoNotOptimize(copy);
}

void sortBy(const Workbook& wb, int column, bool ascending) {
    Workbook copy = cloneWorkbook(wb);
    // Sorts rows 1 to kRows across all six ledger columns, keyed on `column` (2 is the fee, 3 the
    // name).
    sortRange(copy.mutSheet(0), 1, 1, kRows, 6, column, ascending);
    benchmark::DoNotOptimize(copy);
}

// The naive copy every other figure is divided by; deepCopy rebuilds each sheet's cell store cell
// by cell.
void BM_DeepCopyBaseline(benchmark::State& state) {
    for (auto _ : state) {
        Workbook copy = bench::deepCopy(ledger());
        benchmark::DoNotOptimize(copy);
    }
}

void BM_InsertRowAtTop(benchmark::State& state) {
    for (auto _ : state) insertTopRow(ledger());
}

void BM_SortByNameDescending(benchmark::State& state) {
    for (auto _ : state) sortBy(ledger(), 3, false);
}

void BM_SortByFee(benchmark::State& state) {
    for (auto _ : state) sortBy(ledger(), 2, true);
}

}  // namespace

BENCHMARK(BM_DeepCopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InsertRowAtTop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByNameDescending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByFee)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    using bench::meanMilliseconds;
    // Each figure below is a mean of five calls, so a slow call raises it rather than being
    // dropped as in a best-of.
    const Workbook& wb = ledger();
    double deep = meanMilliseconds([&] { Workbook c = bench::deepCopy(wb); benchmark::DoNotOptimize(c); }, 5);
    double insert = meanMilliseconds([&] { insertTopRow(wb); }, 5);
    double byName = meanMilliseconds([&] { sortBy(wb, 3, false); }, 5);
    double byFee = meanMilliseconds([&] { sortBy(wb, 2, true); }, 5);
    std::printf("ledger of %zu cells; deep copy baseline %.1f ms\n", wb.sheet(0).cells.size(), deep);
    // A ratio below 1 means clone plus edit cost less than copying every cell; the 300 ms budget
    // is only printed, never checked.
    std::printf("insert row at top: %.1f ms (ratio %.2f, budget 300 ms)\n", insert, insert / deep);
    std::printf("sort by name, descending: %.1f ms (ratio %.2f, budget 300 ms)\n", byName, byName / deep);
    std::printf("sort by fee: %.1f ms (ratio %.2f, budget 300 ms)\n", byFee, byFee / deep);
    benchmark::Shutdown();
}
