// Opening the 100,000-row ledger package (600,000 cells, 300,000 formulas):
// readXlsx against the floor of inflating and parsing its parts alone, and
// open + recalculate. The package is generated here the way a spreadsheet
// program writes it (shared strings, cached formula values).
#include <benchmark/benchmark.h>
#include <zip.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/measure.h"
#include "bench/package_floor.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"

using namespace qz;

namespace {

// Builds one ledger package in memory and times three ways of opening it with Google Benchmark:
// inflating and parsing its parts alone, readXlsx, and readXlsx followed by recalculate. zipOf
// turns named part texts into zip bytes with libzip. ledgerPackage writes the workbook,
// relationships, styles, shared strings and a kRows-row sheet into one package, once, so every
// benchmark and the ratio pass in main reuse the same bytes. After the registered benchmarks run,
// main times each path again and prints the package size, the three times and the read-to-floor
// ratio.
constexpr int kRows = 100000;

// Writes into a growable in-memory buffer source. zip_source_keep adds a reference so the buffer
// outlives zip_close, which writes the archive into it, and the archive can then be read back into
// a string.
std::string zipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    zip_source_keep(src);
    for (const auto& [name, data] : entries) {
        // Each part is copied into malloc'd memory and passed with a free flag of 1, so libzip
        // frees the copy itself.
        void* copy = std::malloc(data.size());
        std::memcpy(copy, data.data(), data.size());
        zip_file_add(za, name.c_str(), zip_source_buffer(za, copy, data.size(), 1), ZIP_FL_OVERWRITE);
    }
    zip_close(za);
    // After zip_close the source holds the finished archive: its size comes from seeking to the
    // end, then all of it is read from the start.
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    std::string out(static_cast<std::size_t>(zip_source_tell(src)), '\0');
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    // Drops the reference taken by zip_source_keep.
    zip_source_free(src);
    return out;
}

const std::shared_ptr<const std::string>& ledgerPackage() {
    // A function-local static builds the package on the first call, and later calls return the
    // same shared bytes.
    static const std::shared_ptr<const std::string> bytes = [] {
        const char* ns = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
        std::string sheet = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") + ns +
                            "\"><dimension ref=\"A1:F100000\"/><sheetData>";
        std::string sst = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst xmlns=\"") + ns +
                          "\" count=\"100000\" uniqueCount=\"100000\">";
        // Reserving 60 MiB up front cuts reallocation while rows are appended.
        sheet.reserve(60 << 20);
        for (int r = 1; r <= kRows; ++r) {
            std::string n = std::to_string(r);
            // For r = 1, b = 37, so D1 and F1 cache 38 and E1 caches "small". For r = 100, b =
            // 3700 % 250 = 200, so D100 caches 300 and E100 caches "big".
            int b = (r * 37) % 250;
            // Each row holds A = r, B = b, C as shared-string index r - 1, and three formulas
            // whose cached values are computed here the same way. The E formula's > is escaped as
            // &gt; for XML, and t="str" marks its cached text result.
            sheet += "<row r=\"" + n + "\" spans=\"1:6\"><c r=\"A" + n + "\"><v>" + n + "</v></c><c r=\"B" + n + "\"><v>" +
                     std::to_string(b) + "</v></c><c r=\"C" + n + "\" t=\"s\"><v>" + std::to_string(r - 1) + "</v></c><c r=\"D" +
                     n + "\"><f>A" + n + "+B" + n + "</f><v>" + std::to_string(r + b) + "</v></c><c r=\"E" + n +
                     "\" t=\"str\"><f>IF(D" + n + "&gt;100,\"big\",\"small\")</f><v>" + (r + b > 100 ? "big" : "small") +
                     "</v></c><c r=\"F" + n + "\"><f>SUM(A" + n + ":B" + n + ")</f><v>" + std::to_string(r + b) + "</v></c></row>";
            // Shared string r - 1 is "Name r", matching the index stored in column C of row r.
            sst += "<si><t>Name " + n + "</t></si>";
        }
        sheet += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/></worksheet>";
        sst += "</sst>";
        std::string workbook = std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + ns +
                               "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                               "<sheet name=\"Ledger\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
        std::string rels =
            "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet1.xml\"/></Relationships>";
        std::string styles = std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + ns +
                             "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                             "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
                             "<borders count=\"1\"><border/></borders><cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellXfs></styleSheet>";
        // Parts are stored under the paths that the relationship and sheet list point to.
        return std::make_shared<const std::string>(zipOf({{"xl/workbook.xml", workbook},
                                                          {"xl/_rels/workbook.xml.rels", rels},
                                                          {"xl/styles.xml", styles},
                                                          {"xl/sharedStrings.xml", sst},
                                                          {"xl/worksheets/sheet1.xml", sheet}}));
    }();
    return bytes;
}

void BM_InflateAndParseFloor(benchmark::State& state) {
    // DoNotOptimize keeps the parse result in use, so the compiler can't drop the work.
    for (auto _ : state) benchmark::DoNotOptimize(bench::inflateAndParse(ledgerPackage()));
}
// Each benchmark reports milliseconds and runs for at least two seconds.
BENCHMARK(BM_InflateAndParseFloor)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReadLedger(benchmark::State& state) {
    for (auto _ : state) {
        Workbook wb = readXlsx(ledgerPackage(), "Ledger.xlsx");
        // Reading the cell count of sheet 0 gives DoNotOptimize a use of the whole read.
        benchmark::DoNotOptimize(wb.sheet(0).cells.size());
    }
}
BENCHMARK(BM_ReadLedger)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ReadAndRecalculateLedger(benchmark::State& state) {
    for (auto _ : state) {
        Workbook wb = readXlsx(ledgerPackage(), "Ledger.xlsx");
        // The report's total is kept, so the recalculation counts as used.
        MatchReport m = recalculate(wb);
        benchmark::DoNotOptimize(m.total);
    }
}
BENCHMARK(BM_ReadAndRecalculateLedger)->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Ratios in one run, best of five each.
    double floor = bench::bestSeconds([] { benchmark::DoNotOptimize(bench::inflateAndParse(ledgerPackage())); }, 5);
    double read = bench::bestSeconds([] { benchmark::DoNotOptimize(readXlsx(ledgerPackage(), "Ledger.xlsx").sheet(0).cells.size()); }, 5);
    double both = bench::bestSeconds([] {
        Workbook wb = readXlsx(ledgerPackage(), "Ledger.xlsx");
        benchmark::DoNotOptimize(recalculate(wb).total);
    }, 5);
    // Size is in decimal megabytes and times are in milliseconds, with readXlsx also shown as a
    // multiple of the floor.
    std::printf("ledger package %.1f MB: floor %.0f ms, readXlsx %.0f ms (%.2fx floor), read+recalculate %.0f ms\n",
                ledgerPackage()->size() / 1e6, floor * 1e3, read * 1e3, read / floor, both * 1e3);
    return 0;
}
