// Saving files atomically, and the command-line save built on it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "files/save.h"
#include "files/xlsx/reader.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("qz-save-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir;
};

TEST_F(AtomicSave, WritesNewFilesAndReplacesOldOnesLeavingNothingBehind) {
    const std::string target = (dir / "book.xlsx").string();
    std::string big(3 << 20, 'x');
    saveFileAtomically(target, big);
    EXPECT_EQ(test::readFile(target), big);
    saveFileAtomically(target, "second");
    EXPECT_EQ(test::readFile(target), "second");
    EXPECT_EQ(names(), std::vector<std::string>{"book.xlsx"});
}

TEST_F(AtomicSave, KeepsTheTargetsPermissionsAndFollowsLinks) {
    const fs::path target = dir / "book.xlsx";
    saveFileAtomically(target.string(), "one");
    ::chmod(target.c_str(), 0640);
    saveFileAtomically(target.string(), "two");
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const fs::path link = dir / "link.xlsx";
    fs::create_symlink(target, link);
    saveFileAtomically(link.string(), "three");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readFile(target.string()), "three");
}

TEST_F(AtomicSave, FailuresSayWhatFailedAndLeaveTheTargetAlone) {
    try {
        saveFileAtomically((dir / "missing" / "book.xlsx").string(), "x");
        FAIL() << "saved into a folder that does not exist";
    } catch (const SaveError& e) {
        EXPECT_NE(std::string(e.what()).find("missing/book.xlsx"), std::string::npos) << e.what();
    }
    fs::create_directories(dir / "folder");
    EXPECT_THROW(saveFileAtomically((dir / "folder").string(), "x"), SaveError);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

std::string run(const std::string& command) {
    std::string full = command + " 2>&1";
    FILE* p = ::popen(full.c_str(), "r");
    std::string out;
    char buf[512];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    int status = p ? ::pclose(p) : -1;
    return std::to_string(WEXITSTATUS(status)) + ":" + out;
}

TEST_F(AtomicSave, CommandLineSaveTypesInputsAndPatchesThePackage) {
    const std::string in = (dir / "in.xlsx").string(), out = (dir / "out.xlsx").string();
    {
        std::ofstream f(in, std::ios::binary);
        f << test::minimalPackage("<sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c></row></sheetData>", {}, "Data Sheet");
    }
    const std::string cli = QZ_CLI_PATH;
    EXPECT_EQ(run(cli + " save " + in + " " + out + " \"'Data Sheet'!B1==A1*10\" \"Data Sheet!C3=hello\""), "0:");
    Workbook wb = readXlsx(test::readFile(out), "out.xlsx");
    const Sheet& sh = wb.sheet(0);
    ASSERT_TRUE(sh.cells.find(1, 2));
    EXPECT_EQ(sh.cells.find(1, 2)->formulaText(), "A1*10");
    EXPECT_EQ(describe(sh.cells.find(1, 2)->value), "number:20") << "recalculated before saving";
    EXPECT_EQ(sh.cells.find(3, 3)->value.asText(), "hello");

    const std::string untouched = test::readFile(out);
    EXPECT_EQ(run(cli + " save " + in + " " + out + " Nowhere!A1=1").substr(0, 2), "2:");
    EXPECT_EQ(test::readFile(out), untouched);
    // A CSV file is read as a one-sheet workbook and written as a new package.
    std::ofstream(dir / "data.csv", std::ios::binary) << "a,b\n1,=A2*2\n";
    EXPECT_EQ(run(cli + " save " + (dir / "data.csv").string() + " " + out), "0:");
    Workbook fromCsv = readXlsx(test::readFile(out), "out.xlsx");
    EXPECT_EQ(fromCsv.sheet(0).name, "data");
    ASSERT_TRUE(fromCsv.sheet(0).cells.find(2, 2));
    EXPECT_EQ(describe(fromCsv.sheet(0).cells.find(2, 2)->value), "number:2");
}

}  // namespace
}  // namespace qz
