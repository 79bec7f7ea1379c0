// The bot indicator, its popover and the change banner, driven by a real
// activity registry and watcher over files in a temporary folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "tests/support/shared_files.h"
#include "tests/window/qt_app.h"
#include "window/bots/bot_indicator.h"
#include "window/bots/change_banner.h"

namespace qz {
namespace {

// Tests the bot indicator, its popover and the change banner against a real ActivityRegistry and
// ChangeWatcher that read files written into a temporary folder. The fixture writes an activity
// file into the shared folder and then builds a registry. That registry's clock is pinned to kNow
// and its preferences live in the in-memory prefs map, so tests can read the seen-at and hold
// values directly. Each test writes its activity before it creates the registry. The banner test
// leaves the watcher's timer idle and calls poll() by hand. kNow is a fixed millisecond clock, so
// every written timestamp and every relative time shown is derived from it.
constexpr qint64 kNow = 1'800'000'000'000;

using test::folderFiles;
using test::writeFile;

class BotIndicatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any widget is shown; the window is sized so
        // that a press near its bottom-left corner lands outside the popover.
        test::app();
        ASSERT_TRUE(dir.isValid());
        window.resize(1000, 600);
        window.show();
    }
    // The preference lambdas capture this, so the registry must not outlive the fixture. The fixed
    // now() makes the seen-at value and the relative times predictable.
    std::unique_ptr<ActivityRegistry> makeRegistry() {
        ActivityRegistry::Setup s;
        s.files = folderFiles();
        s.appName = "QZ Rare";
        s.prefGet = [this](const QString& k) -> std::optional<QString> {
            auto it = prefs.find(k);
            return it == prefs.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        s.prefSet = [this](const QString& k, const QString& v) { prefs[k] = v; };
        s.now = [] { return kNow; };
        return std::make_unique<ActivityRegistry>(s);
    }
    // Event i lies i+1 seconds before kNow and names file Q<i>. Only event 0 is "blocked"; the
    // rest are "write". For writes = 3 this gives Q0 blocked at kNow-1000, then Q1 at kNow-2000
    // and Q2 at kNow-3000. The bot's lastSeen is one minute back when it counts as connected and
    // one hour back otherwise.
    void writeActivity(int writes, bool botConnected) {
        QString events;
        // Every event after the first gets a leading comma, so the concatenation forms a valid
        // JSON array.
        for (int i = 0; i < writes; ++i)
            events += QStringLiteral(R"(%1{"ts":"%2","bot":"Scout","kind":"%3","file":"Reports/Q%4.xlsx","summary":"wrote cells"})")
                          .arg(i ? "," : "", msToIso(kNow - 1'000 * (i + 1)), i == 0 ? "blocked" : "write")
                          .arg(i);
        writeFile(dir.path() + "/QZ Apps/.qz-apps-activity.json",
                  QStringLiteral(R"({"v":1,"bots":[{"id":"b","name":"Scout","owner":"Anna","lastSeen":"%1"}],"events":[%2]})")
                      .arg(msToIso(kNow - (botConnected ? 60'000 : 3'600'000)), events)
                      .toUtf8());
    }

    QTemporaryDir dir;
    // Seen-at starts ten minutes before kNow, so every event that writeActivity writes counts as
    // new.
    std::map<QString, QString> prefs{{kSeenAtKey, QString::number(kNow - 600'000)}};
    // The comma operator calls test::app() before the QWidget is built, because members are
    // initialised before SetUp runs and a QWidget needs the application to exist.
    std::unique_ptr<QWidget> windowHolder{(test::app(), std::make_unique<QWidget>())};
    QWidget& window = *windowHolder;
};

// In the expected table, 12 new events show as "9+", and 3 events show as "3" even though one of
// them is blocked. A connected bot replaces the label with "1 bot connected", and the dot appears
// only when a bot is connected and nothing is new. The label doubles as the tooltip.
TEST_F(BotIndicatorTest, LabelBadgeAndDotFollowTheActivity) {
    const struct {
        const char* name;
        int writes;
        bool connected;
        const char* label;
        const char* badge;
        bool dot;
    } cases[] = {
        {"quiet", 0, false, "Bot activity", "", false},
        {"a bot connected, nothing new", 0, true, "1 bot connected", "", true},
        {"new writes", 3, false, "New bot activity", "3", false},
        {"many new writes and a bot connected", 12, true, "1 bot connected", "9+", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeActivity(c.writes, c.connected);
        auto registry = makeRegistry();
        // The document sits inside the shared folder, which is what makes the indicator visible;
        // the test at the end of this file puts it outside.
        registry->setDocument(dir.path() + "/QZ Apps/Book.xlsx", false);
        BotIndicator indicator(*registry, &window);
        EXPECT_TRUE(indicator.isVisibleTo(&window));
        EXPECT_EQ(indicator.label()->text(), c.label);
        EXPECT_EQ(indicator.toolTip(), c.label);
        EXPECT_EQ(indicator.badge()->text(), c.badge);
        EXPECT_EQ(indicator.badge()->isVisibleTo(&indicator), QString(c.badge) != "");
        EXPECT_EQ(indicator.dot()->isVisibleTo(&indicator), c.dot);
        EXPECT_FALSE(indicator.busyMark()->isVisibleTo(&indicator));   // no relay call runs
    }
}

TEST_F(BotIndicatorTest, ThePopoverListsBotsAndEventsAndOpeningItClearsTheBadge) {
    writeActivity(10, true);
    auto registry = makeRegistry();
    registry->setDocument(dir.path() + "/QZ Apps/Book.xlsx", false);
    BotIndicator indicator(*registry, &window);
    // Ten new events are more than nine, so the badge is capped.
    EXPECT_EQ(indicator.badge()->text(), "9+");

    // Opening the popover marks everything as seen: further down, the badge clears and seen-at
    // becomes kNow.
    indicator.click();
    BotPopover* popover = indicator.popover();
    ASSERT_TRUE(popover->isOpen());
    const QStringList texts = test::visibleTexts(popover);
    EXPECT_FALSE(texts.contains("Bots can reach this app through your Orvanta account."));   // no relay here
    for (const char* shown : {"Bots", "Scout", "Anna", "connected", "Recent activity"}) EXPECT_TRUE(texts.contains(shown)) << shown;
    EXPECT_LT(texts.indexOf("Bots"), texts.indexOf("Recent activity"));
    // Events Q0 to Q7 are listed and Q8 is not, which shows the eight newest events out of ten.
    EXPECT_TRUE(texts.contains("wrote cells · Q0.xlsx"));
    EXPECT_TRUE(texts.contains("wrote cells · Q7.xlsx"));
    EXPECT_FALSE(texts.contains("wrote cells · Q8.xlsx"));   // eight events at most
    // The newest event is one second old, which is shown as "just now".
    EXPECT_TRUE(texts.contains("just now"));
    EXPECT_TRUE(texts.contains("Bots get a clear message instead of changing it."));
    // Only event 0 was written as blocked, so exactly one blocked label is expected.
    ASSERT_EQ(popover->findChildren<QLabel*>("botBlocked").size(), 1);
    EXPECT_EQ(indicator.badge()->text(), "");   // seen
    EXPECT_EQ(prefs[kSeenAtKey], QString::number(kNow));

    // The pause box is usable for a file in the shared folder and writes the preference.
    ASSERT_TRUE(popover->pauseBox()->isEnabled());
    popover->pauseBox()->click();
    EXPECT_EQ(prefs[kHoldKey], "1");
    // Rows rebuilt while the popover is open show at once.
    for (QLabel* heading : popover->findChildren<QLabel*>("botHeading")) EXPECT_TRUE(heading->isVisible());
    EXPECT_TRUE(test::visibleTexts(popover).contains("blocked"));

    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isOpen());
    indicator.click();
    EXPECT_TRUE(popover->isOpen());
    // The point (5, height-5) lies in the window's bottom-left corner, away from the indicator and
    // its popover.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(5, window.height() - 5));   // a press outside
    EXPECT_FALSE(popover->isOpen());
}

// A fresh fixture has no activity file, so both lists show their empty text. The file lies outside
// the shared folder, so the pause box is disabled.
TEST_F(BotIndicatorTest, EmptyListsAndAFileOutsideTheSharedFolder) {
    auto registry = makeRegistry();
    registry->setDocument(dir.path() + "/elsewhere/Book.xlsx", false);
    BotIndicator indicator(*registry, &window);
    EXPECT_FALSE(indicator.isVisibleTo(&window));   // no shared folder and no relay
    indicator.popover()->open();
    const QStringList texts = test::visibleTexts(indicator.popover());
    EXPECT_TRUE(texts.contains("No bots have connected yet."));
    EXPECT_TRUE(texts.contains("Nothing yet."));
    EXPECT_TRUE(texts.contains("Available for files in your QZ Apps folder."));
    EXPECT_FALSE(indicator.popover()->pauseBox()->isEnabled());
    EXPECT_EQ(relayLine(kRelayConnecting), "Connecting the bot relay…");
    EXPECT_EQ(relayLine(kRelayOffline), "Bot relay offline. Retrying…");
}

// dirty() always returns true, so any outside change is a conflict. The reload hook counts calls
// and reports success. A one-hour pollMs keeps the timer from firing during the test, leaving
// poll() as the only trigger.
TEST_F(BotIndicatorTest, TheBannerOffersReloadAndKeepMineForAConflict) {
    const QString path = dir.path() + "/Book.xlsx";
    writeFile(path, "mine");
    int reloads = 0;
    ChangeWatcher::Setup s;
    s.files = folderFiles();
    s.currentPath = [&] { return std::optional<QString>(path); };
    s.dirty = [] { return true; };
    s.reload = [&](std::function<void(bool)> done) { ++reloads, done(true); };
    s.pollMs = 3'600'000;
    ChangeWatcher watcher(s);
    // Records the file's current content ("mine") as the baseline that later polls compare
    // against.
    watcher.synced(path);
    ChangeBanner banner(watcher, &window);
    EXPECT_FALSE(banner.isVisibleTo(&window));

    // Each new content is longer than the one before, so the file's size changes along with its
    // bytes; the test polls twice before it expects the banner.
    writeFile(path, "theirs, longer");
    watcher.poll();
    watcher.poll();
    ASSERT_TRUE(banner.isVisibleTo(&window));
    EXPECT_EQ(banner.text()->text(), "This file was changed outside the app. You also have unsaved changes.");
    EXPECT_TRUE(banner.reloadButton()->isVisibleTo(&banner));
    EXPECT_TRUE(banner.keepButton()->isVisibleTo(&banner));
    EXPECT_FALSE(banner.okButton()->isVisibleTo(&banner));

    // Keep mine dismisses the banner without calling the reload hook.
    banner.keepButton()->click();
    EXPECT_FALSE(banner.isVisibleTo(&window));
    EXPECT_EQ(reloads, 0);

    writeFile(path, "theirs again, longer still");
    watcher.poll();
    watcher.poll();
    // A second outside change raises the banner again. Reload calls the hook once, and done(true)
    // hides the banner.
    banner.reloadButton()->click();
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(banner.isVisibleTo(&window));
}

}  // namespace
}  // namespace qz
