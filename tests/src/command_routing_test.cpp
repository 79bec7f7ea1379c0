// The window's one set of commands: every menu item, ribbon control and key
// reaches a handler; missing features say so; sheet commands need a sheet.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabBar>

#include "src/native_menu.h"
#include "tests/window/qt_app.h"
#include "window/controller/key_table.h"
#include "window/documents/window_tools.h"
#include "window/ribbon/ribbon_layout.h"
#include "window/ribbon/ribbon_widget.h"
#include "window/shell/workbook_view.h"
#include "window/shell/workbook_window.h"

namespace qz {
namespace {

// Each test gets a fresh window with no stored preferences and a new workbook, so commands that
// need a sheet have one.
class CommandRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        WorkbookWindow::Setup setup;
        setup.label = "main";
        setup.prefs = PrefStore::unavailable();
        window = std::make_unique<WorkbookWindow>(std::move(setup));
        window->controller()->replaceDocument(newWorkbook(), std::nullopt);
    }
    void TearDown() override {
        // Clears the dirty flag through a const_cast, so the window is destroyed with no unsaved
        // changes recorded.
        const_cast<Workbook*>(window->controller()->workbook())->dirty = false;
        window.reset();
    }
    CommandRegistry& commands() { return window->controller()->commands(); }

    std::unique_ptr<WorkbookWindow> window;
};

// Command ids expected to be disabled, with a "not available" tooltip, in the registry, the native
// menu and the ribbon alike.
const QStringList kUnavailable = {"help-account"};

TEST_F(CommandRoutingTest, EveryMenuItemRibbonControlAndKeyReachesAHandler) {
    // Only items whose kind is Predefined::None must reach a handler; predefined platform items
    // are left out.
    for (const auto& sub : host::nativeMenuTable("QZ Rare"))
        for (const auto& item : sub.items)
            if (item.kind == host::Predefined::None) {
                EXPECT_TRUE(commands().reachesHandler(item.id)) << "menu " << item.id.toStdString();
            }

    for (const RibbonTab& tab : ribbonTabs())
        for (const RibbonGroup& group : tab.groups)
            for (const RibbonControl& control : group.controls) {
                // Sliders are skipped. Chooser ids count as handled by RibbonActions even when the
                // registry has no handler for them.
                if (control.kind == RibbonKind::Slider) continue;
                const bool reaches = RibbonActions::isChooser(control.id) || commands().reachesHandler(control.id);
                EXPECT_TRUE(reaches) << "ribbon " << tab.name.toStdString() << " " << control.id.toStdString();
            }

    // Every key with and without Cmd and Shift, in every context the table tells apart.
    std::vector<int> keys{Qt::Key_Space, Qt::Key_Plus, Qt::Key_Minus, Qt::Key_Equal, Qt::Key_PageUp, Qt::Key_PageDown,
                          Qt::Key_Home, Qt::Key_End, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Tab};
    // The key list grows to 59 keys: 11 named keys, 10 digits, 26 letters and 12 function keys.
    // Crossed with Cmd, Shift and the four contexts, that makes 944 mappings.
    for (int k = Qt::Key_0; k <= Qt::Key_9; ++k) keys.push_back(k);
    for (int k = Qt::Key_A; k <= Qt::Key_Z; ++k) keys.push_back(k);
    for (int k = Qt::Key_F1; k <= Qt::Key_F12; ++k) keys.push_back(k);
    int menuKeys = 0;
    for (int key : keys)
        for (bool cmd : {false, true})
            for (bool shift : {false, true})
                for (KeyContext ctx : {KeyContext{true, false, false}, KeyContext{true, true, false},
                                       KeyContext{true, false, true}, KeyContext{false, false, false}}) {
                    const KeyResult r = mapKey({key, {}, cmd, shift, false}, ctx);
                    QString id = r.menuId;
                    // Copy, Cut and Paste come back as actions rather than menu ids. They are
                    // mapped to their edit ids so their handlers are checked too.
                    if (r.action == KeyAction::Copy) id = "edit-copy";
                    if (r.action == KeyAction::Cut) id = "edit-cut";
                    if (r.action == KeyAction::Paste) id = "edit-paste";
                    if (id.isEmpty()) continue;
                    ++menuKeys;
                    EXPECT_TRUE(commands().reachesHandler(id)) << "key " << key << " runs " << id.toStdString();
                }
    // Makes sure at least one key was checked, so an empty key table cannot pass unnoticed.
    EXPECT_GT(menuKeys, 0);
}

