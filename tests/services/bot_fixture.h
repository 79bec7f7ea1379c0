// A shared-apps folder in a temporary directory and a BotDocumentAdapter over
// it: files are real, the "window" is a field holding the open workbook, and
// live changes are recorded instead of shown.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/model/workbook.h"
#include "engine/recalc/recalc.h"
#include "services/bots/bot_files.h"
#include "services/bots/tool_runner.h"

namespace qz::test {

namespace fs = std::filesystem;
using nlohmann::json;

inline std::string readText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Creates any missing parent folders first, so a test can write a nested path such as
// notes/old.xlsx in one call; the temporary stream is flushed and closed at the end of the
// statement.
inline void writeText(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// A workbook whose first sheet holds `rows` (each text typed as input).
inline Workbook bookWith(const std::vector<std::vector<std::string>>& rows, const std::string& name = "Book.xlsx") {
    // Rows and columns passed to setCellInput are 1-based, so rows[0][0] lands in row 1, column 1;
    // empty strings are skipped and leave no cell at all, which is how tests build sheets with
    // gaps and empty rows.
    Workbook wb = newWorkbook(name);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            if (!rows[r][c].empty())
                setCellInput(wb.mutSheet(0), static_cast<int>(r) + 1, static_cast<int>(c) + 1, rows[r][c]);
    // Recalculates once after every input is set, so a formula such as "=Z1*2" sees all its
    // inputs, then clears dirty so the book starts out unchanged.
    recalculate(wb);
    wb.dirty = false;
    return wb;
}

// Stands in for the window: open() hands out openWb, live edits and new unsaved books are
// collected for assertions, and file operations go to the real filesystem.
class FakeBotAdapter : public BotDocumentAdapter {
public:
    // The workbook the window has open; left empty, calls without a path fail because no workbook
    // is open.
    std::optional<OpenWorkbook> openWb;
    // Returned by held(); tests set it to make write tools answer with the paused text.
    bool heldFlag = false;
    // Returned by applyLive as whether the window also saved the edit; tests compare it with the
    // result's "saved" field.
    bool saveOnApply = false;
    // Returned by roots(); SetUp fills it with other first and grid second.
    std::vector<std::string> rootList;
    // The instant the fake hands the backup code as "now": a fixed date a
    // test moves by hand, so backup names are known in advance and no clock
    // is ever read.
    std::chrono::sys_seconds fixedNow = std::chrono::sys_days{std::chrono::March / 1 / 2026} + std::chrono::hours(9) +
                                        std::chrono::minutes(30);
    // What the window was handed.
    std::vector<std::pair<Workbook, std::string>> applied;
    std::vector<Workbook> openedUnsaved;
    // Counted so a test can show that a refused call never asked the window for its workbook.
    int openCalls = 0;

    std::optional<OpenWorkbook> open() override {
        ++openCalls;
        return openWb;
    }
    bool held() override { return heldFlag; }
    // Records each hand-over with its description but leaves openWb as it was, so later calls
    // still see the earlier cells.
    bool applyLive(Workbook wb, const std::string& description) override {
        applied.emplace_back(std::move(wb), description);
        return saveOnApply;
    }
    bool openUnsaved(Workbook wb) override {
        // Refuses while the open workbook is dirty; nothing is recorded then and false goes back
        // to the runner.
        if (openWb && openWb->dirty) return false;
        openedUnsaved.push_back(std::move(wb));
        return true;
    }
    std::vector<std::string> roots() override { return rootList; }
    // Gathers at most limit regular files whose names end in ext and do not start with a dot,
    // skipping symlinks; an iterator error ends the walk without throwing and returns what was
    // gathered so far.
    std::vector<std::string> listFiles(const std::string& root, const std::string& ext, bool recursive,
                                       std::uint64_t limit) override {
        std::vector<std::string> out;
        std::error_code ec;
        auto visit = [&](const fs::directory_entry& e) {
            if (out.size() >= limit || e.is_symlink() || !e.is_regular_file()) return;
            const std::string name = e.path().filename().string();
            if (!name.starts_with(".") && name.ends_with(ext)) out.push_back(e.path().string());
        };
        if (recursive) {
            for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->path().filename().string().starts_with(".")) {
                    // A dot-named directory is skipped and also not descended into, so nothing
                    // under a hidden folder is ever listed.
                    if (it->is_directory()) it.disable_recursion_pending();
                    continue;
                }
                visit(*it);
            }
        } else {
            for (auto it = fs::directory_iterator(root, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) visit(*it);
        }
        return out;
    }
    // Reads the bytes through readText, so a missing file reaches the parser as an empty string.
    Workbook readWorkbook(const std::string& path) override { return workbookFromFileBytes(path, readText(path)); }
    void writeWorkbook(const std::string& path, Workbook wb) override {
        // Delegates to writeWorkbookFile with this fake's callbacks and root list, so its backups
        // take fixedNow as the current instant.
        writeWorkbookFile(path, std::move(wb), files(), rootList);
    }
    bool exists(const std::string& path) override { return fs::exists(path); }

    // The clock lambda captures this, so a change to fixedNow after the bundle is built is still
    // seen; the bundle must not outlive the adapter.
    BotFileAccess files() {
        return {[](const std::string& p) { return fs::exists(p); }, [](const std::string& p) { return readText(p); },
                [](const std::string& p, std::string_view bytes) { writeText(p, bytes); }, [this] { return BackupInstant(fixedNow); }};
    }
};

// A temporary home with two shared-apps roots; the grid folder is "QZ Rare".
class BotFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own folder from the process id and test name, so parallel runs do not
        // collide; remove_all then clears leftovers from an earlier crashed run.
        base = fs::path(::testing::TempDir()) / ("qz-bots-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(base);
        other = base / "Apps" / "Other";
        grid = base / "Apps" / "QZ Rare";
        // A sibling of the roots that is not itself a root: the target of symlinks and the home of
        // an open workbook's file.
        outside = base / "Elsewhere";
        fs::create_directories(other);
        fs::create_directories(grid);
        fs::create_directories(outside);
        adapter.rootList = {other.string(), grid.string()};
    }
    void TearDown() override { fs::remove_all(base); }

    // The workbook is named after the file it is written to; parent folders are created by
    // writeText.
    void putBook(const fs::path& p, const std::vector<std::vector<std::string>>& rows) {
        Workbook wb = bookWith(rows, p.filename().string());
        writeText(p, workbookFileBytes(p.string(), wb));
    }
    void openLive(Workbook wb, std::optional<std::string> path, bool dirty = false, int active = 0) {
        // The name is copied out before wb is moved into OpenWorkbook; a nullopt path stands for a
        // workbook never saved to a file.
        const std::string name = wb.name;
        adapter.openWb = OpenWorkbook{std::move(wb), std::move(path), name, dirty, active};
    }
    ToolResult run(const std::string& tool, const json& args, BotAccess access = BotAccess::ReadWrite) {
        return runTool(tool, args, {adapter, access});
    }
    // On failure the test is marked failed with tool, arguments and error, but it continues with
    // whatever result the failed call left.
    json ok(const std::string& tool, const json& args) {
        ToolResult r = run(tool, args);
        EXPECT_TRUE(r.ok) << tool << " " << args.dump() << ": " << r.error;
        return r.result;
    }

    fs::path base, other, grid, outside;
    FakeBotAdapter adapter;
};

}  // namespace qz::test
