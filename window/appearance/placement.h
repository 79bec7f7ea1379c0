// Where floating panels go inside the window: the context-menu panel and its
// submenus, and the anchored pop-up list. Window coordinates, logical pixels.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace qz {

inline constexpr int kEdgeMargin = 8;  // panels keep this far inside the window
inline constexpr int kPopupGap = 4;    // between a pop-up list and its anchor

// A panel requested at `at`, moved to stay 8 px inside the window on every side.
QPoint placeMenuPanel(QPoint at, QSize panel, QSize window);
// A submenu panel beside its entry: 2 px to the right, 4 px above, kept inside.
QPoint placeSubmenu(const QRect& entry, QSize panel, QSize window);
// A pop-up list below its anchor (or above it when there is more room there),
// starting at the anchor's left edge or ending at its right edge.
QPoint placePopupList(const QRect& anchor, QSize list, QSize window, bool alignEnd);

}  // namespace qz
