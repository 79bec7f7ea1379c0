// Saving the 100,000-row ledger (600,000 cells, 300,000 formulas): open +
// recalculate + one edit + save with the patching writer, against the floor
// of inflating and parsing the package's parts alone, measured in the same
// run. When LibreOffice is installed its conversion of the same file is
// timed too (an optional peer, not a target). Then the save to a file with
// its read-back check, and the compression of the edited sheet reusing its
// source's blocks beside compressing it whole.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/ledger.h"
#include "bench/measure.h"
#include "bench/package_floor.h"
#include "engine/recalc/recalc.h"
#include "files/save.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/writer_splice.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;

// The ledger written once as a package by the building writer, with the
// formulas' values cached as a spreadsheet program would store them.
const std::shared_ptr<const std::string>& ledgerPackage() {
    static const std::shared_ptr<const std::string> bytes = [] {
        Workbook wb = bench::makeLedger(kRows);
        recalculate(wb);
        return std::make_shared<const std::string>(writeXlsx(wb));
    }();
    return bytes;
}

Workbook openAndRecalculate() {
    Workbook wb = readXlsx(ledgerPackage(), "Ledger.xlsx");
    wb.match = recalculate(wb);
    return wb;
}

std::string editAndSave(const Workbook& wb) {
    Workbook next = cloneWorkbook(wb);
    setCellInput(next.mutSheet(0), 50000, 2, "123");
    commitEdit(next);
    return writeXlsx(next);
}

void BM_InflateAndParseFloor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bench::inflateAndParse(ledgerPackage()));
}
BENCHMARK(BM_InflateAndParseFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_OpenRecalculateEditSave(benchmark::State& state) {
    for (auto _ : state) {
        Workbook wb = openAndRecalculate();
        benchmark::DoNotOptimize(editAndSave(wb).size());
    }
}
BENCHMARK(BM_OpenRecalculateEditSave)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_SaveOneEditOnly(benchmark::State& state) {
    static const Workbook wb = openAndRecalculate();
    for (auto _ : state) {
        Workbook next = cloneWorkbook(wb);
        setCellInput(next.mutSheet(0), 50000, 2, "123");
        benchmark::DoNotOptimize(writeXlsx(next).size());
    }
}
BENCHMARK(BM_SaveOneEditOnly)->Unit(benchmark::kMillisecond)->MinTime(2);

// LibreOffice converting the same package, when installed (seconds, or < 0).
double libreOfficeSeconds() {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0) return -1;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("qz-xlsx-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "out");
    {
        std::ofstream f(dir / "ledger.xlsx", std::ios::binary);
        f << *ledgerPackage();
    }
    std::string cmd = "soffice --headless --convert-to xlsx --outdir '" + (dir / "out").string() + "' '" +
                      (dir / "ledger.xlsx").string() + "' >/dev/null 2>&1";
    double t = bench::bestSeconds([&] { (void)std::system(cmd.c_str()); }, 1);
    bool ok = fs::exists(dir / "out" / "ledger.xlsx");
    fs::remove_all(dir);
    return ok ? t : -1;
}

// The save of the edited ledger to a file, and its read-back check alone
// (beside the inflate+parse floor); the edited sheet compressed by reusing
// its source's blocks, beside compressing it whole as the save did before.
void saveFigures(double floor) {
    namespace fs = std::filesystem;
    Workbook wb = openAndRecalculate();
    setCellInput(wb.mutSheet(0), 50000, 2, "123");
    commitEdit(wb);
    const fs::path dir = fs::temp_directory_path() / ("qz-xlsx-bench-save-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const double saved = bench::bestSeconds([&] {
        Workbook copy = wb;
        saveWorkbook(copy, (dir / "ledger.xlsx").string());
    }, 5);
    Workbook once = wb;
    saveWorkbook(once, (dir / "ledger.xlsx").string());
    const double check = bench::bestSeconds([&] { checkSavedPackage(once.sourceBytes, once, wb.sourceBytes); }, 5);
    fs::remove_all(dir);
    std::printf("save to a file with its read-back %.0f ms, of which the read-back %.0f ms (%.2fx the inflate+parse floor)\n",
                saved * 1e3, check * 1e3, check / floor);

    Package pkg(ledgerPackage());
    DeflateBlocks blocks;
    const std::string text = pkg.readBytes("xl/worksheets/sheet1.xml", &blocks).value_or("");
    const std::string_view kept(text);
    const std::size_t at = kept.find("<c r=\"B50000\"");
    if (at == std::string_view::npos) return;
    const std::size_t end = kept.find("</c>", at) + 4;
    const TextGenerator edited = [&](const std::function<void(std::string_view)>& sink) {
        sink(kept.substr(0, at));
        sink("<c r=\"B50000\"><v>123</v></c>");
        sink(kept.substr(end));
    };
    const double reused = bench::bestSeconds([&] { benchmark::DoNotOptimize(spliceDeflate(blocks, text, edited)); }, 5);
    const double whole = bench::bestSeconds([&] {
        benchmark::DoNotOptimize(deflateStreaming(edited, 4, [](std::string piece) { benchmark::DoNotOptimize(piece); }));
    }, 5);
    std::printf("edited sheet (%.1f MB) compressed reusing its source's blocks %.0f ms, whole on 4 threads %.0f ms (%.2fx)\n",
                text.size() / 1e6, reused * 1e3, whole * 1e3, reused / whole);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ratios in one run, best of five each.
    const double floor = bench::bestSeconds([] { benchmark::DoNotOptimize(bench::inflateAndParse(ledgerPackage())); }, 5);
    double open = 1e9, save = 1e9;
    const double total = bench::bestSeconds([&] {
        auto t0 = std::chrono::steady_clock::now();
        Workbook wb = openAndRecalculate();
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(editAndSave(wb).size());
        auto t2 = std::chrono::steady_clock::now();
        open = std::min(open, std::chrono::duration<double>(t1 - t0).count());
        save = std::min(save, std::chrono::duration<double>(t2 - t1).count());
    }, 5);
    std::printf("ledger package %.1f MB, %d rows\n", ledgerPackage()->size() / 1e6, kRows);
    std::printf("inflate+parse floor %.0f ms; open+recalculate+edit+save %.0f ms (%.2fx floor; target < 1500 ms, <= 2x)\n",
                floor * 1e3, total * 1e3, total / floor);
    std::printf("  of which open+recalculate %.0f ms, edit+recalculate+save %.0f ms\n", open * 1e3, save * 1e3);
    saveFigures(floor);
    double lo = libreOfficeSeconds();
    if (lo > 0)
        std::printf("LibreOffice convert-to xlsx %.0f ms (ours %.2fx of it)\n", lo * 1e3, total / lo);
    else
        std::printf("LibreOffice not installed: peer timing skipped\n");
    return 0;
}
