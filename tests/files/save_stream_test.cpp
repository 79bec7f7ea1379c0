// Saves written straight into the temporary file as the archive is
// produced: edits anywhere in a large sheet read back as the model holds
// them with every untouched entry's stored bytes kept, and a save that fails
// while writing leaves the file on disk as it was and no temporary file.
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "bench/ledger.h"
#include "engine/recalc/recalc.h"
#include "files/save.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/writer_parts.h"
#include "tests/files/write_support.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

using StreamedSave = test::ScratchFolder;

// The ledger as a package a program saved, formulas with their results.
std::string ledgerPackage(int rows) {
    Workbook wb = bench::makeLedger(rows);
    recalculate(wb);
    return writeXlsx(wb);
}

std::string failure(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The sheet text runs to several compressor pieces; the edits sit at its
// start, its end, in the middle, past the last row and column, and at rows
// near where the pieces are cut, so replacements and new cells fall across
// the cuts.
TEST_F(StreamedSave, EditsAnywhereReadBackAsTheModelHoldsThemAndUntouchedEntriesKeepTheirBytes) {
    const int rows = 30000;
    const std::string source = ledgerPackage(rows);
    Workbook wb = readXlsx(source, "Ledger.xlsx");
    recalculate(wb);
    struct Edit {
        int row, col;
        const char* input;
    };
    const std::vector<Edit> edits = {
        {1, 1, "-5"},        {1, 4, "=A1*2"},       {6712, 2, "1.5"},   {6713, 7, "=B6713+1"},
        {13425, 6, "=A1"},   {15000, 3, ""},        {rows, 6, "=B1"},   {rows + 2, 1, "42"},
    };
    for (const Edit& e : edits) setCellInput(wb, 0, e.row, e.col, e.input);
    commitEdit(wb);

    const fs::path target = dir / "Ledger.xlsx";
    saveWorkbook(wb, target.string());
    const std::string written = test::readFile(target.string());
    ASSERT_TRUE(wb.sourceBytes);
    EXPECT_TRUE(*wb.sourceBytes == written) << "the workbook's source is what reached the disk";
    // Dependents keep the results the file stored (programs recalculate on
    // opening): compared recalculated.
    Workbook back = readXlsx(written, "Ledger.xlsx");
    recalculate(back);
    EXPECT_EQ(test::cellDifferences(wb.sheet(0), back.sheet(0)), "");

    auto before = test::zipEntries(source);
    auto after = test::zipEntries(written);
    for (const auto& [name, entry] : before) {
        ASSERT_TRUE(after.count(name)) << name;
        if (name == "xl/worksheets/sheet1.xml" || name == "xl/workbook.xml") continue;  // edited, recalculation asked for
        EXPECT_TRUE(after[name].raw == entry.raw && after[name].method == entry.method) << name << " was rewritten";
    }
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(names(), std::vector<std::string>{"Ledger.xlsx"});
}

// A generated part whose generator fails after several pieces have been
// written: the archive stops, the temporary file goes, the target keeps
// its bytes, and the failure is the generator's own.
TEST_F(StreamedSave, AFailureMidwayLeavesTheTargetAndNoTemporaryFile) {
    const fs::path target = dir / "book.xlsx";
    std::ofstream(target, std::ios::binary) << "the saved workbook";
    ReplacementSet set;
    set.put("first.xml", "<a/>");
    set.putGenerated("big.xml", [](const std::function<void(std::string_view)>& sink) {
        const std::string row(1000, 'r');
        for (int i = 0; i < 12000; ++i) sink(row);
        throw XlsxError("The sheet could not be read to its end.");
    });
    set.put("last.xml", "<b/>");
    const std::string message = failure([&] {
        saveFileAtomically(target.string(), [&](int fd) {
            FileOutput out(fd);
            buildArchive(set, out);
        });
    });
    EXPECT_EQ(message, "The sheet could not be read to its end.");
    EXPECT_EQ(test::readFile(target.string()), "the saved workbook");
    EXPECT_EQ(names(), std::vector<std::string>{"book.xlsx"});
}

// The output itself failing (a full disk), whether at the first bytes or
// deep into a large part: the failure is the system's, nothing is left
// behind, and a memory output of the same set holds a whole archive.
TEST_F(StreamedSave, AFullDiskEndsTheSaveWithTheSystemsReason) {
    ReplacementSet set;
    set.put("small.xml", "<a/>");
    set.putGenerated("big.xml", [](const std::function<void(std::string_view)>& sink) {
        for (int i = 0; i < 200000; ++i) sink("<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i * 7919 % 104729) + "</v></c></row>");
    });
    for (const std::uint64_t limit : {std::uint64_t{10}, std::uint64_t{300000}}) {
        const fs::path target = dir / "book.xlsx";
        std::ofstream(target, std::ios::binary) << "before";
        try {
            saveFileAtomically(target.string(), [&](int fd) {
                FileOutput out(fd, limit);
                try {
                    buildArchive(set, out);
                } catch (const XlsxError&) {
                    if (out.error()) throw std::system_error(out.error(), std::generic_category());
                    throw;
                }
            });
            ADD_FAILURE() << "saved past a limit of " << limit;
        } catch (const SaveError& e) {
            EXPECT_EQ(e.systemError, ENOSPC) << limit;
            EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
        }
        EXPECT_EQ(test::readFile(target.string()), "before") << limit;
        EXPECT_EQ(names(), std::vector<std::string>{"book.xlsx"}) << limit;
    }
    const auto entries = test::zipEntries(buildArchive(set));
    ASSERT_EQ(entries.count("big.xml"), 1u);
    EXPECT_TRUE(entries.at("big.xml").data.starts_with("<row r=\"0\">"));
}

// The command-line save under a file size limit (the disk filling while
// the archive is written, as the system reports it to the process) and of a
// package whose untouched part cannot be copied: exit status 1, a message
// saying what went wrong, the target and its folder as they were.
TEST_F(StreamedSave, ACommandLineSaveThatCannotFinishChangesNothing) {
    const std::string in = (dir / "in.xlsx").string(), out = (dir / "out.xlsx").string();
    std::ofstream(in, std::ios::binary) << ledgerPackage(20000);
    std::ofstream(out, std::ios::binary) << "the old file";
    const fs::path damaged = fs::path(QZ_SOURCE_DIR) / ".." / "shared" / "faults" / "save-crash-damaged-part" / "premature-eof.xlsx";
    ASSERT_TRUE(fs::exists(damaged)) << damaged;
    fs::copy_file(damaged, dir / "damaged.xlsx");
    struct Case {
        const char* what;
        std::string command;
        std::string says;
    };
    const std::string cli = "'" + std::string(QZ_CLI_PATH) + "'";
    const std::vector<Case> cases = {
        // Ignoring SIGXFSZ, a write past the limit fails with EFBIG.
        {"file size limit", "trap '' XFSZ; ulimit -f 64; exec " + cli + " save '" + in + "' '" + out + "' Sheet1!B5=9",
         "File too large"},
        {"damaged source part", "exec " + cli + " save '" + (dir / "damaged.xlsx").string() + "' '" + out + "'",
         "cannot be saved"},
    };
    for (const Case& c : cases) {
        const std::string err = (dir / "err.txt").string();
        const std::string command = "sh -c \"" + c.command + "\" 2> '" + err + "'";
        const int status = std::system(command.c_str());
        const std::string said = test::readFile(err);
        fs::remove(err);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << c.what << ": " << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << c.what << ": " << said;
        EXPECT_EQ(test::readFile(out), "the old file") << c.what;
        EXPECT_EQ(names(), (std::vector<std::string>{"damaged.xlsx", "in.xlsx", "out.xlsx"})) << c.what;
    }
}

}  // namespace
}  // namespace qz
