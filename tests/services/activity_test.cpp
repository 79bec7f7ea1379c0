// The shared-apps activity registry: reading the activity file, the summary
// the bot indicator shows, the path rules, finding the folder, the open
// registry entry, and the external-change watcher, on real files in a
// temporary folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "services/activity/activity_registry.h"
#include "services/activity/change_watcher.h"
#include "src/host_files.h"
#include "tests/support/shared_files.h"
#include "tests/service/service_fixture.h"

namespace qz {
namespace {

// A fixed clock value in milliseconds. Every time in these tests is an offset from it, so results
// never depend on the real time.
constexpr qint64 kNow = 1'800'000'000'000;

using test::writeFile;

// Sets a file's modification time exactly, because the watcher tests control the times they
// compare. The file must already exist.
void setModified(const QString& path, qint64 ms) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime));
}

// A short alias for msToIso, so cases can be written as offsets from kNow.
QString iso(qint64 ms) { return msToIso(ms); }

// ---- the activity file and its summary ---------------------------------------------

TEST(ActivityFile, IsAcceptedOnlyInItsKnownShape) {
    // Each case states whether parseActivityFile accepts the text and how many bots and events
    // survive. The version must be the number 1, and bots and events must both be lists; otherwise
    // the whole file is rejected. A bad record inside a list is only dropped.
    const struct { const char* name; const char* text; bool accepted; std::size_t bots, events; } cases[] = {
        {"complete", R"({"v":1,"updated":"2026-03-01T09:00:00Z","bots":[{"id":"b1","name":"Scout","lastSeen":"2026-03-01T09:00:00Z","owner":"Anna"}],
           "events":[{"ts":"2026-03-01T09:00:00Z","bot":"Scout","kind":"write","file":"a.xlsx"}]})", true, 1, 1},
        {"version 2", R"({"v":2,"bots":[],"events":[]})", false, 0, 0},
        {"version as text", R"({"v":"1","bots":[],"events":[]})", false, 0, 0},
        {"bots not a list", R"({"v":1,"bots":{},"events":[]})", false, 0, 0},
        {"no events", R"({"v":1,"bots":[]})", false, 0, 0},
        {"not JSON", "v=1", false, 0, 0},
        {"a list", "[1]", false, 0, 0},
        {"records without their texts are left out",
         R"({"v":1,"bots":[{"id":"b1","name":"Scout"},{"id":2,"name":"X","lastSeen":"t"},{"id":"b3","name":"Ok","lastSeen":"t"}],
           "events":[{"ts":"t","bot":"Scout","kind":"deleted"},{"ts":"t","kind":"write"},{"ts":"t","bot":"Ok","kind":"blocked"}, 5]})",
         true, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = parseActivityFile(c.text);
        ASSERT_EQ(file.has_value(), c.accepted);
        if (!file) continue;
        EXPECT_EQ(file->bots.size(), c.bots);
        EXPECT_EQ(file->events.size(), c.events);
    }
    // updated is kept as text. owner is optional, and a firstSeen that is absent from the file
    // stays nullopt.
    const auto file = parseActivityFile(cases[0].text);
    EXPECT_EQ(file->updated, "2026-03-01T09:00:00Z");
    EXPECT_EQ(file->bots[0].owner.value_or(""), "Anna");
    EXPECT_FALSE(file->bots[0].firstSeen.has_value());
}

