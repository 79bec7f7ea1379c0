// The floating panels and tab strip as widgets: the context menu's placement,
// submenus and closing; the palette list; tab colours; the unsaved dialog.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "tests/window/qt_app.h"
#include "window/appearance/context_menu.h"
#include "window/appearance/popup_list.h"
#include "window/appearance/sheet_tabs.h"
#include "window/appearance/title_controls.h"
#include "window/dialogs/unsaved_dialog.h"

namespace qz {
namespace {

class PanelsTest : public ::testing::Test {
protected:
    // The comma calls test::app() first, so an application exists before the widget is created.
    PanelsTest() : window((test::app(), *new QWidget)) {}
    // Deleting the window also deletes the panels, pickers and tab strips the tests create with it
    // as parent.
    ~PanelsTest() override { delete &window; }
    void SetUp() override {
        window.resize(800, 600);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // A closed panel deletes itself later, from the event loop.
    static bool closes(const QPointer<ContextMenuPanel>& menu) {
        // qWaitFor runs the event loop until the deferred deletion nulls the pointer, or until it
        // times out.
        return QTest::qWaitFor([&] { return menu.isNull(); });
    }
    QWidget& window;
    ThemeVars vars = themeVars("valtrix", Theme::Light);
};

// Entries 0 to 3 are Copy, the disabled Paste, a separator and the Insert submenu. Each action
// appends its id to *ran.
std::vector<ContextMenuEntry> sampleMenu(QStringList* ran) {
    auto act = [ran](const char* id) { return [ran, id] { *ran << id; }; };
    return {
        ContextMenuEntry::item("copy", "Copy", act("copy"), "Ctrl+C"),
        ContextMenuEntry::item("paste", "Paste", act("paste"), "Ctrl+V", /*disabled=*/true),
        ContextMenuEntry::separator(),
        ContextMenuEntry::submenu("insert", "Insert",
                                  {ContextMenuEntry::item("row", "Row above", act("row")),
                                   ContextMenuEntry::item("col", "Column left", act("col"))}),
    };
}

TEST_F(PanelsTest, MenuNearTheCornerStaysEightPixelsInside) {
    QStringList ran;
    // Asked for (780,580), the panel is shifted so that right() + 1 = 792 and bottom() + 1 = 592,
    // 8 px inside an 800 x 600 window.
    ContextMenuPanel* menu = ContextMenuPanel::popup(&window, sampleMenu(&ran), {780, 580}, vars);
    const QRect r = menu->geometry();
    EXPECT_EQ(r.right() + 1, 800 - 8);
    EXPECT_EQ(r.bottom() + 1, 600 - 8);
    EXPECT_GE(r.width(), 196);
    menu->closeAll();
}

TEST_F(PanelsTest, EnabledItemsRunAndCloseDisabledOnesDoNothing) {
    QStringList ran;
    QPointer<ContextMenuPanel> menu = ContextMenuPanel::popup(&window, sampleMenu(&ran), {50, 50}, vars);
    // A disabled entry runs nothing and leaves the menu open.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(1).center());  // disabled Paste
    EXPECT_TRUE(ran.isEmpty());
    ASSERT_TRUE(menu);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center());
    EXPECT_EQ(ran, QStringList{"copy"});
    EXPECT_TRUE(closes(menu));
}

TEST_F(PanelsTest, HoveringASubmenuOpensItBesideTheEntry) {
    QStringList ran;
    QPointer<ContextMenuPanel> menu = ContextMenuPanel::popup(&window, sampleMenu(&ran), {50, 50}, vars);
    // Hovering entry 3, Insert, opens its submenu without a click.
    QTest::mouseMove(menu, menu->entryRect(3).center());
    ContextMenuPanel* sub = menu->openSubmenu();
    ASSERT_TRUE(sub);
    const QPoint entryTopRight = menu->mapTo(&window, menu->entryRect(3).topRight());
    // The submenu opens 1 + 2 px right of the entry's top-right corner and 4 px above it, in
    // window coordinates.
    EXPECT_EQ(sub->pos(), QPoint(entryTopRight.x() + 1 + 2, entryTopRight.y() - 4));
    // The submenu's second entry runs "col", and the whole chain closes, including the parent
    // menu.
    QTest::mouseClick(sub, Qt::LeftButton, {}, sub->entryRect(1).center());
    EXPECT_EQ(ran, QStringList{"col"});
    EXPECT_TRUE(closes(menu));
}

TEST_F(PanelsTest, EscapeAndOutsidePressesClose) {
    QStringList ran;
    QPointer<ContextMenuPanel> menu = ContextMenuPanel::popup(&window, sampleMenu(&ran), {50, 50}, vars);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_TRUE(closes(menu));
    menu = ContextMenuPanel::popup(&window, sampleMenu(&ran), {50, 50}, vars);
    // A press at (700,500), outside the panel, also closes it. Neither way of closing runs an
    // action.
    QTest::mousePress(&window, Qt::LeftButton, {}, {700, 500});
    EXPECT_TRUE(closes(menu));
    EXPECT_TRUE(ran.isEmpty());
}

TEST_F(PanelsTest, PalettePickerListsPalettesAtItsRightEdgeAndChooses) {
    QTemporaryDir dir;
    // Preferences go to a temporary file and the colour scheme is fixed, so the starting palette
    // does not depend on the machine.
    Appearance appearance(PrefStore::atPath(dir.filePath("v.ini")), std::make_unique<FixedColorScheme>(false));
    auto* picker = new PalettePicker(&appearance, &window);
    picker->setGeometry(600, 10, 120, 28);
    picker->show();
    EXPECT_EQ(picker->toolTip(), "Color theme");
    EXPECT_EQ(picker->accessibleName(), "Theme: Valtrix");
    QTest::mouseClick(picker, Qt::LeftButton);
    PopupList* list = picker->list();
    ASSERT_TRUE(list && list->isOpen());
    EXPECT_EQ(list->accessibleName(), "Color theme");
    // The list opens with index 0, the current palette, highlighted.
    EXPECT_EQ(list->current(), 0);
    // The list is right-aligned with the button: 600 + 120 - 1 = 719.
    EXPECT_EQ(list->geometry().right(), 720 - 1);  // ends at the button's right edge
    // The list sits 4 px below the button: 10 + 28 + 4 = 42.
    EXPECT_EQ(list->y(), 10 + 28 + 4);
    // Choosing index 6 closes the list, sets the palette to "miami" and renames the button.
    list->choose(6);
    EXPECT_FALSE(list->isOpen());
    EXPECT_EQ(appearance.palette(), "miami");
    EXPECT_EQ(picker->accessibleName(), "Theme: Miami");
    QTest::mouseClick(picker, Qt::LeftButton);
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(list->isOpen());
}

TEST_F(PanelsTest, TabColoursShowOnActiveAndInactiveTabs) {
    auto* tabs = new SheetTabStrip(&window);
    tabs->setGeometry(0, 500, 600, 40);
    tabs->setTheme(vars);
    // The active tab, index 1, has no colour of its own.
    tabs->setTabs({{"Jan", QColor("#d9822b")}, {"Feb", std::nullopt}, {"Mar", QColor("#1aa39a")}}, 1);
    tabs->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tabs));
    const QImage shot = tabs->grab().toImage();
    // Samples one pixel below each tab's top edge, at its centre, where the colour line is drawn.
    auto topLineAt = [&](int index) { return shot.pixelColor(tabs->tabRect(index).center().x(), tabs->tabRect(index).top() + 1); };
    EXPECT_EQ(topLineAt(0).name(), "#d9822b");
    EXPECT_EQ(topLineAt(1).name(), vars.accentFill.name());  // the active tab's accent line
    EXPECT_EQ(topLineAt(2).name(), "#1aa39a");
    // With Jan now active, its own colour still shows rather than the accent.
    tabs->setTabs({{"Jan", QColor("#d9822b")}, {"Feb", std::nullopt}}, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(tabs->grab().toImage().pixelColor(tabs->tabRect(0).center().x(), 1).name(), "#d9822b");
}

TEST_F(PanelsTest, DraggingATabOntoAnotherMovesItOnceOnRelease) {
    auto* tabs = new SheetTabStrip(&window);
    tabs->setGeometry(0, 500, 600, 40);
    tabs->setTabs({{"Jan", std::nullopt}, {"Feb", std::nullopt}, {"Mar", std::nullopt}}, 0);
    tabs->show();
    QList<QPair<int, int>> moves;
    QObject::connect(tabs, &SheetTabStrip::tabMoved, [&](int from, int to) { moves.append({from, to}); });
    QWidget* canvas = tabs->widget();
    // tabRect is in strip coordinates; subtracting the canvas position gives canvas coordinates,
    // since the mouse events go to the canvas.
    auto at = [&](int index) { return tabs->tabRect(index).center() - canvas->pos(); };
    QTest::mousePress(canvas, Qt::LeftButton, {}, at(0));
    QTest::mouseMove(canvas, at(1));
    QTest::mouseMove(canvas, at(2));
    EXPECT_TRUE(moves.isEmpty());  // nothing moves until the drop
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, at(2));
    // Exactly one move is reported, from 0 to the tab under the release, 2; passing over tab 1
    // reports nothing.
    EXPECT_EQ(moves, (QList<QPair<int, int>>{{0, 2}}));
    // A click without a drag moves nothing.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, at(1));
    EXPECT_EQ(moves.size(), 1);
}

