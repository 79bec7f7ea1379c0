// Exact-match lookups: 10,000 VLOOKUP / XLOOKUP / MATCH formulas over a
// 100,000-row key column, recalculated as a whole, against a naive linear scan
// of the column for every lookup in the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/measure.h"
#include "engine/model/workbook.h"
#include "engine/recalc/recalc.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;
constexpr int kLookups = 10000;

double keyOf(int row) { return static_cast<double>((static_cast<long long>(row) * 7919) % 100003); }

// Keys in column A (distinct, unsorted), values in B, and one lookup per row in D.
Workbook lookupBook(const char* kind) {
    Workbook wb = newWorkbook();
    Sheet& sh = wb.mutSheet(0);
    for (int r = 1; r <= kRows; ++r) {
        setCellInput(sh, r, 1, std::to_string(static_cast<long long>(keyOf(r))));
        setCellInput(sh, r, 2, "v" + std::to_string(r));
    }
    for (int i = 1; i <= kLookups; ++i) {
        const std::string key = std::to_string(static_cast<long long>(keyOf(i * 9 % kRows + 1)));
        std::string f;
        if (std::string(kind) == "VLOOKUP") f = "=VLOOKUP(" + key + ",$A$1:$B$100000,2,FALSE)";
        else if (std::string(kind) == "XLOOKUP") f = "=XLOOKUP(" + key + ",$A$1:$A$100000,$B$1:$B$100000)";
        else f = "=MATCH(" + key + ",$A$1:$A$100000,0)";
        setCellInput(sh, i, 4, f);
    }
    return wb;
}

// The naive way: every lookup walks the key column from the top.
double naiveScan(const Workbook& wb) {
    const Sheet& sh = wb.sheet(0);
    double found = 0;
    for (int i = 1; i <= kLookups; ++i) {
        const double key = keyOf(i * 9 % kRows + 1);
        for (int r = 1; r <= kRows; ++r) {
            const Cell* c = sh.cells.find(r, 1);
            if (c && c->value.isNumber() && c->value.asNumber() == key) {
                found += r;
                break;
            }
        }
    }
    return found;
}

void BM_Lookup(benchmark::State& state, const char* kind) {
    Workbook wb = lookupBook(kind);
    for (auto _ : state) benchmark::DoNotOptimize(recalculate(wb));
}
BENCHMARK_CAPTURE(BM_Lookup, vlookup, "VLOOKUP")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Lookup, xlookup, "XLOOKUP")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Lookup, match, "MATCH")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("%d exact lookups over %d rows, whole recalculation against a naive scan per lookup:\n", kLookups,
                kRows);
    for (const char* kind : {"VLOOKUP", "XLOOKUP", "MATCH"}) {
        Workbook wb = lookupBook(kind);
        recalculate(wb);
        const double pass = bench::bestSeconds([&] { recalculate(wb); }, 3);
        double sink = 0;
        const double naive = bench::bestSeconds([&] { sink += naiveScan(wb); }, 1);
        std::printf("  %-8s recalculation %8.1f ms   naive scan %8.1f ms   ratio %6.3f%s\n", kind, pass * 1e3,
                    naive * 1e3, pass / naive, sink < 0 ? "" : "");
    }
    benchmark::Shutdown();
}
