// Whole-workbook recalculation of the ledger (100,000 rows, 300,000 formulas)
// with formulas already parsed, against a naive pass in the same run: computed
// and in-progress sets keyed by "Sheet!A1" texts, every formula parsed again,
// every result written whether or not it changed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "bench/ledger.h"
#include "engine/formula/shared_formula.h"
#include "engine/formula/evaluator.h"
#include "engine/formula/parser.h"
#include "engine/model/address.h"
#include "engine/recalc/recalc.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;

// The ledger with every formula parsed and computed once.
const Workbook& computedLedger() {
    // Built once: the ledger, then one full recalculation, so clones start with every result
    // already present.
    static const Workbook wb = [] {
        Workbook w = bench::makeLedger(kRows);
        recalculate(w);
        return w;
    }();
    return wb;
}

// The ledger with formulas parsed but no results yet (a pass writes every cell).
const Workbook& uncomputedLedger() {
    static const Workbook wb = [] {
        Workbook w = bench::makeLedger(kRows);
        // Shares the formulas, then requests each formula cell's tree so all trees exist before
        // any timing. No value is computed here.
        shareFormulas(w);
        for (const Cell& c : w.sheet(0).cells)
            if (c.hasFormula()) formulaTree(c.formula);
        return w;
    }();
    return wb;
}

// The straightforward pass the optimised one is measured against.
class NaivePass final : public CellReader {
public:
    explicit NaivePass(Workbook& wb) : wb_(wb) {}

    // Coordinates are collected before any evaluation, so the scan of the cells ends before
    // evaluateCell writes into the sheet.
    void run() {
        for (std::size_t i = 0; i < wb_.sheetCount(); ++i) {
            std::vector<std::pair<int, int>> formulas;
            for (const Cell& c : wb_.sheet(i).cells)
                if (c.hasFormula()) formulas.emplace_back(c.row, c.col);
            for (auto [r, c] : formulas) evaluateCell(i, r, c);
        }
    }

    // A missing cell reads as a null value. A constant or an already finished formula returns its
    // stored value. Any other formula is evaluated on demand, so dependencies are computed in the
    // order they are read.
    CellValue readCell(std::size_t sheet, long long row, long long col) override {
        const Cell* c = wb_.sheet(sheet).cells.find(row, col);
        if (!c) return {};
        if (!c->hasFormula() || done_.count(sheetCellKey(wb_.sheet(sheet).name, row, col))) return c->value;
        return evaluateCell(sheet, row, col);
    }
    // External references always read as a null value.
    CellValue readExternal(const ExternalRef&, const std::string&, const std::string&, long long,
                           long long) override {
        return {};
    }

private:
    // Builds a "Sheet!A1"-style text key on every call. A key found in busy_ is a cycle. For A1 =
    // B1 and B1 = A1, the inner visit to A1 stores #VALUE! and marks A1 done. B1 then gets that
    // error, and the outer A1 evaluation overwrites A1 with its own result.
    CellValue evaluateCell(std::size_t sheet, long long row, long long col) {
        const std::string key = sheetCellKey(wb_.sheet(sheet).name, row, col);
        const Cell* c = wb_.sheet(sheet).cells.find(row, col);
        if (done_.count(key)) return c->value;
        CellValue v;
        if (busy_.count(key)) {
            v = CellValue::errorCode(ErrorCode::Value);
        } else {
            busy_.insert(key);
            // Parses the text again on every evaluation.
            std::string text = c->formulaText();
            try {
                NodePtr tree = parseFormula(text);
                EvalContext ctx{wb_, *this, sheet};
                v = evaluate(*tree, ctx);
                // A null result is stored as 0, for example a formula that reads only an empty
                // cell.
                if (v.isNull()) v = CellValue::number(0);
            } catch (const FormulaError& e) {
                // Only FormulaError becomes an error value. Other exceptions leave the cell in
                // busy_ and propagate.
                v = CellValue::error(e);
            }
            busy_.erase(key);
        }
        done_.insert(key);
        // Writes every result, whether or not it differs from the stored one.
        wb_.mutSheet(sheet).cells.findMut(row, col)->value = v;
        return v;
    }

