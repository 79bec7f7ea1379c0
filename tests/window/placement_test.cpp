// Where the context menu and the pop-up list go inside the window.
#include <gtest/gtest.h>

#include "tests/window/qt_app.h"
#include "window/appearance/placement.h"

namespace qz {
namespace {

const QSize kWindow(1000, 700);

TEST(Placement, MenuNearTheCornerMovesInside) {
    const QSize menu(200, 300);
    EXPECT_EQ(placeMenuPanel({980, 680}, menu, kWindow), QPoint(1000 - 8 - 200, 700 - 8 - 300));
    EXPECT_EQ(placeMenuPanel({100, 100}, menu, kWindow), QPoint(100, 100));
    EXPECT_EQ(placeMenuPanel({2, -5}, menu, kWindow), QPoint(8, 8));
    EXPECT_EQ(placeMenuPanel({500, 10}, QSize(200, 900), kWindow), QPoint(500, 8));  // taller than the window
}

TEST(Placement, SubmenuBesideItsEntry) {
    EXPECT_EQ(placeSubmenu(QRect(100, 200, 196, 24), QSize(196, 100), kWindow), QPoint(298, 196));
    EXPECT_EQ(placeSubmenu(QRect(700, 650, 196, 24), QSize(196, 100), kWindow), QPoint(1000 - 8 - 196, 700 - 8 - 100));
}

TEST(Placement, PopupListBelowAboveAndAlongTheAnchor) {
    struct Case {
        QRect anchor;
        QSize list;
        bool alignEnd;
        QPoint at;
    };
    const Case cases[] = {
        {{100, 100, 80, 30}, {200, 250}, false, {100, 134}},   // room below
        {{100, 600, 80, 30}, {200, 250}, false, {100, 346}},   // more room above: above
        {{100, 300, 80, 30}, {200, 380}, false, {100, 312}},   // below, pushed up to the bottom margin
        {{100, 500, 80, 30}, {200, 600}, false, {100, 8}},     // above, not past the top margin
        {{900, 100, 80, 30}, {200, 100}, true, {780, 134}},    // ends at the anchor's right edge
        {{950, 100, 40, 30}, {200, 100}, false, {792, 134}},   // pushed left by the right margin
        {{2, 100, 40, 30}, {200, 100}, true, {8, 134}},        // then right by the left margin
    };
    for (const Case& c : cases) EXPECT_EQ(placePopupList(c.anchor, c.list, kWindow, c.alignEnd), c.at) << c.anchor.y();
}

}  // namespace
}  // namespace qz
