// The native menu: its table, accelerators, and what its items emit.
#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include "src/native_menu.h"
#include "tests/window/qt_app.h"

namespace qz::host {
namespace {

// Titles must come in this order, and the custom items are counted and checked for unique ids
// across all submenus.
TEST(NativeMenu, SubmenusInOrderWithTheirItems) {
    const auto table = nativeMenuTable("QZ Rare");
    QStringList titles;
    for (const Submenu& s : table) titles << s.title;
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "Format", "Data", "Insert", "Window", "Help"}));
    QStringList ids;
    int custom = 0;
    for (const Submenu& s : table)
        for (const MenuItem& it : s.items)
            if (it.kind == Predefined::None) {
                ids << it.id;
                ++custom;
            }
    // removeDuplicates returns how many entries it removed, so 0 means that none of the 46 ids
    // repeats.
    EXPECT_EQ(custom, 46);
    EXPECT_EQ(ids.removeDuplicates(), 0);
    EXPECT_EQ(table.back().items.back().label, "About QZ Rare");
    // The File submenu ends in the predefined Close item rather than a custom id.
    EXPECT_EQ(table[0].items.back().kind, Predefined::CloseWindow);
    EXPECT_EQ(table[0].items.back().label, "Close");
}

// Each case pairs an accelerator text with its expected key sequence; nullopt means the text is
// dropped, whether it is empty, has no key, uses an unknown modifier or names an unknown key.
TEST(NativeMenu, AcceleratorsReadOrAreDropped) {
    struct Case {
        const char* text;
        std::optional<QKeySequence> keys;
    };
    const Case cases[] = {
        {"CmdOrCtrl+N", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"CmdOrCtrl+Shift+S", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"CmdOrCtrl+Plus", QKeySequence(Qt::CTRL | Qt::Key_Plus)},
        {"CmdOrCtrl+-", QKeySequence(Qt::CTRL | Qt::Key_Minus)},
        {"CmdOrCtrl+0", QKeySequence(Qt::CTRL | Qt::Key_0)},
        {"Alt+F4", QKeySequence(Qt::ALT | Qt::Key_F4)},
        {"", std::nullopt},
        {"CmdOrCtrl+", std::nullopt},
        {"Hyper+N", std::nullopt},
        {"CmdOrCtrl+Nope", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseAccelerator(c.text), c.keys) << c.text;
}

// buildNativeMenu takes two callbacks: the first receives the id of a custom item when it is
// triggered, and the second receives the Predefined kind of a built-in item.
TEST(NativeMenu, CustomItemsEmitTheirIdAndPredefinedOnesDoNot) {
    test::app();
    QMainWindow window;
    QStringList emitted;
    QStringList edits;
    buildNativeMenu(window.menuBar(), &window, "QZ Rare", [&](const QString& id) { emitted << id; },
                    [&](Predefined kind) { edits << QString::number(static_cast<int>(kind)); });
    auto* save = window.findChild<QAction*>("file-save");
    ASSERT_TRUE(save);
    EXPECT_EQ(save->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_S));
    EXPECT_EQ(window.findChild<QAction*>("file-save-as")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    EXPECT_EQ(window.findChild<QAction*>("help-about")->text(), "About QZ Rare");
    EXPECT_TRUE(window.findChild<QAction*>("file-page-setup")->shortcut().isEmpty());
    save->trigger();
    window.findChild<QAction*>("edit-undo")->trigger();
    window.findChild<QAction*>("edit-redo")->trigger();
    // Actions are looked up by object name, which equals the item id, and triggering them passes
    // that same id to the first callback.
    EXPECT_EQ(emitted, (QStringList{"file-save", "edit-undo", "edit-redo"}));

    // Cut, Copy, Paste and Select All go to the window, never as `app-menu`.
    QMenu* edit = window.findChild<QMenu*>("menu-edit");
    ASSERT_TRUE(edit);
    // Copy and Paste are matched by their visible text, and triggering them reaches the second
    // callback instead of the first.
    for (QAction* a : edit->actions())
        if (a->text() == "Copy" || a->text() == "Paste") a->trigger();
    // emitted still holds only the three earlier ids, while edits holds the two kinds from Copy
    // and Paste.
    EXPECT_EQ(emitted.size(), 3);
    EXPECT_EQ(edits.size(), 2);
    // Exactly one Close carries the close shortcut, so it is not ambiguous.
    int closeShortcuts = 0;
    for (QAction* a : window.findChildren<QAction*>())
        if (a->shortcut() == QKeySequence(QKeySequence::Close)) ++closeShortcuts;
    EXPECT_EQ(closeShortcuts, 1);
}

}  // namespace
}  // namespace qz::host
