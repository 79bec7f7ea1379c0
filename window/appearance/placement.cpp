/*
 * Computes top-left positions for floating panels so they stay kEdgeMargin inside the window. Menu
 * panels are clamped from a requested point; submenus apply the same clamp from a point beside
 * their entry; pop-up lists choose the side of their anchor with room and line up with one of its
 * edges.
 */
#include "window/appearance/placement.h"

#include <algorithm>

namespace qz {

// QRect::right()/bottom() are one pixel short of the edge; these are the edges.
static int rightEdge(const QRect& r) { return r.x() + r.width(); }
static int bottomEdge(const QRect& r) { return r.y() + r.height(); }

QPoint placeMenuPanel(QPoint at, QSize panel, QSize window) {
    // Example: window 800 wide, panel 200 wide, at.x 700 gives min(700, 592) = 592.
    int x = std::min(at.x(), window.width() - kEdgeMargin - panel.width());
    int y = std::min(at.y(), window.height() - kEdgeMargin - panel.height());
    // The lower bound comes last, so a panel larger than the window is pinned to the top-left
    // margin and runs past the right or bottom.
    return {std::max(kEdgeMargin, x), std::max(kEdgeMargin, y)};
}

QPoint placeSubmenu(const QRect& entry, QSize panel, QSize window) {
    return placeMenuPanel({rightEdge(entry) + 2, entry.y() - 4}, panel, window);
}

QPoint placePopupList(const QRect& anchor, QSize list, QSize window, bool alignEnd) {
    const int roomBelow = window.height() - kEdgeMargin - (bottomEdge(anchor) + kPopupGap);
    const int roomAbove = anchor.y() - kPopupGap - kEdgeMargin;
    int top;
    // The list goes below when it fits there or when below has at least as much room as above, so
    // a tie goes below.
    if (list.height() <= roomBelow || roomBelow >= roomAbove) {
        top = bottomEdge(anchor) + kPopupGap;
        // It is then pulled up to end at the bottom margin, covering the anchor if it has to.
        if (top + list.height() > window.height() - kEdgeMargin) top = window.height() - kEdgeMargin - list.height();
        top = std::max(kEdgeMargin, top);
    } else {
        top = std::max(kEdgeMargin, anchor.y() - kPopupGap - list.height());
    }
    int left = alignEnd ? rightEdge(anchor) - list.width() : anchor.x();
    left = std::min(left, window.width() - kEdgeMargin - list.width());
    left = std::max(kEdgeMargin, left);
    return {left, top};
}

}  // namespace qz
