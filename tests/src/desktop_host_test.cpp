// The desktop host with real windows, headless: window labels and sizes, the
// menu's events, desktop open requests, and the exit guard over windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "src/desktop_host.h"
#include "tests/window/qt_app.h"
#include "window/dialogs/unsaved_dialog.h"
#include "window/prefs/view_prefs.h"
#include "window/shell/workbook_window.h"

namespace qz::host {
namespace {

class DesktopHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        ASSERT_TRUE(dir.isValid());
        host = std::make_unique<DesktopHost>(dir.filePath("data"), PrefStore::atPath(dir.filePath("view.ini")));
    }
    void TearDown() override {
        // Leave nothing unsaved behind, then close every window.
        for (const QString& label : {QString("main"), QString("cellvane-1"), QString("cellvane-2")})
            if (WorkbookWindow* w = host->window(label)) {
                w->controller()->replaceDocument(newWorkbook(), std::nullopt);
                const_cast<Workbook*>(w->controller()->workbook())->dirty = false;
                delete w;
            }
        host.reset();
    }
    static void makeDirty(WorkbookWindow* w) {
        w->controller()->handleMenu("file-new");  // a new workbook starts unsaved
    }

    QTemporaryDir dir;
    std::unique_ptr<DesktopHost> host;
};

TEST_F(DesktopHostTest, MainAndNewWindowsHaveTheirLabelsSizesAndMenus) {
    WorkbookWindow* main = host->openMainWindow();
    EXPECT_EQ(main->label(), "main");
    EXPECT_EQ(main->size(), QSize(1400, 900));
    EXPECT_EQ(main->minimumSize(), QSize(900, 600));
    EXPECT_EQ(main->windowTitle(), "QZ Rare");
    EXPECT_EQ(main->menuBar()->actions().size(), 8);

    main->controller()->handleMenu("window-new");
    ASSERT_EQ(host->windowCount(), 2);
    WorkbookWindow* extra = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ww = qobject_cast<WorkbookWindow*>(w); ww && ww->label().startsWith("cellvane-")) extra = ww;
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->size(), QSize(1200, 800));
    EXPECT_FALSE(extra->controller()->workbook());  // the start screen
    EXPECT_THROW(host->openWindow("main", "QZ Rare", 100, 100), HostError);
    delete extra;
}

TEST_F(DesktopHostTest, ANewWindowOpensAtItsOwnSizeWhateverTheMainWindowRemembers) {
    WorkbookWindow* main = host->openMainWindow();
    main->resize(1500, 950);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return prefs::readWindowGeometry(*PrefStore::atPath(dir.filePath("view.ini"))).has_value(); }));
    main->controller()->handleMenu("window-new");
    WorkbookWindow* extra = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ww = qobject_cast<WorkbookWindow*>(w); ww && ww->label().startsWith("cellvane-")) extra = ww;
    ASSERT_TRUE(extra);
    EXPECT_EQ(extra->size(), QSize(1200, 800));
    delete extra;
    delete main;
    EXPECT_EQ(host->openMainWindow()->size(), QSize(1500, 950));  // the main window's own place is kept
}

TEST_F(DesktopHostTest, AMenuChoiceReachesEveryWindowAddressedToItsOwn) {
    WorkbookWindow* a = host->openWindow("cellvane-1", "QZ Rare", 1200, 800);
    WorkbookWindow* b = host->openWindow("cellvane-2", "QZ Rare", 1200, 800);
    QSignalSpy menu(host->events(), &HostEvents::appMenu);
    a->findChild<QAction*>("file-new")->trigger();
    ASSERT_EQ(menu.size(), 1);
    EXPECT_EQ(menu[0][0].toString(), "file-new");
    EXPECT_EQ(menu[0][1].toString(), "cellvane-1");
    EXPECT_TRUE(a->controller()->workbook());
    EXPECT_FALSE(b->controller()->workbook());  // the other window's document is left alone
}

TEST_F(DesktopHostTest, AnOpenRequestArrivesLaterWithTheWholeList) {
    host->openMainWindow();
    QSignalSpy open(host->events(), &HostEvents::appOpenPath);
    host->openRequest({"/a.xlsx", "/b.xlsx"});
    EXPECT_EQ(open.size(), 0);  // not at once
    ASSERT_TRUE(open.wait(5000));
    EXPECT_EQ(open[0][0].toStringList(), (QStringList{"/a.xlsx", "/b.xlsx"}));
    EXPECT_EQ(open[0][1].toString(), "main");
    // An empty request sends nothing: the next list to arrive is the one asked for after it.
    host->openRequest({});
    host->openRequest({"/c.xlsx"});
    ASSERT_TRUE(open.wait(5000));
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[1][0].toStringList(), QStringList{"/c.xlsx"});
}

TEST_F(DesktopHostTest, QuittingIsStoppedWhileAnyWindowIsUnsaved) {
    WorkbookWindow* a = host->openWindow("cellvane-1", "QZ Rare", 1200, 800);
    WorkbookWindow* b = host->openWindow("cellvane-2", "QZ Rare", 1200, 800);
    QSignalSpy asked(host->events(), &HostEvents::appExitRequested);
    EXPECT_FALSE(host->onExitRequest());
    makeDirty(a);
    b->controller()->replaceDocument(newWorkbook(), std::nullopt);
    const_cast<Workbook*>(b->controller()->workbook())->dirty = false;
    b->controller()->edit([](Workbook&) {});
    b->controller()->undo();  // B reports clean last
    EXPECT_TRUE(host->guard().documentDirty());
    QEvent quit(QEvent::Quit);
    QCoreApplication::sendEvent(qApp, &quit);     // the quit is held back...
    EXPECT_EQ(asked.size(), 1);                    // ...and every window is asked
    // A's "Unsaved changes" question is now open; cancelling keeps everything running.
    auto* dialog = a->findChild<UnsavedDialog*>();
    ASSERT_TRUE(dialog);
    dialog->cancelButton()->click();
    EXPECT_FALSE(host->guard().exitPermitted());
}

TEST_F(DesktopHostTest, ClosingADirtyWindowAsksAndReleasesOnlyThatWindow) {
    WorkbookWindow* a = host->openWindow("cellvane-1", "QZ Rare", 1200, 800);
    WorkbookWindow* b = host->openWindow("cellvane-2", "QZ Rare", 1200, 800);
    makeDirty(a);
    makeDirty(b);
    QPointer<WorkbookWindow> watch(a);
    a->close();
    ASSERT_TRUE(watch);  // still open: the question comes first
    auto* dialog = a->findChild<UnsavedDialog*>();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->findChild<QLabel*>("dialogBody")->text(), "Do you want to save changes to Untitled.xlsx?");
    dialog->dontSaveButton()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return watch.isNull(); }));  // closed
    EXPECT_TRUE(host->guard().documentDirty());  // B still holds the process
    EXPECT_TRUE(host->onExitRequest());
}

}  // namespace
}  // namespace qz::host