TEST(ActivitySummary, RelativeTimesRoundAsShown) {
    // Cases sit on the rounding edges. 44,500 ms gives 1 min, so rounding is half-up. 89 min (1.48
    // h) gives 1 hr and 90 min gives 2 hr. 23 h 29 min stays in hours, while 23 h 30 min (23.5 h)
    // gives 1 d, and 36 h (1.5 d) gives 2 d. A negative age reads "just now".
    const struct { qint64 agoMs; const char* text; } cases[] = {
        {-5'000, "just now"},        // a clock ahead of ours
        {44'499, "just now"},
        {44'500, "1 min ago"},       // 45 s rounds to a minute
        {89 * 60'000, "1 hr ago"},   // 89 min is 1.48 h
        {90 * 60'000, "2 hr ago"},
        {(23 * 60 + 29) * 60'000LL, "23 hr ago"},
        {(23 * 60 + 30) * 60'000LL, "1 d ago"},
        {36 * 3'600'000LL, "2 d ago"},
    };
    for (const auto& c : cases) EXPECT_EQ(relativeTime(kNow, kNow - c.agoMs), c.text) << c.agoMs;
}

TEST(ActivitySummary, IndicatorLabelBadgeAndConnectedBots) {
    // The bot's name serves as both its id and its name. Every event is by Scout.
    auto bot = [](const char* name, qint64 ago) { return ActivityBot{name, name, iso(kNow - ago)}; };
    auto event = [](const char* kind, qint64 ago) { return ActivityEntry{iso(kNow - ago), "Scout", kind}; };
    // Ten minutes before kNow. Events newer than this count as unseen.
    const qint64 seenAt = kNow - 600'000;
    // The cases show that a bot last seen 14 min ago counts as connected and one seen 16 min ago
    // does not. In the unseen case, the write and the blocked event inside ten minutes make the
    // badge "2": connect events and the older write don't count. Ten unseen events show "9+".
    const struct {
        const char* name;
        std::vector<ActivityBot> bots;
        std::vector<ActivityEntry> events;
        const char* label;
        const char* badge;
    } cases[] = {
        {"nothing", {}, {}, "Bot activity", ""},
        {"one bot seen 14 min ago", {bot("Scout", 14 * 60'000)}, {}, "1 bot connected", ""},
        {"two bots, one gone quiet", {bot("Scout", 1'000), bot("Old", 16 * 60'000), bot("Pal", 2'000)}, {},
         "2 bots connected", ""},
        {"unseen writes, no bot connected", {bot("Scout", 3'600'000)},
         {event("write", 1'000), event("connect", 1'000), event("blocked", 2'000), event("write", 700'000)},
         "New bot activity", "2"},
        {"ten unseen", {}, std::vector<ActivityEntry>(10, event("create", 1'000)), "New bot activity", "9+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ActivitySummary s = summarise({"", c.bots, c.events}, kNow, seenAt);
        EXPECT_EQ(indicatorLabel(s), c.label);
        EXPECT_EQ(badgeText(s.unseen), c.badge);
        // recent never holds more than kRecentEventsShown events, even when ten are available.
        EXPECT_LE(s.recent.size(), kRecentEventsShown);
    }
    // Bots are ordered by lastSeen, newest first, and connected is worked out for each one.
    const ActivitySummary s = summarise({"", {bot("Old", 16 * 60'000), bot("Scout", 1'000)}, {}}, kNow, seenAt);
    ASSERT_EQ(s.bots.size(), 2u);
    EXPECT_EQ(s.bots[0].name, "Scout");   // newest first
    EXPECT_TRUE(s.bots[0].connected);
    EXPECT_FALSE(s.bots[1].connected);
}

TEST(ActivitySummary, RelayEventsJoinAsBotsAndEventsInTimeOrder) {
    // The file holds one connect event by Other, 2 s ago. The relay adds Scout's events from 3 s,
    // 1 s and 0.5 s ago.
    ActivityFile file = *parseActivityFile(QStringLiteral(R"({"v":1,"bots":[],"events":[{"ts":"%1","bot":"Other","kind":"connect"}]})")
                                               .arg(iso(kNow - 2'000)).toUtf8());
    const std::deque<RelayEvent> events{
        {kNow - 3'000, "Scout", "grid_write_cells", true, "/w/a.xlsx", "wrote 4 cells"},
        {kNow - 1'000, "Scout", "grid_read_range", true, "", "read A1:B2"},
        {kNow - 500, "Scout", "grid_append_rows", false, "", "The workbook is paused."},
    };
    // The relay's sender becomes a bot with id "relay:" plus its name. Its firstSeen is its oldest
    // relay event and its lastSeen its newest. The write tool gives write, the read tool gives
    // connect, and the failed call gives blocked. All events are sorted oldest first among the
    // file's own events.
    const ActivityFile merged = mergeRelayEvents(file, events);
    ASSERT_EQ(merged.bots.size(), 1u);
    EXPECT_EQ(merged.bots[0].id, "relay:Scout");
    EXPECT_EQ(merged.bots[0].owner.value_or(""), "via Orvanta");
    EXPECT_EQ(merged.bots[0].firstSeen.value_or(""), iso(kNow - 3'000));
    EXPECT_EQ(merged.bots[0].lastSeen, iso(kNow - 500));
    QStringList kinds;
    for (const ActivityEntry& e : merged.events) kinds << e.bot + ":" + e.kind;
    EXPECT_EQ(kinds, (QStringList{"Scout:write", "Other:connect", "Scout:connect", "Scout:blocked"}));
    // eventText appends the file's base name after a middle dot. An event without detail reads
    // "connected".
    EXPECT_EQ(eventText(merged.events[0]), "wrote 4 cells · a.xlsx");
    EXPECT_EQ(eventText(merged.events[1]), "connected");

    // In these cases, tools that add, update, create, append or replace give write, and tools that
    // read or search give connect.
    const struct { const char* tool; const char* kind; } tools[] = {
        {"think_add_note", "write"}, {"think_update", "write"}, {"think_read", "connect"}, {"grid_create_file", "write"},
        {"grid_append_rows", "write"}, {"grid_search", "connect"}, {"write_replace_text", "write"}, {"write_read", "connect"},
    };
    for (const auto& t : tools) EXPECT_EQ(kindOfTool(t.tool), t.kind) << t.tool;
}

TEST(SharedPaths, ParentJoinAndRelativeFollowTheirRules) {
    // parentFolder accepts both separators and returns a parent with forward slashes. A root stays
    // "/" or "C:/", a trailing slash is ignored, and a bare name has no parent.
    const struct { const char* path; std::optional<QString> parent; } parents[] = {
        {"/w/QZ Apps/a.xlsx", "/w/QZ Apps"}, {"/a.xlsx", "/"}, {"a.xlsx", std::nullopt},
        {"C:\\Users\\a.xlsx", "C:/Users"}, {"C:\\a.xlsx", "C:/"}, {"/w/folder/", "/w"},
    };
    for (const auto& c : parents) EXPECT_EQ(parentFolder(c.path), c.parent) << c.path;
    // joinPath adds no second separator after a trailing one, keeps a trailing backslash as given,
    // and adds "/" when there is none.
    EXPECT_EQ(joinPath("/w/QZ Apps/", ".qz-apps-open"), "/w/QZ Apps/.qz-apps-open");
    EXPECT_EQ(joinPath("C:\\QZ Apps\\", "x.json"), "C:\\QZ Apps\\x.json");
    EXPECT_EQ(joinPath("C:/QZ Apps", "x.json"), "C:/QZ Apps/x.json");
    // relativePath ignores case and separator style. A sibling whose name merely begins with the
    // root text gives nullopt, so the root must match whole path segments.
    EXPECT_EQ(relativePath("/W/qz apps/Reports/Q1.xlsx", "/w/QZ Apps/"), "Reports/Q1.xlsx");
    EXPECT_EQ(relativePath("C:\\QZ Apps\\Q1.xlsx", "c:/qz apps"), "Q1.xlsx");
    EXPECT_EQ(relativePath("/w/QZ Apps2/Q1.xlsx", "/w/QZ Apps"), std::nullopt);
}

// ---- on disk -------------------------------------------------------------------------

class SharedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        service::test::app();
        ASSERT_TRUE(dir.isValid());
    }
    QString at(const QString& relative) const { return dir.path() + "/" + relative; }
    QTemporaryDir dir;
    std::map<QString, QString> prefs;
    qint64 now = kNow;

    // roots goes to test::folderFiles. The prefs and the clock live in the fixture, so tests can
    // inspect them and move time.
    ActivityRegistry::Setup registrySetup(QStringList roots = {}) {
        ActivityRegistry::Setup s;
        s.files = test::folderFiles(roots);
        s.appName = "QZ Rare";
        s.prefGet = [this](const QString& k) -> std::optional<QString> {
            auto it = prefs.find(k);
            return it == prefs.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        s.prefSet = [this](const QString& k, const QString& v) { prefs[k] = v; };
        s.now = [this] { return now; };
        return s;
    }
};

// All cases share one temporary folder, so each case uses its own top folder to keep earlier
// activity files from affecting it. An activity file two levels up is found, one eight levels up
// is not, and the name match ignores case.
TEST_F(SharedFolderTest, TheFolderIsFoundByItsActivityFileElseByItsName) {
    const struct {
        const char* name;
        std::vector<const char*> activityFiles;
        const char* file;
        std::optional<const char*> found;
    } cases[] = {
        {"activity file two levels up", {"team/.qz-apps-activity.json"}, "team/sub/deep/a.xlsx", "team"},
        {"a folder named QZ Apps", {}, "x/qz apps/reports/a.xlsx", "x/qz apps"},
        {"the activity file wins over the name", {"y/.qz-apps-activity.json"}, "y/QZ Apps/a.xlsx", "y"},
        {"nothing", {}, "z/reports/a.xlsx", std::nullopt},
        {"too far up", {"far/.qz-apps-activity.json"}, "far/1/2/3/4/5/6/7/8/a.xlsx", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* a : c.activityFiles) writeFile(at(a), R"({"v":1,"bots":[],"events":[]})");
        const auto found = findSharedFolder(at(c.file), test::folderFiles());
        if (c.found) EXPECT_EQ(found, at(*c.found));
        else EXPECT_EQ(found, std::nullopt);
    }
}

TEST_F(SharedFolderTest, OpenEntriesAreWrittenOnChangeAndRemovedOnClose) {
    // The entry file name depends only on the relative path, and is pinned here so it stays
    // stable. registryEntry writes compact JSON with its keys in this order.
    EXPECT_EQ(registryEntryName("Reports/Q1 Placements.xlsx"), "b2868fdc5ff872669df19f09cc66aad301061e91.json");
    EXPECT_EQ(registryEntry("Reports/Q1.xlsx", "QZ Rare", 42, true, false),
              R"({"v":1,"file":"Reports/Q1.xlsx","app":"QZ Rare","ts":42,"dirty":true,"hold":false})");

    writeFile(at("QZ Apps/Reports/Q1 Placements.xlsx"), "x");
    ActivityRegistry registry(registrySetup());
    // A file under a QZ Apps folder gets an entry in that folder's .qz-apps-open directory, named
    // from its path relative to the shared folder.
    registry.setDocument(at("QZ Apps/Reports/Q1 Placements.xlsx"), false);
    const QString entry = at("QZ Apps/.qz-apps-open/b2868fdc5ff872669df19f09cc66aad301061e91.json");
    ASSERT_EQ(registry.entryPath(), entry);
    auto content = [&] { return QJsonDocument::fromJson(*host::read_file_if_exists(entry)).object(); };
    EXPECT_EQ(content()["file"].toString(), "Reports/Q1 Placements.xlsx");
    EXPECT_FALSE(content()["dirty"].toBool());
    EXPECT_TRUE(registry.canHold());

    now += 1'000;
    // Calling setDocument again for the same file rewrites its entry with the new dirty flag and
    // the current clock as ts.
    registry.setDocument(at("QZ Apps/Reports/Q1 Placements.xlsx"), true);
    EXPECT_TRUE(content()["dirty"].toBool());
    EXPECT_EQ(content()["ts"].toDouble(), double(now));
    // Holding is written into the entry and also kept as "1" under kHoldKey.
    registry.setHold(true);
    EXPECT_TRUE(content()["hold"].toBool());
    EXPECT_EQ(prefs[kHoldKey], "1");

    // Another file: the old entry goes before the new one is written.
    writeFile(at("QZ Apps/B.xlsx"), "x");
    registry.setDocument(at("QZ Apps/B.xlsx"), false);
    EXPECT_FALSE(QFile::exists(entry));
    const QString second = *registry.entryPath();
    EXPECT_TRUE(QFile::exists(second));
    registry.close();
    EXPECT_FALSE(QFile::exists(second));

    // Outside any shared folder: no entry, and bot edits cannot be paused.
    ActivityRegistry outside(registrySetup({at("QZ Apps")}));
    outside.setDocument(at("elsewhere/c.xlsx"), false);
    EXPECT_EQ(outside.entryPath(), std::nullopt);
    EXPECT_FALSE(outside.canHold());
    EXPECT_EQ(outside.activityFolder(), at("QZ Apps"));   // the default root still feeds the indicator
}

TEST_F(SharedFolderTest, TheEntryIsRewrittenOnItsOwnWhileTheFileStaysOpen) {
    writeFile(at("QZ Apps/A.xlsx"), "x");
    ActivityRegistry::Setup s = registrySetup();
    // A 20 ms rewrite interval lets the periodic rewrite be seen quickly. After the clock moves 30
    // s, the entry's ts must catch up without any further setDocument call.
    s.timing.registryRewriteMs = 20;
    ActivityRegistry registry(s);
    registry.setDocument(at("QZ Apps/A.xlsx"), false);
    ASSERT_TRUE(registry.entryPath());
    auto stamp = [&] { return QJsonDocument::fromJson(*host::read_file_if_exists(*registry.entryPath())).object()["ts"].toDouble(); };
    EXPECT_EQ(stamp(), double(kNow));
    now += 30'000;
    // qWaitFor runs the event loop, which the rewrite timer needs in order to fire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stamp() == double(now); }, 30'000));
}

TEST_F(SharedFolderTest, TheActivityFileIsReadWithSeenTimeAndADamagedFileCountsAsAbsent) {
    const QString activity = at("QZ Apps/.qz-apps-activity.json");
    writeFile(activity, QStringLiteral(R"({"v":1,"bots":[{"id":"b","name":"Scout","lastSeen":"%1"}],"events":[
        {"ts":"%2","bot":"Scout","kind":"write","file":"a.xlsx"}]})").arg(iso(kNow - 1'000), iso(kNow - 1'000)).toUtf8());
    // The seen time is 5 s ago, so the event 1 s ago is unseen, and Scout, seen 1 s ago, counts as
    // connected.
    prefs[kSeenAtKey] = QString::number(kNow - 5'000);
    ActivityRegistry registry(registrySetup());
    registry.setDocument(at("QZ Apps/a.xlsx"), false);
    ActivitySummary s = registry.summary();
    EXPECT_EQ(s.connected, 1);
    EXPECT_EQ(s.unseen, 1);

    // After markSeen, no current event counts as unseen.
    registry.markSeen();
    EXPECT_EQ(registry.summary().unseen, 0);

    // A file rewritten as version 2 is rejected, and readActivity then treats it as absent, so the
    // earlier bots don't linger.
    writeFile(activity, R"({"v":2,"bots":[],"events":[]})");
    registry.readActivity();
    EXPECT_TRUE(registry.summary().bots.empty());
}

// ---- the external-change watcher ----------------------------------------------------------

class WatcherTest : public SharedFolderTest {
protected:
    void SetUp() override {
        SharedFolderTest::SetUp();
        // The watched file starts with known content and a modification time 100 s before kNow.
        // synced records that state as the app's own, and later polls compare against it.
        path = at("QZ Apps/Book.xlsx");
        writeFile(path, "first");
        setModified(path, kNow - 100'000);
        ChangeWatcher::Setup s;
        s.files = test::folderFiles();
        // The callbacks read fixture fields, so tests can change dirty and reloadWorks between
        // polls. reload counts its calls and answers at once.
        s.currentPath = [this] { return std::optional<QString>(path); };
        s.dirty = [this] { return dirty; };
        s.reload = [this](std::function<void(bool)> done) {
            ++reloads;
            done(reloadWorks);
        };
        s.activityFolder = [this] { return std::optional<QString>(at("QZ Apps")); };
        s.now = [this] { return now; };
        s.pollMs = 3'600'000;   // the test polls by hand
        watcher = std::make_unique<ChangeWatcher>(s);
        watcher->synced(path);
    }
    void change(const QByteArray& bytes, qint64 modified) {
        writeFile(path, bytes);
        setModified(path, modified);
    }
    // The event names book.XLSX, which differs in case from Book.xlsx. The bot is still named in
    // the notices, so the file match ignores case.
    void botWrote(qint64 at_) {
        writeFile(at("QZ Apps/.qz-apps-activity.json"),
                  QStringLiteral(R"({"v":1,"bots":[],"events":[{"ts":"%1","bot":"Scout","kind":"write","file":"book.XLSX"}]})")
                      .arg(iso(at_)).toUtf8());
    }

    QString path;
    bool dirty = false;
    bool reloadWorks = true;
    int reloads = 0;
    std::unique_ptr<ChangeWatcher> watcher;
};

TEST_F(WatcherTest, AChangeMustBeSeenTwiceBeforeACleanWorkbookReloads) {
    watcher->poll();
    EXPECT_EQ(reloads, 0);   // our own state

    // A change seen only once causes no reload. When the file returns to its synced content and
    // time before the second look, nothing happens at all.
    change("second!", kNow - 50'000);
    watcher->poll();
    EXPECT_EQ(reloads, 0);
    change("first", kNow - 100'000);   // put back before the second look
    watcher->poll();
    EXPECT_EQ(reloads, 0);

    // Two polls that see the same new state cause one reload and set the notice.
    change("third!!", kNow - 10'000);
    watcher->poll();
    watcher->poll();
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(watcher->notice(), "Book.xlsx changed on disk. Reloaded.");
    watcher->poll();
    watcher->poll();
    EXPECT_EQ(reloads, 1);   // the reloaded state is remembered
    watcher->dismissNotice();
    EXPECT_EQ(watcher->notice(), "");
}

TEST_F(WatcherTest, TheResponsibleBotIsNamedOnlyWithinAMinuteOfTheLastSync) {
    // The bot is named when its write is after the last synced call or at most 60 s before it. At
    // 61 s before, the generic text appears, and a failed reload gives the retry text.
    const struct { const char* name; qint64 eventAt; bool reloadWorks; const char* notice; } cases[] = {
        {"bot wrote after the sync", kNow + 5'000, true, "Scout updated Book.xlsx. Reloaded."},
        {"bot wrote 59 s before the sync", kNow - 59'000, true, "Scout updated Book.xlsx. Reloaded."},
        {"bot wrote 61 s before the sync", kNow - 61'000, true, "Book.xlsx changed on disk. Reloaded."},
        {"the reload fails", kNow, false, "Book.xlsx changed on disk, but it could not be reloaded yet."},
    };
    qint64 modified = kNow;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        watcher->synced(path);
        botWrote(c.eventAt);
        reloadWorks = c.reloadWorks;
        modified += 1'000;
        // The content includes the time, so every case writes bytes that differ from the previous
        // case as well as a newer time.
        change(QByteArray("v") + QByteArray::number(modified), modified);
        watcher->poll();
        watcher->poll();
        EXPECT_EQ(watcher->notice(), c.notice);
    }
}

TEST_F(WatcherTest, UnsavedChangesGetAConflictUntilTheUserDecides) {
    // With unsaved changes nothing reloads. Two polls raise a conflict instead, naming the bot
    // from the activity file.
    dirty = true;
    botWrote(kNow);
    change("theirs!", kNow + 1'000);
    watcher->poll();
    watcher->poll();
    EXPECT_EQ(reloads, 0);
    ASSERT_TRUE(watcher->hasConflict());
    EXPECT_EQ(watcher->conflictText(), "A bot changed this file (Scout). You also have unsaved changes.");

    // keepMine clears the conflict and accepts the file as it is now, so later polls stay silent.
    watcher->keepMine();
    EXPECT_FALSE(watcher->hasConflict());
    watcher->poll();
    watcher->poll();
    EXPECT_FALSE(watcher->hasConflict());   // silent until the file changes again

    // With no events in the activity file, no bot can be named, so the conflict text falls back to
    // the outside-change wording.
    writeFile(at("QZ Apps/.qz-apps-activity.json"), R"({"v":1,"bots":[],"events":[]})");
    change("again!!!", kNow + 2'000);
    watcher->poll();
    watcher->poll();
    ASSERT_TRUE(watcher->hasConflict());
    EXPECT_EQ(watcher->conflictText(), "This file was changed outside the app. You also have unsaved changes.");

    // reloadConflict calls reload once and clears the conflict even though the reload fails. The
    // retry notice is then shown.
    reloadWorks = false;
    watcher->reloadConflict();
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(watcher->hasConflict());
    EXPECT_EQ(watcher->notice(), kReloadRetryNotice);
}

TEST_F(WatcherTest, ANoticeGoesAwayOnItsOwn) {
    // A separate watcher with only the callbacks this test needs. A noticeMs of 20 ms clears the
    // notice on a timer.
    ChangeWatcher::Setup s;
    s.files = test::folderFiles();
    s.currentPath = [this] { return std::optional<QString>(path); };
    s.reload = [](std::function<void(bool)> done) { done(true); };
    s.pollMs = 3'600'000;
    s.noticeMs = 20;
    ChangeWatcher quick(s);
    quick.synced(path);
    change("changed", kNow + 1'000);
    quick.poll();
    quick.poll();
    EXPECT_FALSE(quick.notice().isEmpty());
    // The timer fires only while qWaitFor runs the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quick.notice().isEmpty(); }, 30'000));
}

}  // namespace
}  // namespace qz
