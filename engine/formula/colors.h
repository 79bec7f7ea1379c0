// Colour closeness as COLORFUNCTION and the fill readers judge it.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qz {

// Red, green and blue of a colour text: "#" (optional) and 6 or 8 hex digits,
// of which the last 6 count ("#FF00AA11" is 00AA11). Anything else: nothing.
std::optional<std::array<int, 3>> parseRgb(std::string_view color);

// Both none, or both colours whose red, green and blue each differ by at most 8.
// A colour and none, or a colour text that cannot be read, do not match.
bool colorsClose(const std::optional<std::string>& a, const std::optional<std::string>& b);

}  // namespace qz
