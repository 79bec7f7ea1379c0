// Numbers as text: typed text that reads as a number, and the shortest
// round-trip text of a number. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz {

// Typed text that reads as a finite number (see setCellInput).
std::optional<double> numericTextValue(std::string_view text);
inline bool isNumericText(std::string_view text) { return numericTextValue(text).has_value(); }
// Shortest round-trip decimal text of a number.
std::string numberToText(double x);

}  // namespace qz
