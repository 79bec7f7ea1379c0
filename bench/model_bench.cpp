// Workbook copies: a copy-on-write clone against a naive deep copy, and the
// memory of an 80-step undo history of one-cell edits.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <vector>

#include "bench/ledger.h"
#include "bench/measure.h"
#include "engine/model/workbook.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;  // 600,000 cells

// Builds the ledger once, on the first call, and hands every benchmark below the same workbook.
// The first benchmark to call it pays the build before its timed loop starts.
const Workbook& ledger() {
    static const Workbook wb = bench::makeLedger(kRows);
    return wb;
}

// Bytes currently allocated through glibc malloc, as reported by mallinfo2. Only differences
// between two readings are used, as the heap growth of a step.
std::size_t heapInUse() { return mallinfo2().uordblks; }

void BM_CloneWorkbook(benchmark::State& state) {
    const Workbook& wb = ledger();
    for (auto _ : state) {
        Workbook copy = cloneWorkbook(wb);
        benchmark::DoNotOptimize(copy);
    }
    // Counts the cells of sheet 0 only.
    state.counters["cells"] = static_cast<double>(wb.sheet(0).cells.size());
}

void BM_DeepCopyBaseline(benchmark::State& state) {
    const Workbook& wb = ledger();
    for (auto _ : state) {
        Workbook copy = bench::deepCopy(wb);
        benchmark::DoNotOptimize(copy);
    }
}

void BM_CloneAndEditOneCell(benchmark::State& state) {
    const Workbook& wb = ledger();
    // Row of the next edit. It cycles through 1..kRows, so successive iterations edit different
    // rows.
    int r = 1;
    for (auto _ : state) {
        Workbook copy = cloneWorkbook(wb);
        // The edit goes to the clone's sheet, so the shared ledger stays unchanged for later
        // iterations.
        setCellInput(copy.mutSheet(0), r, 2, "42");
        // Wraps the last row back to the first: 100000 % 100000 + 1 = 1, while 5 % 100000 + 1 = 6.
        r = r % kRows + 1;
        benchmark::DoNotOptimize(copy);
    }
}

// Memory of 80 history entries, each a clone followed by a one-cell change,
// against one workbook and against 80 deep copies.
void BM_HistoryMemory(benchmark::State& state) {
    for (auto _ : state) {
        // Read before the ledger is built, so 'one' covers the whole fresh workbook.
        std::size_t before = heapInUse();
        std::vector<Workbook> history;
        {
            Workbook base = bench::makeLedger(kRows);
            std::size_t one = heapInUse() - before;
            history.push_back(std::move(base));
            for (int i = 1; i <= 80; ++i) {
                // Each entry is cloned from the newest entry, so every edit stacks on the previous
                // one.
                Workbook next = cloneWorkbook(history.back());
                // Parsed as 1 + ((i * 997) % kRows). For example, i = 1 gives row 998 and i = 80
                // gives row 79761. Since 80 * 997 is below kRows, all 80 rows differ.
                setCellInput(next.mutSheet(0), 1 + i * 997 % kRows, 2, std::to_string(i));
                history.push_back(std::move(next));
            }
            std::size_t all = heapInUse() - before;
            state.counters["one_workbook_MB"] = one / 1e6;
            state.counters["with_80_edits_MB"] = all / 1e6;
            // Heap growth of the whole history over one workbook. The fixed 81 beside it is the
            // figure for full copies.
            state.counters["ratio_to_one"] = static_cast<double>(all) / static_cast<double>(one);
            state.counters["naive_ratio_to_one"] = 81.0;  // 80 deep copies + the original
        }
    }
}

}  // namespace

BENCHMARK(BM_CloneWorkbook)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepCopyBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneAndEditOneCell)->Unit(benchmark::kMicrosecond);
// Runs once, so the counters describe a single build of the history.
BENCHMARK(BM_HistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Ratio of the clone to the naive deep copy, measured in this run.
    using bench::meanMilliseconds;
    const Workbook& wb = ledger();
    // Means of 200 clones and 5 deep copies. ledger() is already built here, so neither mean
    // includes building the workbook.
    double clone = meanMilliseconds([&] { Workbook c = cloneWorkbook(wb); benchmark::DoNotOptimize(c); }, 200);
    double deep = meanMilliseconds([&] { Workbook c = bench::deepCopy(wb); benchmark::DoNotOptimize(c); }, 5);
    std::printf("clone of %zu cells: %.4f ms; deep copy baseline: %.1f ms; ratio %.5f\n", wb.sheet(0).cells.size(),
                clone, deep, clone / deep);
    benchmark::Shutdown();
}
