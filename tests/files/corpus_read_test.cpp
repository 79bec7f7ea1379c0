// Every package of the shared corpus (made by other programs) opens, or fails
// only with one of the reader's documented messages, and recalculates.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/recalc/recalc.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "tests/support/corpus.h"

using namespace qz;
namespace fs = std::filesystem;

namespace {

// Accepts only the reader's fixed failure messages, plus any message starting with "Bad A1 ref: "
// (rfind at position 0 tests a prefix).
bool documentedFailure(const std::string& message) {
    return message == "Not a zip archive" || message == kEncryptedMessage || message == kNotAWorkbookMessage ||
           message == kNoSheetsMessage || message == kNoWorksheetsMessage || message == kPackageTooLargeMessage ||
           message == kPackageBombMessage || message.rfind("Bad A1 ref: ", 0) == 0;
}

// Collects .xlsx and .xlsm files from the two corpus folders, skipping a folder that is absent.
// Sorting fixes the order, since directory iteration order is unspecified.
std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> out;
    const fs::path root = test::corpusDir();
    for (const char* dir : {"calamine", "xlsxwriter"}) {
        if (!fs::exists(root / dir)) continue;
        for (const auto& e : fs::directory_iterator(root / dir)) {
            std::string ext = e.path().extension().string();
            if (ext == ".xlsx" || ext == ".xlsm") out.push_back(e.path());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// An XlsxError with a documented message counts as a failure, not a problem. Any other message,
// any other exception, or a workbook without sheets is a problem, and all problems are reported
// together at the end.
TEST(Corpus, EveryPackageOpensAndRecalculates) {
    auto files = corpusFiles();
    if (files.empty()) FAIL() << test::corpusMissing();
    std::vector<std::string> problems;
    std::size_t opened = 0, failed = 0, cells = 0, charts = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        // Folder plus file name, so same-named files in the two folders stay apart in the report.
        std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
        try {
            Workbook wb = readXlsx(std::make_shared<const std::string>(bytes.str()), path.filename().string());
            ++opened;
            if (wb.sheetCount() == 0) problems.push_back(name + ": no sheets");
            for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
                cells += wb.sheet(i).cells.size();
                charts += wb.sheet(i).charts->size();
            }
            // Recalculation runs inside the try, so an exception it throws is recorded against
            // this package too.
            recalculate(wb);
        } catch (const XlsxError& e) {
            ++failed;
            if (!documentedFailure(e.what())) problems.push_back(name + ": " + e.what());
        } catch (const std::exception& e) {
            problems.push_back(name + ": unexpected " + e.what());
        }
    }
    std::string report;
    for (const auto& p : problems) report += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problem(s):\n" << report;
    // Integer division: with 50 files, 50 * 9 / 10 = 45, so at least 46 must open.
    EXPECT_GT(opened, files.size() * 9 / 10);
    EXPECT_GT(cells, 0u);
    EXPECT_GT(charts, 0u);
    std::cout << files.size() << " packages: " << opened << " opened, " << failed << " failed as documented, " << cells
              << " cells, " << charts << " chart anchors\n";
}

// The save's read-back check counts cells instead of keeping them: the
// counts must be what an open keeps, on every package that opens.
TEST(Corpus, CountingReadGivesTheCellsAnOpenKeeps) {
    // Packages the reader refuses are skipped. Each one that opens is read again from the same
    // shared bytes in counting mode, which fills one count per sheet.
    auto files = corpusFiles();
    if (files.empty()) FAIL() << test::corpusMissing();
    std::size_t compared = 0;
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        auto shared = std::make_shared<const std::string>(bytes.str());
        Workbook wb;
        try {
            wb = readXlsx(shared, path.filename().string());
        } catch (const XlsxError&) {
            continue;
        }
        std::vector<std::size_t> counts;
        const Workbook counted = readXlsxCounting(shared, path.filename().string(), counts);
        // Counting must report exactly one entry per sheet the full read produced.
        ASSERT_EQ(counts.size(), wb.sheetCount()) << path;
        for (std::size_t i = 0; i < wb.sheetCount(); ++i) {
            EXPECT_EQ(counts[i], wb.sheet(i).cells.size()) << path << " sheet " << i;
            // The counting read's workbook keeps its sheets but stores no cells.
            EXPECT_EQ(counted.sheet(i).cells.size(), 0u) << path;
        }
        ++compared;
    }
    // Guards against passing only because every package failed to open.
    EXPECT_GT(compared, 0u);
}