TEST_F(CommandRoutingTest, MissingFeaturesAreDisabledAndSaySoEverywhere) {
    QMainWindow host;
    // The menu gets a lookup from id to the registry's action. Its QActions are then found by the
    // id as object name and must match that action's enabled state and tooltip.
    host::buildNativeMenu(
        host.menuBar(), &host, "QZ Rare", [](const QString&) {}, nullptr,
        [this](const QString& id) -> const QAction* { return commands().action(id); });
    auto* ribbon = window->findChild<RibbonWidget*>();
    ASSERT_TRUE(ribbon);
    for (const QString& id : kUnavailable) {
        QAction* command = commands().action(id);
        ASSERT_TRUE(command) << id.toStdString();
        EXPECT_FALSE(command->isEnabled()) << id.toStdString();
        EXPECT_TRUE(command->toolTip().contains("not available")) << id.toStdString();
        QAction* item = host.findChild<QAction*>(id);
        ASSERT_TRUE(item) << id.toStdString();
        EXPECT_FALSE(item->isEnabled()) << id.toStdString();
        EXPECT_EQ(item->toolTip(), command->toolTip());
        // Running one anyway (its key, the host's event) tells why nothing happened.
        window->controller()->setStatus({});
        window->controller()->handleMenu(id);
        EXPECT_EQ(window->controller()->status(), command->toolTip()) << id.toStdString();
    }
    // Ctrl+P reaches page setup.
    window->controller()->handleKey({Qt::Key_P, {}, true, false, false}, false);
    EXPECT_TRUE(window->findChild<QDialog*>("pageSetupDialog"));

    // Each tab is made current before its buttons are looked up. An id with no button on that tab
    // is skipped.
    for (int tab = 0; tab < ribbon->tabBar()->count(); ++tab) {
        ribbon->tabBar()->setCurrentIndex(tab);
        for (const QString& id : kUnavailable)
            if (QAbstractButton* button = ribbon->control(id)) {
                EXPECT_FALSE(button->isEnabled()) << id.toStdString();
                EXPECT_EQ(button->toolTip(), commands().unavailableReason(id));
            }
    }
}

TEST_F(CommandRoutingTest, MenuItemsFollowTheHistory) {
    QMainWindow host;
    host::buildNativeMenu(
        host.menuBar(), &host, "QZ Rare", [](const QString&) {}, nullptr,
        [this](const QString& id) -> const QAction* { return commands().action(id); });
    QAction* undo = host.findChild<QAction*>("edit-undo");
    QAction* redo = host.findChild<QAction*>("edit-redo");
    ASSERT_TRUE(undo && redo);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    // One edit creates the first undo step. Undoing it moves that step to the redo side, and the
    // menu items follow.
    window->controller()->edit([](Workbook& wb) { setCellInput(wb.mutSheet(0), 1, 1, "x"); });
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());
    window->controller()->handleMenu("edit-undo");
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());
}

TEST(CommandCatalogue, SheetCommandsNeedASheet) {
    test::app();
    // A controller with no window. needsSheet must be true for exactly the listed ids among the
    // plain menu items.
    DocumentController c(PrefStore::unavailable(), nullptr);
    const QStringList needing = {"format-bold", "format-italic", "format-underline", "format-scale-2", "format-scale-3",
                                 "format-scale-clear", "view-freeze", "view-freeze-row", "view-freeze-col",
                                 "view-unfreeze", "view-banded", "data-import-csv", "data-pivot", "data-validation",
                                 "insert-quick-chart"};
    for (const auto& sub : host::nativeMenuTable("QZ Rare"))
        for (const auto& item : sub.items)
            if (item.kind == host::Predefined::None) {
                EXPECT_EQ(c.commands().needsSheet(item.id), needing.contains(item.id)) << item.id.toStdString();
            }
}

TEST(CommandCatalogue, PaletteIdsAreCheckedAndOwnCommandsAreBuiltIn) {
    test::app();
    DocumentController c(PrefStore::unavailable(), nullptr);
    CommandRegistry& r = c.commands();
    EXPECT_TRUE(r.reachesHandler("view-palette-matrix"));
    // A palette id needs a non-empty lowercase name. An empty or capitalised suffix gets no
    // action, and run() returns false for it.
    EXPECT_FALSE(r.action("view-palette-"));
    EXPECT_FALSE(r.action("view-palette-Matrix"));
    EXPECT_FALSE(r.run("view-palette-Matrix"));
    for (const char* id : {"view-appearance-system", "file-new", "edit-undo", "view-zoom-0", "window-new"})
        EXPECT_TRUE(r.reachesHandler(id)) << id;
    // The file flows belong to the window, not to the controller alone.
    EXPECT_FALSE(r.reachesHandler("file-save"));
}

}  // namespace
}  // namespace qz
