// Saving files atomically, and the command-line save built on it.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>

#include <gtest/gtest.h>

#include "files/save.h"
#include "files/xlsx/reader.h"
#include "tests/files/write_support.h"
#include "tests/support/cli_run.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

using AtomicSave = test::ScratchFolder;

// 3 << 20 is 3145728 bytes. Replacing it with six bytes checks that the old content is fully gone,
// and the listing shows that no temporary file remains.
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
    // The replacement must keep the mode 0640 that was set on the old file.
    saveFileAtomically(target.string(), "two");
    struct stat st {};
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const fs::path link = dir / "link.xlsx";
    fs::create_symlink(target, link);
    // Saving through a symlink writes the file it points at and leaves the link a link.
    saveFileAtomically(link.string(), "three");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::readFile(target.string()), "three");
}

TEST_F(AtomicSave, FailuresSayWhatFailedAndLeaveTheTargetAlone) {
    try {
        // The parent folder is missing, and the message must name the path.
        saveFileAtomically((dir / "missing" / "book.xlsx").string(), "x");
        FAIL() << "saved into a folder that does not exist";
    } catch (const SaveError& e) {
        EXPECT_NE(std::string(e.what()).find("missing/book.xlsx"), std::string::npos) << e.what();
    }
    fs::create_directories(dir / "folder");
    // The target is a folder: the save throws, and the folder stays with nothing added beside it.
    EXPECT_THROW(saveFileAtomically((dir / "folder").string(), "x"), SaveError);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(names(), std::vector<std::string>{"folder"});
}

// A save killed part-way leaves its temporary file; the next save of the
// same target removes it, and nothing else: other targets' files, names
// that only look alike, and the file of a save still running (it holds a
// lock) stay.
TEST_F(AtomicSave, TheNextSaveRemovesWhatAKilledSaveLeftBehind) {
    const fs::path target = dir / "book.xlsx";
    // Each kept name differs from the leftover pattern in one way: another target, a suffix that
    // is not hex digits, a suffix of 17 hex digits, or no leading dot.
    const std::vector<std::string> kept = {".other.xlsx.saving-0123456789abcdef", ".book.xlsx.saving-notours",
                                           ".book.xlsx.saving-0123456789abcdef0", "book.xlsx.saving-0123456789abcdef"};
    for (const std::string& name : kept) std::ofstream(dir / name) << "x";
    // This name matches the pattern and holds no lock, so the save removes it; it is absent from
    // the expected listing.
    std::ofstream(dir / ".book.xlsx.saving-00000000deadbeef") << "half a workbook";
    const fs::path running = dir / ".book.xlsx.saving-feedfacefeedface";
    std::ofstream(running) << "being written";
    const int live = ::open(running.c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    // An exclusive lock marks a save as still running. LOCK_NB makes the call fail instead of
    // waiting, and the ASSERT then stops the test.
    ASSERT_EQ(::flock(live, LOCK_EX | LOCK_NB), 0);

    saveFileAtomically(target.string(), "saved");
    ::close(live);
    std::vector<std::string> expected = kept;
    expected.push_back(running.filename().string());
    expected.push_back("book.xlsx");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(), expected);
    EXPECT_EQ(test::readFile(target.string()), "saved");
}

TEST_F(AtomicSave, AReadOnlyTargetIsRefusedAndLeftAlone) {
    const fs::path target = dir / "book.xlsx";
    std::ofstream(target) << "original";
    ::chmod(target.c_str(), 0444);
    // Mode 0444 gives write permission to no one, and the error names only the bare file name.
    try {
        saveFileAtomically(target.string(), "replacement");
        FAIL() << "replaced a read-only file";
    } catch (const SaveError& e) {
        EXPECT_STREQ(e.what(), "book.xlsx is read-only.");
    }
    EXPECT_EQ(test::readFile(target.string()), "original");
    EXPECT_EQ(names(), std::vector<std::string>{"book.xlsx"});
}