TEST_F(PanelsTest, UnsavedDialogOffersThreeAnswersWithSaveFirstInFocus) {
    std::optional<UnsavedAnswer> got;
    UnsavedDialog* dialog = UnsavedDialog::ask(&window, "Do you want to save changes to a.xlsx?",
                                               [&](UnsavedAnswer a) { got = a; });
    EXPECT_TRUE(dialog->saveButton()->isDefault());
    EXPECT_EQ(dialog->saveButton()->text(), "Save");
    EXPECT_EQ(dialog->dontSaveButton()->text(), "Don't Save");
    EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog->windowTitle(), "Unsaved changes");
    EXPECT_FALSE(dialog->isWindow());  // a panel over the window's scrim
    // A press near the dialog's corner neither answers nor closes it.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(dialog->isVisible());  // the scrim does not answer for the user
    EXPECT_FALSE(got);
    QTest::keyClick(dialog, Qt::Key_Escape);  // the same as Cancel: nothing is lost
    EXPECT_EQ(got, UnsavedAnswer::Cancel);
    dialog = UnsavedDialog::ask(&window, "q", [&](UnsavedAnswer a) { got = a; });
    // Return answers Save, the default button.
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_EQ(got, UnsavedAnswer::Save);
}

}  // namespace
}  // namespace qz
