// formatValue per call with the shared cache of compiled codes, against a
// baseline that parses the code on every call, for typical codes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "engine/format/compiled_format.h"
#include "engine/format/numfmt.h"

namespace {

// Each pair is a display name and a format code. The name forms the benchmark names
// "cached/<name>" and "uncached/<name>" and the first column of the table.
const std::vector<std::pair<const char*, const char*>> kCodes = {
    {"General", "General"},
    {"thousands", "#,##0.00"},
    {"percent", "0%"},
    {"date", "m/d/yy h:mm"},
};

// Values of mixed magnitudes, as a sheet holds them.
const std::vector<double>& values() {
    // Built once. Every seventh value is negative, and k % 3 adds 0, 45000 or 90000. For example,
    // k = 7 gives -(259.875 + 0.007) + 45000 = 44740.118.
    static const std::vector<double> v = [] {
        std::vector<double> out;
        for (int k = 0; k < 1024; ++k) out.push_back((k % 7 == 0 ? -1 : 1) * (k * 37.125 + k % 13 * 0.001) + 45000 * (k % 3));
        return out;
    }();
    return v;
}

void cached(benchmark::State& state, const char* code) {
    const auto& vs = values();
    std::size_t k = 0;
    for (auto _ : state) {
        // Masking with 1023 wraps the index over the 1024 values, because 1024 is a power of two.
        // The code is passed as text on every call.
        benchmark::DoNotOptimize(qz::formatValue(qz::CellValue::number(vs[k++ & 1023]), code));
    }
}

void uncached(benchmark::State& state, const char* code) {
    const auto& vs = values();
    std::size_t k = 0;
    for (auto _ : state) {
        // Compiles the code again on every call before formatting.
        benchmark::DoNotOptimize(qz::formatNumber(qz::compileFormat(code), vs[k++ & 1023]));
    }
}

// Collects the runs so the ratios can be printed after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // Keyed by benchmark name, in the run's time unit. A later run with the same name
        // overwrites the earlier one.
        for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    for (const auto& [name, code] : kCodes) {
        benchmark::RegisterBenchmark((std::string("cached/") + name).c_str(), cached, code);
        benchmark::RegisterBenchmark((std::string("uncached/") + name).c_str(), uncached, code);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-10s %-14s %12s %14s %8s\n", "format", "code", "cached ns", "no-cache ns", "speedup");
    for (const auto& [name, code] : kCodes) {
        auto c = reporter.times.find(std::string("cached/") + name);
        auto u = reporter.times.find(std::string("uncached/") + name);
        // Skips a format whose cached or uncached run is absent, for example when a benchmark
        // filter left one of them out.
        if (c == reporter.times.end() || u == reporter.times.end()) continue;
        // Speedup is uncached time divided by cached time.
        std::printf("%-10s %-14s %12.1f %14.1f %7.1fx\n", name, code, c->second, u->second, u->second / c->second);
    }
    benchmark::Shutdown();
    return 0;
}
