// The window's bot adapter in a real (offscreen) window: a bot change is one
// undo step, saved at once only to a clean saved workbook (backup first), a
// failed save leaves the window alone, a new workbook is refused over unsaved
// work, and the hold preference counts only for a saved workbook.
#include <QFile>
#include <atomic>
#include <thread>

#include "engine/model/address.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"
#include "services/bots/tool_runner.h"
#include "tests/window/window_tools_fixture.h"
#include "window/documents/window_bot_adapter.h"

namespace qz {
namespace {

using nlohmann::json;

class BotAdapterTest : public test::ToolsWindowTest {
protected:
    // The adapter's clock is fixed, so the backup file name in backupPath can be known in advance.
    void SetUp() override {
        ToolsWindowTest::SetUp();
        adapter = std::make_unique<WindowBotAdapter>(c(), files(), &host, tools()->prefsStore(), [] {
            using namespace std::chrono;
            return sys_days{March / 1 / 2026} + hours(9) + minutes(30);
        });
        path = dir.filePath("Book.xlsx");
    }

    // A workbook with A1 = "old" open in the window; saved to Book.xlsx (clean) unless `saved` is false.
    void openBook(bool saved) {
        // The workbook is opened with no path. Saving through files() then gives it Book.xlsx and
        // leaves it clean.
        Workbook wb = newWorkbook("Book.xlsx");
        setCellInput(wb.mutSheet(0), 1, 1, "old");
        recalculate(wb);
        c().replaceDocument(std::move(wb), std::nullopt);
        if (saved) {
            ASSERT_TRUE(files().writeToPath(path));
        }
    }

    // The window's workbook with A1 = `text`, as the tools hand it over.
    Workbook changed(const std::string& text) {
        // A clone of the window's current workbook with only A1 changed, so the adapter sees the
        // rest as it was.
        Workbook wb = cloneWorkbook(*c().workbook());
        setCellInput(wb.mutSheet(0), 1, 1, text);
        recalculate(wb);
        return wb;
    }

    std::string a1() { return c().workbook()->sheet(0).cells.find(1, 1)->value.asText(); }
    // The backup goes in .qz-relay-backups next to the book, named from the book's name and the
    // clock's time.
    QString backupPath() { return dir.filePath(".qz-relay-backups/Book.2026-03-01T09-30-00-000Z.bak.xlsx"); }
    std::string onDisk(const QString& file) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return readXlsx(f.readAll().toStdString()).sheet(0).cells.find(1, 1)->value.asText();
    }

    std::unique_ptr<WindowBotAdapter> adapter;
    QString path;
};

TEST_F(BotAdapterTest, AChangeToACleanSavedWorkbookIsSavedAtOnceAfterABackup) {
    openBook(true);
    const std::size_t depth = c().undoDepth();
    // true means the change was saved: one undo step, A1 on disk updated, and the backup holding
    // the content before the change.
    EXPECT_TRUE(adapter->applyLive(changed("new"), "updated cells"));
    EXPECT_EQ(c().status(), "A bot updated cells and saved Book.xlsx");
    EXPECT_EQ(a1(), "new");
    EXPECT_FALSE(c().isDirty());
    EXPECT_EQ(c().undoDepth(), depth + 1);
    EXPECT_EQ(onDisk(path), "new");
    ASSERT_TRUE(QFile::exists(backupPath()));
    EXPECT_EQ(onDisk(backupPath()), "old");

    // One undo reverts the bot's change, and no extra step is left above the starting depth.
    c().undo();
    EXPECT_EQ(a1(), "old");
    EXPECT_FALSE(c().canUndo() && c().undoDepth() > depth);
}

TEST_F(BotAdapterTest, AChangeToADirtyOrUnsavedWorkbookOnlyBecomesCurrent) {
    // Both passes share one fixture, so the backup check in the second pass also shows none was
    // written by the first.
    for (bool saved : {true, false}) {
        SCOPED_TRACE(saved ? "saved, then edited" : "never saved");
        openBook(saved);
        c().edit([](Workbook& wb) { setCellInput(wb.mutSheet(0), 2, 1, "typed"); });
        ASSERT_TRUE(c().isDirty());
        // false means not saved. The bot's workbook becomes current, stays dirty, and the file on
        // disk keeps the old A1.
        EXPECT_FALSE(adapter->applyLive(changed("bot"), "added rows"));
        EXPECT_EQ(c().status(), "A bot added rows. Not saved yet.");
        EXPECT_EQ(a1(), "bot");
        EXPECT_TRUE(c().isDirty());
        EXPECT_FALSE(QFile::exists(backupPath()));
        if (saved) {
            EXPECT_EQ(onDisk(path), "old");
        }
        // Undo removes only the bot's step, and the user's row-2 edit from before it remains.
        c().undo();
        EXPECT_EQ(a1(), "old");
        EXPECT_NE(c().workbook()->sheet(0).cells.find(2, 1), nullptr);  // the user's edit stays
    }
}

TEST_F(BotAdapterTest, AFailedSaveLeavesTheWindowAsItWas) {
    openBook(true);
    const std::size_t depth = c().undoDepth();
    // The host's write failure makes the save throw. applyLive lets it through after putting back
    // the workbook, undo depth and clean state.
    host.writeFailure = QStringLiteral("Could not write Book.xlsx: disk full");
    EXPECT_THROW(adapter->applyLive(changed("new"), "updated cells"), std::exception);
    EXPECT_EQ(a1(), "old");
    EXPECT_EQ(c().undoDepth(), depth);
    EXPECT_FALSE(c().isDirty());
}

TEST_F(BotAdapterTest, OpenUnsavedIsRefusedOverUnsavedWork) {
    openBook(true);
    c().edit([](Workbook& wb) { setCellInput(wb.mutSheet(0), 1, 1, "mine"); });
    // Refused while the window is dirty. The current workbook and its path are untouched.
    EXPECT_FALSE(adapter->openUnsaved(newWorkbook("Fresh.xlsx")));
    EXPECT_EQ(a1(), "mine");
    EXPECT_EQ(c().currentPath(), path);

    c().undo();
    // Replacing the document with its own path makes the window clean again, so the next open is
    // allowed.
    c().replaceDocument(cloneWorkbook(*c().workbook()), path);  // clean again
    ASSERT_FALSE(c().isDirty());
    // The new workbook has no path, is dirty and has no undo history. open() reports the same
    // three facts.
    EXPECT_TRUE(adapter->openUnsaved(newWorkbook("Fresh.xlsx")));
    EXPECT_EQ(c().workbook()->name, "Fresh.xlsx");
    EXPECT_FALSE(c().currentPath());
    EXPECT_TRUE(c().isDirty());
    EXPECT_FALSE(c().canUndo());
    EXPECT_EQ(c().status(), "A bot opened a new workbook. Not saved yet.");
    const auto open = adapter->open();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->name, "Fresh.xlsx");
    EXPECT_FALSE(open->path);
    EXPECT_TRUE(open->dirty);
}

