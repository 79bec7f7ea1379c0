// Memory of the 100,000-row ledger (600,000 cells, 300,000 formulas):
//  - the model's own size once opened and recalculated (heap in use, trees,
//    values and the dependency index included), in bytes a cell, against a
//    plain copy of the same cells in a std::vector measured in this run;
//  - the peak resident memory of whole qzrare-cli processes (each run as a
//    child and read back through wait4, so a figure is that process alone):
//    open + recalculate, and open + recalculate + one edit + save, with the
//    model's size beside them.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/ledger.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"

using namespace qz;

namespace {

constexpr int kRows = 100000;

std::size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The ledger as a package, with the formulas' values cached as a spreadsheet
// program stores them.
std::shared_ptr<const std::string> ledgerPackage() {
    Workbook wb = bench::makeLedger(kRows);
    recalculate(wb);
    return std::make_shared<const std::string>(writeXlsx(wb));
}

// The cells alone, flat: address, value and formula text.
struct FlatCell {
    int row, col;
    CellValue value;
    std::string formula;
};

struct Child {
    double peakMB = 0;
    double wallMs = 0;
    int status = -1;
};

// Runs qzrare-cli with `args` (its output dropped) and reads its own peak resident size.
Child runCli(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QZ_CLI_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    const bench::ChildRun run = bench::runChild(argv);
    return Child{run.peakMB, run.seconds * 1e3, run.ok ? 0 : 1};
}

}  // namespace

int main() {
    const std::shared_ptr<const std::string> package = ledgerPackage();

    // The model: the workbook as opened and recalculated, with the index the
    // first edit needs.
    std::size_t before = heapInUse();
    double modelBytes = 0;
    std::size_t cells = 0;
    {
        Workbook wb = readXlsx(package, "Ledger.xlsx");
        wb.match = recalculate(wb);
        modelBytes = static_cast<double>(heapInUse() - before);
        cells = wb.sheet(0).cells.size();
        // What the recalculation keeps beside the cells (dependency index, chain heights).
        wb.recalcMemo.reset();
        const double withoutMemo = static_cast<double>(heapInUse() - before);
        // The baseline: the same cells copied flat into a vector.
        std::size_t flatBefore = heapInUse();
        std::vector<FlatCell> flat;
        flat.reserve(cells);
        for (const Cell& c : wb.sheet(0).cells) flat.push_back({c.row, c.col, c.value, c.formulaText()});
        const double flatBytes = static_cast<double>(heapInUse() - flatBefore);
        std::printf("ledger of %d rows, %zu cells, 300,000 formulas:\n", kRows, cells);
        std::printf("  model after open + recalculate     %8.1f MB  %6.1f bytes a cell   (goal: at most 60 MB, 100 bytes a cell)\n",
                    modelBytes / 1e6, modelBytes / static_cast<double>(cells));
        std::printf("    of which cells, formulas and trees %6.1f MB, recalculation memo (dependency index) %.1f MB\n",
                    withoutMemo / 1e6, (modelBytes - withoutMemo) / 1e6);
        std::printf("    a cell record %zu bytes (its value %zu), %zu row records kept\n", sizeof(Cell), sizeof(CellValue),
                    wb.sheet(0).rows->size());
        std::printf("  plain copy of the cells (vector)   %8.1f MB  %6.1f bytes a cell   model ratio %.2f\n",
                    flatBytes / 1e6, flatBytes / static_cast<double>(cells), modelBytes / flatBytes);
    }

    // Whole processes.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("qz-memory-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string in = (dir / "Ledger.xlsx").string(), out = (dir / "Saved.xlsx").string();
    {
        std::ofstream f(in, std::ios::binary);
        f.write(package->data(), static_cast<std::streamsize>(package->size()));
    }
    const Child recalc = runCli({"recalc", in});
    const Child save = runCli({"save", in, out, "Sheet1!B5=9"});
    std::printf("  whole qzrare-cli process, peak resident (ru_maxrss), with the model's %.1f MB beside it:\n",
                modelBytes / 1e6);
    std::printf("    open + recalculate               %8.1f MB  %7.0f ms wall  (%.2f x the model)%s\n",
                recalc.peakMB, recalc.wallMs, recalc.peakMB * 1e6 / modelBytes,
                recalc.status == 0 ? "" : "  FAILED");
    std::printf("    open + recalculate + edit + save %8.1f MB  %7.0f ms wall  (%.2f x the model)%s\n",
                save.peakMB, save.wallMs, save.peakMB * 1e6 / modelBytes, save.status == 0 ? "" : "  FAILED");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return recalc.status == 0 && save.status == 0 ? 0 : 1;
}
