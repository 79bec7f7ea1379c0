// Whole-process figures of `qzrare-cli save`: wall time and peak resident
// memory (the child's own ru_maxrss) of
//   - saving the ledger as a CSV file into a new workbook, 100,000 and
//     1,000,000 rows;
//   - open + recalculate + one edit + save of the ledger workbook (the
//     package the CSV save wrote), 100,000 and 1,000,000 rows;
// each 1,000,000-row run beside its 100,000-row one (ten times the rows
// should cost about ten times), and the 100,000-row save beside the same
// process opening and recalculating alone. Inputs are generated into a
// temporary folder and removed afterwards.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/child_process.h"

namespace fs = std::filesystem;
using qz::bench::ChildRun;
using qz::bench::runChild;

namespace {

// The ledger's six columns as CSV: id, fee, name and three formulas.
void writeLedgerCsv(const fs::path& path, int rows) {
    std::ofstream out(path, std::ios::binary);
    std::string line;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        line = n + "," + std::to_string((r * 37) % 250) + ",Name " + n + ",=A" + n + "+B" + n + ",\"=IF(D" + n +
               ">100,\"\"big\"\",\"\"small\"\")\",=SUM(A" + n + ":B" + n + ")\r\n";
        out << line;
    }
}

ChildRun best(const std::vector<std::string>& argv, int runs) {
    ChildRun b;
    for (int i = 0; i < runs; ++i) {
        ChildRun r = runChild(argv);
        if (!r.ok) return r;
        if (!b.ok || r.seconds < b.seconds) b.seconds = r.seconds;
        b.peakMB = b.ok ? std::min(b.peakMB, r.peakMB) : r.peakMB;
        b.ok = true;
    }
    return b;
}

void print(const char* what, const ChildRun& r) {
    if (!r.ok) {
        std::printf("%-44s FAILED\n", what);
        return;
    }
    std::printf("%-44s %8.2f s %8.0f MB\n", what, r.seconds, r.peakMB);
}

void printRatio(const char* what, const ChildRun& big, const ChildRun& small) {
    if (!big.ok || !small.ok) return;
    std::printf("%-44s %8.2fx  %7.2fx  (linear: about 10x)\n", what, big.seconds / small.seconds, big.peakMB / small.peakMB);
}

}  // namespace

int main() {
    const std::string cli = QZ_CLI_PATH;
    const fs::path dir = fs::temp_directory_path() / ("qz-save-process-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    auto file = [&](const std::string& name) { return (dir / name).string(); };

    writeLedgerCsv(file("ledger-100000.csv"), 100000);
    writeLedgerCsv(file("ledger-1000000.csv"), 1000000);

    const ChildRun csvSmall = best({cli, "save", file("ledger-100000.csv"), file("ledger-100000.xlsx")}, 3);
    const ChildRun csvBig = best({cli, "save", file("ledger-1000000.csv"), file("ledger-1000000.xlsx")}, 1);
    const ChildRun openSmall = best({cli, "recalc", file("ledger-100000.xlsx")}, 3);
    const ChildRun saveSmall =
        best({cli, "save", file("ledger-100000.xlsx"), file("out-100000.xlsx"), "ledger-100000!B50000=123"}, 3);
    const ChildRun saveBig =
        best({cli, "save", file("ledger-1000000.xlsx"), file("out-1000000.xlsx"), "ledger-1000000!B500000=123"}, 1);

    std::printf("whole process, qzrare-cli (wall time, peak resident memory)\n");
    print("CSV 100,000 rows -> new workbook", csvSmall);
    print("CSV 1,000,000 rows -> new workbook", csvBig);
    printRatio("  1,000,000 / 100,000 rows", csvBig, csvSmall);
    print("ledger 100,000 rows: open+recalculate", openSmall);
    print("ledger 100,000 rows: open+recalc+edit+save", saveSmall);
    if (saveSmall.ok && openSmall.ok)
        std::printf("  save beside open alone: %.2fx time, %.2fx memory (target <= 1.0 s, <= 200 MB)\n",
                    saveSmall.seconds / openSmall.seconds, saveSmall.peakMB / openSmall.peakMB);
    print("ledger 1,000,000 rows: open+recalc+edit+save", saveBig);
    printRatio("  1,000,000 / 100,000 rows", saveBig, saveSmall);

    std::error_code ec;
    fs::remove_all(dir, ec);
    return csvSmall.ok && csvBig.ok && openSmall.ok && saveSmall.ok && saveBig.ok ? 0 : 1;
}
