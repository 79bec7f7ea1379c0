// Resident memory of the desktop app with the 100,000-row ledger open, taken
// after the grid's first paint (`qzrare --memory-after-first-paint`, run
// headless as a child with a private home folder), beside baselines from the
// same run:
//  - the app with an empty new workbook;
//  - the whole qzrare-cli process opening and recalculating the same file
//    (its peak, ru_maxrss);
//  - the model's own size (heap in use for the opened, recalculated
//    workbook in this process).
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "bench/child_process.h"
#include "bench/ledger.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"

namespace fs = std::filesystem;
using namespace qz;

namespace {

constexpr int kRows = 100000;
constexpr int kRuns = 3;

std::size_t heapInUse() {
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

struct AppRun {
    bool ok = false;
    double residentMB = 0;  // VmRSS after the first paint
    double peakMB = 0;      // VmHWM then: the peak of opening it
};

double kbField(const std::string& text, const std::string& key) {
    const auto at = text.find(key + ":");
    if (at == std::string::npos) return -1;
    return std::strtod(text.c_str() + at + key.size() + 1, nullptr) / 1024.0;
}

// The app's figures, the smallest of `kRuns` runs (others' work on the machine only adds).
AppRun runApp(const fs::path& dir, const std::string& file) {
    AppRun best;
    const std::string out = (dir / "app-output.txt").string();
    for (int i = 0; i < kRuns; ++i) {
        std::vector<std::string> argv{QZ_APP_PATH, "--memory-after-first-paint"};
        if (!file.empty()) argv.push_back(file);
        const bench::ChildRun run = bench::runChild(argv, out);
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        const double rss = kbField(text.str(), "VmRSS"), hwm = kbField(text.str(), "VmHWM");
        if (!run.ok || rss <= 0 || hwm <= 0) return AppRun{};
        if (!best.ok || rss < best.residentMB) best = AppRun{true, rss, hwm};
    }
    return best;
}

double cliPeak(const std::string& file) {
    double best = -1;
    for (int i = 0; i < kRuns; ++i) {
        const bench::ChildRun run = bench::runChild({QZ_CLI_PATH, "recalc", file});
        if (!run.ok) return -1;
        best = best < 0 ? run.peakMB : std::min(best, run.peakMB);
    }
    return best;
}

}  // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("qz-app-memory-" + std::to_string(::getpid()));
    fs::create_directories(dir / "home");
    // The app runs headless, with its preferences, data and open-request socket in a folder of its own.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "home" / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "home" / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (dir / "home" / "cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (dir / "home").c_str(), 1);

    const std::string ledger = (dir / "Ledger.xlsx").string();
    double modelMB = 0;
    {
        Workbook wb = bench::makeLedger(kRows);
        recalculate(wb);
        const std::string package = writeXlsx(wb);
        std::ofstream(ledger, std::ios::binary).write(package.data(), static_cast<std::streamsize>(package.size()));
    }
    {
        auto bytes = std::make_shared<const std::string>([&] {
            std::ifstream in(ledger, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }());
        const std::size_t before = heapInUse();
        Workbook wb = readXlsx(bytes, "Ledger.xlsx");
        wb.match = recalculate(wb);
        modelMB = static_cast<double>(heapInUse() - before) / (1024.0 * 1024.0);
    }

    const AppRun empty = runApp(dir, "");
    const AppRun app = runApp(dir, ledger);
    const double cli = cliPeak(ledger);

    std::printf("desktop app, whole process, resident memory after the first paint (MB of 2^20 bytes, best of %d)\n", kRuns);
    auto line = [](const char* what, const AppRun& r) {
        if (!r.ok) return (void)std::printf("  %-40s FAILED\n", what);
        std::printf("  %-40s RSS %7.1f   peak %7.1f\n", what, r.residentMB, r.peakMB);
    };
    line("empty new workbook", empty);
    line("ledger, 100,000 rows (600,000 cells)", app);
    if (cli > 0) std::printf("  %-40s peak %7.1f\n", "qzrare-cli recalc, same file", cli);
    else std::printf("  %-40s FAILED\n", "qzrare-cli recalc, same file");
    std::printf("  %-40s      %7.1f\n", "the model after open + recalculate", modelMB);
    if (app.ok && empty.ok && cli > 0) {
        const double document = app.residentMB - empty.residentMB;
        std::printf("  the ledger in the app: %.1f MB beyond the empty app (%.2fx the model); RSS %.2fx the cli's "
                    "peak (target RSS <= 200 MB)\n",
                    document, document / modelMB, app.residentMB / cli);
    }
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return app.ok && empty.ok && cli > 0 ? 0 : 1;
}
