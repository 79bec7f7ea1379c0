// Moving and resizing a chart box with the mouse, as arithmetic on the box
// the press started from and the pointer's travel since.
#pragma once

#include <string_view>

#include "files/xlsx/charts.h"

namespace qz {

inline constexpr double kChartMinSide = 40;
inline constexpr double kChartDragThreshold = 3;

// A gesture is a real move once the pointer travelled more than the
// threshold (horizontal plus vertical distance) from the press.
bool chartGestureMoved(double dx, double dy);

// The preview box: `handle` empty moves the box; otherwise a handle name
// ("nw", "n", "ne", "e", "se", "s", "sw", "w") moves the edges it names.
// Width and height stay at least the minimum; when the minimum is hit on
// the left or top side the opposite edge stays in place.
PixelRect chartGestureRect(const PixelRect& start, std::string_view handle, double dx, double dy);

}  // namespace qz
