// Chart move and resize arithmetic, without widgets.
#include <gtest/gtest.h>

#include "window/charts/chart_gesture.h"

using namespace qz;

// Checks the arithmetic behind dragging a chart, without widgets. chartGestureMoved reports a move
// only when |dx| + |dy| is above 3: (2, 1) and (0, -3) are not moves, while (2, 2) and (0, 3.5)
// are. chartGestureRect moves only the edges that the handle names, and an empty handle moves the
// whole box. Width and height stop at 40, with the opposite corner held in place.
TEST(ChartGesture, ThresholdIsManhattanDistanceOverThree) {
    struct Case {
        double dx, dy;
        bool moved;
    } cases[] = {{2, 0, false}, {0, -3, false}, {2, 1, false}, {2, 2, true}, {-10, 0, true}, {0, 3.5, true}};
    for (const Case& c : cases) EXPECT_EQ(chartGestureMoved(c.dx, c.dy), c.moved) << c.dx << "," << c.dy;
}

TEST(ChartGesture, HandlesMoveTheirEdges) {
    // The start box's right edge is 300 and its bottom edge is 170. The clamped cases keep these
    // edges, so "nw" ends at x = 300 - 40 = 260 and y = 170 - 40 = 130.
    const PixelRect start{100, 50, 200, 120};
    struct Case {
        const char* handle;
        double dx, dy;
        PixelRect expected;
    } cases[] = {
        {"", 10, -5, {110, 45, 200, 120}},
        {"e", 30, 99, {100, 50, 230, 120}},
        {"w", 30, 99, {130, 50, 170, 120}},
        {"s", 99, 20, {100, 50, 200, 140}},
        {"n", 99, 20, {100, 70, 200, 100}},
        {"se", -10, -10, {100, 50, 190, 110}},
        // Past the opposite corner: stops at the minimum, bottom-right fixed.
        {"nw", 500, 500, {260, 130, 40, 40}},
        {"ne", -500, 500, {100, 130, 40, 40}},
        {"sw", 500, -500, {260, 50, 40, 40}},
        {"e", -500, 0, {100, 50, 40, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        PixelRect r = chartGestureRect(start, c.handle, c.dx, c.dy);
        EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}
