// Structural edits on the 100,000-row ledger: one row inserted at the top
// (every formula below rewritten) and sorts by a text and a number column,
// each on a fresh copy, against a naive deep copy measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "bench/ledger.h"
#include "engine/edits/sort.h"
#include "engine/edits/structure.h"
#include "engine/model/workbook.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;  // 600,000 cells, 300,000 formulas

const Workbook& ledger() {
    static const Workbook wb = bench::makeLedger(kRows);
    return wb;
}

// The naive baseline: every sheet and every cell copied.
Workbook deepCopy(const Workbook& src) {
    Workbook out = src;
    for (std::size_t i = 0; i < out.sheetCount(); ++i) {
        CellStore fresh;
        for (const Cell& c : src.sheet(i).cells) fresh.ensure(c.row, c.col) = c;
        out.mutSheet(i).cells = std::move(fresh);
    }
    return out;
}

void insertTopRow(const Workbook& wb) {
    Workbook copy = cloneWorkbook(wb);
    insertRows(copy, 0, 1, 1);
    benchmark::DoNotOptimize(copy);
}

void sortBy(const Workbook& wb, int column, bool ascending) {
    Workbook copy = cloneWorkbook(wb);
    sortRange(copy.mutSheet(0), 1, 1, kRows, 6, column, ascending);
    benchmark::DoNotOptimize(copy);
}

void BM_DeepCopyBaseline(benchmark::State& state) {
    for (auto _ : state) {
        Workbook copy = deepCopy(ledger());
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
    auto time = [](auto fn, int reps) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < reps; ++i) fn();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / reps;
    };
    const Workbook& wb = ledger();
    double deep = time([&] { Workbook c = deepCopy(wb); benchmark::DoNotOptimize(c); }, 5);
    double insert = time([&] { insertTopRow(wb); }, 5);
    double byName = time([&] { sortBy(wb, 3, false); }, 5);
    double byFee = time([&] { sortBy(wb, 2, true); }, 5);
    std::printf("ledger of %zu cells; deep copy baseline %.1f ms\n", wb.sheet(0).cells.size(), deep);
    std::printf("insert row at top: %.1f ms (ratio %.2f, budget 300 ms)\n", insert, insert / deep);
    std::printf("sort by name, descending: %.1f ms (ratio %.2f, budget 300 ms)\n", byName, byName / deep);
    std::printf("sort by fee: %.1f ms (ratio %.2f, budget 300 ms)\n", byFee, byFee / deep);
    benchmark::Shutdown();
}
