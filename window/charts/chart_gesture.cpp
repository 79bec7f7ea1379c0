/*
 * Plain arithmetic for chart box gestures: whether the pointer has travelled far enough to count
 * as a drag, and the previewed box for a move or a handle resize.
 */
#include "window/charts/chart_gesture.h"

#include <algorithm>
#include <cmath>

namespace qz {

bool chartGestureMoved(double dx, double dy) { return std::abs(dx) + std::abs(dy) > kChartDragThreshold; }

PixelRect chartGestureRect(const PixelRect& start, std::string_view handle, double dx, double dy) {
    PixelRect r = start;
    if (handle.empty()) {
        r.x += dx;
        r.y += dy;
        return r;
    }
    const bool west = handle.find('w') != std::string_view::npos, east = handle.find('e') != std::string_view::npos;
    const bool north = handle.find('n') != std::string_view::npos, south = handle.find('s') != std::string_view::npos;
    // A handle naming both west and east, or north and south, uses west or north. Example with the
    // west handle: start x = 100, w = 80, dx = +60 gives w = max(40, 20) = 40 and x = 100 + 80 −
    // 40 = 140, so the right edge stays at 180.
    if (west) {
        r.w = std::max(kChartMinSide, start.w - dx);
        r.x = start.x + start.w - r.w;
    } else if (east) {
        r.w = std::max(kChartMinSide, start.w + dx);
    }
    if (north) {
        r.h = std::max(kChartMinSide, start.h - dy);
        r.y = start.y + start.h - r.h;
    } else if (south) {
        r.h = std::max(kChartMinSide, start.h + dy);
    }
    return r;
}

}  // namespace qz