    Workbook& wb_;
    // Never cleared, so each NaivePass object serves one pass.
    std::unordered_set<std::string> done_, busy_;
};

void BM_RecalcLedger(benchmark::State& state) {
    // Cloned once outside the loop, so every iteration recalculates a workbook whose results are
    // already current.
    Workbook wb = cloneWorkbook(computedLedger());
    for (auto _ : state) benchmark::DoNotOptimize(recalculate(wb));
    state.counters["formulas"] = 3.0 * kRows;
}

void BM_RecalcLedgerWritingEveryResult(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The fresh clone and, below, its release are untimed. Each iteration recalculates a
        // workbook with no results yet.
        Workbook wb = cloneWorkbook(uncomputedLedger());
        state.ResumeTiming();
        benchmark::DoNotOptimize(recalculate(wb));
        state.PauseTiming();
        wb = Workbook();
        state.ResumeTiming();
    }
}

void BM_EditOneCellAndCommit(benchmark::State& state) {
    int r = 1;
    for (auto _ : state) {
        Workbook wb = cloneWorkbook(computedLedger());
        // Writes r % 300 into column 2 of row r. For example, r = 250 writes "250". The clone and
        // the commit are both inside the timing.
        setCellInput(wb.mutSheet(0), r, 2, std::to_string(r % 300));
        commitEdit(wb);
        r = r % kRows + 1;
        state.PauseTiming();
        // Only the release is paused, so the clone above counts in the time.
        wb = Workbook();
        state.ResumeTiming();
    }
}

void BM_NaivePassBaseline(benchmark::State& state) {
    for (auto _ : state) {
        Workbook wb = cloneWorkbook(computedLedger());
        // The clone is timed along with the pass, as it is in main.
        NaivePass(wb).run();
        state.PauseTiming();
        wb = Workbook();
        state.ResumeTiming();
    }
}

}  // namespace

BENCHMARK(BM_RecalcLedger)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecalcLedgerWritingEveryResult)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EditOneCellAndCommit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NaivePassBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// Process CPU time (the pass runs on its own thread) and wall time of fn, best of reps.
struct Timing {
    // Both start huge, so the first repetition's figures replace them.
    double cpuMs = 1e300, wallMs = 1e300;
};
template <class Fn>
Timing measure(Fn fn, int reps) {
    auto cpuNow = [] {
        timespec ts{};
        // Process CPU time sums all threads of the process. It is converted here to milliseconds.
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    };
    Timing t;
    for (int i = 0; i < reps; ++i) {
        double c0 = cpuNow();
        auto w0 = std::chrono::steady_clock::now();
        fn();
        // Wall time and CPU time each keep their own minimum, so the two figures may come from
        // different repetitions.
        t.wallMs = std::min(t.wallMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
        t.cpuMs = std::min(t.cpuMs, cpuNow() - c0);
    }
    return t;
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Workbook fast = cloneWorkbook(computedLedger());
    // Recalculates the same clone 7 times. The naive figure below includes a fresh clone in each
    // of its 3 repetitions.
    Timing pass = measure([&] { recalculate(fast); }, 7);
    Timing naive = measure([&] {
        Workbook wb = cloneWorkbook(computedLedger());
        NaivePass(wb).run();
    }, 3);
    // A CPU ratio below 1 means recalculate used less CPU than the naive pass.
    std::printf("ledger of %d rows, 300,000 formulas already parsed:\n"
                "  recalculation      %7.1f ms CPU (%7.1f ms wall)\n"
                "  naive text-keyed   %7.1f ms CPU (%7.1f ms wall)\n"
                "  ratio (CPU)        %7.3f\n",
                kRows, pass.cpuMs, pass.wallMs, naive.cpuMs, naive.wallMs, pass.cpuMs / naive.cpuMs);
    benchmark::Shutdown();
}
