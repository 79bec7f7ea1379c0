// Inputs that once crashed, hung or lost data (the shared faults folder beside
// the repository): each opens or is refused with a message of ours, and each
// one that opens saves, unedited and with one edit, into a package that reads
// back with the same sheets and cells, or the save is refused with a message
// naming what is wrong.
#include <filesystem>

#include <gtest/gtest.h>

#include "engine/recalc/recalc.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> faultInputs() {
    std::vector<fs::path> out;
    fs::path root = fs::path(QZ_SOURCE_DIR) / ".." / "shared" / "faults";
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".xlsx") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

// Ours, never the zip library's own text ("File already exists").
bool ourMessage(const std::string& m) {
    return m == kNotAWorkbookMessage || m == kNoSheetsMessage || m == kNoWorksheetsMessage ||
           m == kPackageTooLargeMessage || m == kPackageBombMessage || m == kWriteFailedMessage ||
           m.rfind("This workbook cannot be saved: its part \"", 0) == 0 ||
           m.rfind("This file cannot be opened: its part \"", 0) == 0;
}

void expectReadsBack(const Workbook& saved, const std::string& bytes, const std::string& what) {
    Workbook back;
    try {
        back = readXlsx(bytes, "back.xlsx");
        recalculate(back);  // formula results the save left as the file had them
    } catch (const std::exception& e) {
        ADD_FAILURE() << what << ": the saved package does not open: " << e.what();
        return;
    }
    ASSERT_EQ(back.sheetCount(), saved.sheetCount()) << what;
    for (std::size_t i = 0; i < saved.sheetCount(); ++i) {
        EXPECT_EQ(back.sheet(i).name, saved.sheet(i).name) << what;
        EXPECT_EQ(test::cellDifferences(saved.sheet(i), back.sheet(i)), "") << what << " sheet " << saved.sheet(i).name;
    }
}

TEST(FaultInputs, OpenAndSaveIntoPackagesThatReadBack) {
    auto files = faultInputs();
    if (files.empty()) GTEST_SKIP() << "no faults folder beside the repository";
    int saved = 0;
    for (const auto& path : files) {
        const std::string name = path.parent_path().filename().string() + "/" + path.filename().string();
        SCOPED_TRACE(name);
        Workbook wb;
        try {
            wb = readXlsx(std::make_shared<const std::string>(test::readFile(path.string())), path.filename().string());
        } catch (const XlsxError& e) {
            EXPECT_TRUE(ourMessage(e.what())) << e.what();
            continue;
        }
        recalculate(wb);
        Workbook edited = cloneWorkbook(wb);
        setCellInput(edited.mutSheet(0), 2, 2, "edited");
        commitEdit(edited);
        for (Workbook* w : {&wb, &edited}) {
            const std::string what = name + (w == &wb ? " (unedited)" : " (one edit)");
            std::string out;
            try {
                out = writeXlsx(*w, false);
            } catch (const XlsxError& e) {
                EXPECT_TRUE(ourMessage(e.what())) << what << ": " << e.what();
                continue;
            }
            ++saved;
            expectReadsBack(*w, out, what);
        }
    }
    EXPECT_GT(saved, 0);
}

}  // namespace
}  // namespace qz
