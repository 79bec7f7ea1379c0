// A number shown in a cell too narrow for its text. A General number gives
// up decimals, then turns to scientific form with fewer and fewer digits;
// a number under any other format, or one that fits in no form, fills the
// cell with "#". The text is never cut, so what shows is never a wrong value.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace qz {

// The drawn width of a text, in the caller's units.
using TextWidth = std::function<double(std::string_view)>;

// The text to show for `v` under `code` in `available` width units.
std::string fitNumberText(double v, std::string_view code, double available, const TextWidth& width);

}  // namespace qz
