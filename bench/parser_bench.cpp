// Parsing the ledger's 300,000 formula texts into their cells' slots, reading
// them back from the slots, and linear behaviour on long and hostile text;
// each against a baseline measured in the same run: copying the same texts
// into fresh strings (what any pass over them costs at least).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "engine/formula/parser.h"

using namespace qz;

namespace {

// Concatenates n copies of s. Any n of zero or less gives an empty string.
std::string repeat(std::string_view s, int n) {
    std::string out;
    for (int k = 0; k < n; ++k) out += s;
    return out;
}

// The ledger's three formula columns, 100,000 rows: every text distinct.
std::vector<FormulaPtr> ledgerFormulas() {
    // Three formulas per row, so the reserve fits the 100,000 rows exactly.
    std::vector<FormulaPtr> formulas;
    formulas.reserve(300000);
    for (int r = 1; r <= 100000; ++r) {
        const std::string n = std::to_string(r);
        // The texts carry no leading '='. The row number keeps every text distinct.
        formulas.push_back(FormulaPtr::make("A" + n + "+B" + n));
        formulas.push_back(FormulaPtr::make("IF(D" + n + ">100,\"big\",\"small\")"));
        formulas.push_back(FormulaPtr::make("SUM(A" + n + ":B" + n + ")"));
    }
    return formulas;
}

// The floor: one fresh std::string per formula text and nothing more.
void copyTexts(const std::vector<FormulaPtr>& formulas) {
    for (const auto& f : formulas) {
        std::string copy = f->text();
        benchmark::DoNotOptimize(copy);
    }
}

void parseAll(const std::vector<FormulaPtr>& formulas) {
    // The same call serves two measurements. On freshly made formulas it is timed as parsing. On
    // formulas that have already been through it once, it is timed as reading back.
    for (const auto& f : formulas) benchmark::DoNotOptimize(parsedFormula(*f));
}

void hostile() {
    // Seven characters, then 200,000 copies of ",A1", then ")": 600,008 characters. The strings
    // are static, so they are built only once.
    static const std::string longSum = "=SUM(A1" + repeat(",A1", 200000) + ")";
    static const std::string letters(400000, 'a');
    static const std::string brackets(400000, '[');
    static const std::string quotes(400000, '\'');
    benchmark::DoNotOptimize(parseFormula(longSum));
    // An input that raises FormulaError is caught so the remaining scans still run. Any other
    // exception propagates.
    try {
        parseFormula("=" + letters);
    } catch (const FormulaError&) {
    }
    benchmark::DoNotOptimize(scanReferences(letters));
    benchmark::DoNotOptimize(scanReferences(brackets));
    benchmark::DoNotOptimize(scanReferences(quotes));
    benchmark::DoNotOptimize(scanReferences(longSum));
    benchmark::DoNotOptimize(shiftSharedFormula(letters, 1, 1, 2, 2));
    benchmark::DoNotOptimize(shiftSharedFormula(quotes, 1, 1, 2, 2));
    benchmark::DoNotOptimize(shiftSharedFormula(longSum, 1, 1, 2, 1));
}

void hostileBaseline() {
    static const std::string longSum = "=SUM(A1" + repeat(",A1", 200000) + ")";
    // Ten copies of the same longSum text are the baseline that hostile() is divided by.
    for (int k = 0; k < 10; ++k) {
        std::string copy = longSum;
        benchmark::DoNotOptimize(copy);
    }
}

void BM_Parse300kFormulas(benchmark::State& state) {
    for (auto _ : state) {
        // Building the 300,000 formulas and clearing them happen with the timer paused. Only
        // parseAll is timed.
        state.PauseTiming();
        auto formulas = ledgerFormulas();
        state.ResumeTiming();
        parseAll(formulas);
        state.PauseTiming();
        formulas.clear();
        state.ResumeTiming();
    }
}

void BM_ReadFromSlots(benchmark::State& state) {
    auto formulas = ledgerFormulas();
    // One pass before the loop, so the loop times only repeated calls on formulas that have
    // already been through it.
    parseAll(formulas);
    for (auto _ : state) parseAll(formulas);
}

void BM_CopyTextsBaseline(benchmark::State& state) {
    auto formulas = ledgerFormulas();
    for (auto _ : state) copyTexts(formulas);
}

void BM_LongAndHostileText(benchmark::State& state) {
    for (auto _ : state) hostile();
}

}  // namespace

BENCHMARK(BM_Parse300kFormulas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadFromSlots)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyTextsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LongAndHostileText)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Each lambda builds fresh formulas, so the time of building them alone is subtracted. Every
    // term is the best of 3 runs.
    const double copy = bench::bestSeconds([] { copyTexts(ledgerFormulas()); }, 3) -
                        bench::bestSeconds([] { ledgerFormulas(); }, 3);
    const double parse = bench::bestSeconds([] { parseAll(ledgerFormulas()); }, 3) -
                         bench::bestSeconds([] { ledgerFormulas(); }, 3);
    auto formulas = ledgerFormulas();
    parseAll(formulas);
    // Runs on the formulas handled just above, so this is the read-back figure.
    const double slots = bench::bestSeconds([&] { parseAll(formulas); }, 5);
    const double copyOnce = bench::bestSeconds([&] { copyTexts(formulas); }, 5);
    const double hostileTime = bench::bestSeconds(hostile, 3);
    const double hostileBase = bench::bestSeconds(hostileBaseline, 3);
    std::printf("300,000 ledger formulas:\n"
                "  parse into slots   %8.1f ms   ratio to copying the texts %6.1f\n"
                "  read from slots    %8.1f ms   ratio to copying the texts %6.2f\n"
                "long and hostile text (400,000 characters each):\n"
                "  parse, scan, move  %8.1f ms   ratio to 10 copies of the longest %6.1f\n",
                parse * 1e3, parse / std::max(copy, 1e-9), slots * 1e3, slots / copyOnce, hostileTime * 1e3,
                hostileTime / hostileBase);
    benchmark::Shutdown();
}