TEST_F(BotAdapterTest, HeldOnlyForASavedWorkbookWithThePreferenceSet) {
    // With no document open, open() is empty.
    EXPECT_FALSE(adapter->open());
    tools()->prefsStore()->set(kHoldKey, QStringLiteral("1"));
    // The hold preference is already "1", but held() stays false until the workbook has a path on
    // disk, and it turns false again with "0".
    openBook(false);
    EXPECT_FALSE(adapter->held());
    ASSERT_TRUE(files().writeToPath(path));
    EXPECT_TRUE(adapter->held());
    tools()->prefsStore()->set(kHoldKey, QStringLiteral("0"));
    EXPECT_FALSE(adapter->held());
}

TEST_F(BotAdapterTest, ABotCallThroughTheRunnerShowsInTheWindowAsOneSavedStep) {
    openBook(true);
    const ToolContext ctx{*adapter, BotAccess::ReadWrite};
    // One row ["bot", 2] written at A1 fills A1 and B1 in a single step, saved with a backup since
    // the book was clean.
    const ToolResult r = runTool("grid_write_cells", {{"values", json::array({json::array({"bot", 2})})}, {"start_cell", "A1"}}, ctx);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.result["saved"], true);
    EXPECT_EQ(r.result["note"], "Saved.");
    EXPECT_EQ(a1(), "bot");
    EXPECT_EQ(c().workbook()->sheet(0).cells.find(1, 2)->value.asNumber(), 2);
    EXPECT_EQ(onDisk(path), "bot");
    EXPECT_EQ(onDisk(backupPath()), "old");
    // Undo removes B1 as well, which shows the write was one step.
    c().undo();
    EXPECT_EQ(a1(), "old");
    EXPECT_EQ(c().workbook()->sheet(0).cells.find(1, 2), nullptr);

    // The window's own adapter is the same kind, created with the window.
    EXPECT_TRUE(tools()->botAdapter().open());
}

TEST_F(BotAdapterTest, ACallFromAnotherThreadChangesTheWindowOnItsOwnThread) {
    // Unsaved, so the appended row is not saved and the status says so.
    openBook(false);
    std::atomic<bool> finished = false;
    ToolResult read, written;
    // The worker calls through the adapter, which must hand the change to the window's thread.
    // qWaitFor keeps that thread handling events meanwhile.
    std::thread worker([&] {
        const ToolContext ctx{*adapter, BotAccess::ReadWrite};
        read = runTool("grid_read_range", {{"range", "A1"}}, ctx);
        written = runTool("grid_append_rows", {{"rows", json::array({json::array({"from a worker"})})}}, ctx);
        finished = true;
    });
    // The window's thread keeps handling events while the worker waits for it.
    const bool done = QTest::qWaitFor([&] { return finished.load(); }, 60000);
    // Joining comes before any ASSERT. An ASSERT that returned first would destroy a joinable
    // std::thread.
    worker.join();
    ASSERT_TRUE(done);
    ASSERT_TRUE(read.ok) << read.error;
    // The read sees A1 before the append, and the appended row lands in row 2 below it.
    EXPECT_EQ(read.result["values"], json({{"old"}}));
    ASSERT_TRUE(written.ok) << written.error;
    EXPECT_EQ(c().workbook()->sheet(0).cells.find(2, 1)->value.asText(), "from a worker");
    EXPECT_EQ(c().status(), "A bot added rows. Not saved yet.");
}

}  // namespace
}  // namespace qz