// A link to a file that does not exist yet is written through: the link stays
// a link (relative, absolute, or through a second link) and the file appears
// where it points.
TEST_F(AtomicSave, ADanglingLinkIsWrittenThrough) {
    fs::create_directories(dir / "real");
    struct Case {
        std::string link;
        fs::path pointsTo;
        fs::path lands;
    };
    const std::vector<Case> cases = {
        {"relative.xlsx", "real/one.xlsx", dir / "real" / "one.xlsx"},
        {"absolute.xlsx", dir / "real" / "two.xlsx", dir / "real" / "two.xlsx"},
        {"chained.xlsx", "relative2.xlsx", dir / "real" / "three.xlsx"},
    };
    // The middle link must exist before chained.xlsx points at it. Relative targets resolve from
    // the link's own folder, so the chain ends at dir/real/three.xlsx.
    fs::create_symlink("real/three.xlsx", dir / "relative2.xlsx");
    for (const Case& c : cases) {
        fs::create_symlink(c.pointsTo, dir / c.link);
        saveFileAtomically((dir / c.link).string(), "through " + c.link);
        // symlink_status does not follow the link, so this checks that the link itself survived
        // the save.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / c.link))) << c.link;
        EXPECT_EQ(test::readFile(c.lands.string()), "through " + c.link) << c.link;
    }
    // The middle link of the chain also stays a link.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir / "relative2.xlsx")));
}

TEST_F(AtomicSave, AFailedReadBackLeavesTheTargetAndNoTemporaryFile) {
    const fs::path target = dir / "book.xlsx";
    std::ofstream(target) << "original";
    ::chmod(target.c_str(), 0604);
    std::string seen;
    // The third argument checks the written bytes; throwing from it must abort the save before the
    // target is replaced.
    EXPECT_THROW(saveFileAtomically(target.string(), "new bytes",
                                    [&](std::string written) {
                                        seen = written;
                                        throw SaveError("unreadable");
                                    }),
                 SaveError);
    EXPECT_EQ(seen, "new bytes") << "the check reads what reached the disk";
    EXPECT_EQ(test::readFile(target.string()), "original");
    EXPECT_EQ(names(), std::vector<std::string>{"book.xlsx"});
    // The next save goes through and keeps the permission bits.
    saveFileAtomically(target.string(), "new bytes", [](std::string) {});
    struct stat st {};
    ::stat(target.c_str(), &st);
    // Masking with 07777 takes in the setuid, setgid and sticky bits too, so the saved mode must
    // be exactly 0604.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
}

// "status:everything printed", so a clean run reads "0:".
std::string run(const std::string& args) {
    const test::CliRun r = test::runCli(args);
    // stdout then stderr are joined after the run, so their interleaving is not kept.
    return std::to_string(r.status) + ":" + r.out + r.err;
}

TEST_F(AtomicSave, CommandLineSaveTypesInputsAndPatchesThePackage) {
    const std::string in = (dir / "in.xlsx").string(), out = (dir / "out.xlsx").string();
    {
        std::ofstream f(in, std::ios::binary);
        f << test::minimalPackage("<sheetData><row r=\"1\"><c r=\"A1\"><v>2</v></c></row></sheetData>", {}, "Data Sheet");
    }
    // There are two assignments. B1 gets the formula =A1*10 on the quoted sheet name, and C3 gets
    // the text hello on the unquoted name that contains a space.
    EXPECT_EQ(run("save " + in + " " + out + " \"'Data Sheet'!B1==A1*10\" \"Data Sheet!C3=hello\""), "0:");
    Workbook wb = readXlsx(test::readFile(out), "out.xlsx");
    const Sheet& sh = wb.sheet(0);
    ASSERT_TRUE(sh.cells.find(1, 2));
    EXPECT_EQ(sh.cells.find(1, 2)->formulaText(), "A1*10");
    // A1 is 2, so B1 is 20.
    EXPECT_EQ(describe(sh.cells.find(1, 2)->value), "number:20") << "recalculated before saving";
    EXPECT_EQ(sh.cells.find(3, 3)->value.asText(), "hello");

    const std::string untouched = test::readFile(out);
    // Sheet Nowhere does not exist, so the status is 2 and the earlier output file stays byte for
    // byte.
    EXPECT_EQ(run("save " + in + " " + out + " Nowhere!A1=1").substr(0, 2), "2:");
    EXPECT_EQ(test::readFile(out), untouched);
    // A CSV file is read as a one-sheet workbook and written as a new package.
    std::ofstream(dir / "data.csv", std::ios::binary) << "a,b\n1,=A2*2\n";
    EXPECT_EQ(run("save " + (dir / "data.csv").string() + " " + out), "0:");
    Workbook fromCsv = readXlsx(test::readFile(out), "out.xlsx");
    EXPECT_EQ(fromCsv.sheet(0).name, "data");
    ASSERT_TRUE(fromCsv.sheet(0).cells.find(2, 2));
    EXPECT_EQ(describe(fromCsv.sheet(0).cells.find(2, 2)->value), "number:2");
}

}  // namespace
}  // namespace qz
