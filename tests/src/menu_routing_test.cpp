// Menu ids to controller actions, and which need an open sheet.
#include <gtest/gtest.h>

#include "src/native_menu.h"
#include "tests/window/qt_app.h"
#include "window/controller/menu_router.h"

namespace qz {
namespace {

// Only items of kind Predefined::None are checked, and each id is streamed into the failure
// message so that an unrouted item names itself.
TEST(MenuRouter, EveryMenuIdIsRouted) {
    for (const auto& sub : host::nativeMenuTable("QZ Rare"))
        for (const auto& item : sub.items)
            if (item.kind == host::Predefined::None)
                EXPECT_NE(routeMenu(item.id).action, MenuAction::None) << item.id.toStdString();
}

// needsSheet must be true for exactly these ids and false for every other custom item, so a new
// sheet command has to be added to this list.
TEST(MenuRouter, SheetCommandsNeedASheet) {
    const QStringList needing = {"format-bold", "format-italic", "format-underline", "format-scale-2", "format-scale-3",
                                 "format-scale-clear", "view-freeze", "view-freeze-row", "view-freeze-col",
                                 "view-unfreeze", "view-banded", "data-import-csv", "data-pivot", "data-validation",
                                 "insert-quick-chart"};
    for (const auto& sub : host::nativeMenuTable("QZ Rare"))
        for (const auto& item : sub.items)
            if (item.kind == host::Predefined::None)
                EXPECT_EQ(routeMenu(item.id).needsSheet, needing.contains(item.id)) << item.id.toStdString();
}

// A palette id passes the text after its prefix as the argument; an empty or capitalised name
// gives the default MenuRoute. file-save has no built-in action and goes to Handler.
TEST(MenuRouter, PaletteIdsAreCheckedAndOwnCommandsAreBuiltIn) {
    EXPECT_EQ(routeMenu("view-palette-matrix"), (MenuRoute{MenuAction::Palette, false, "matrix"}));
    EXPECT_EQ(routeMenu("view-palette-"), MenuRoute{});
    EXPECT_EQ(routeMenu("view-palette-Matrix"), MenuRoute{});
    EXPECT_EQ(routeMenu("view-appearance-system"), (MenuRoute{MenuAction::Appearance, false, "system"}));
    EXPECT_EQ(routeMenu("file-new").action, MenuAction::New);
    EXPECT_EQ(routeMenu("edit-undo").action, MenuAction::Undo);
    EXPECT_EQ(routeMenu("view-zoom-0").action, MenuAction::ZoomReset);
    EXPECT_EQ(routeMenu("window-new").action, MenuAction::NewWindow);
    EXPECT_EQ(routeMenu("file-save").action, MenuAction::Handler);
}

}  // namespace
}  // namespace qz
