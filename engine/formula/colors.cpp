/*
 * Reads hex colour text into red, green and blue and judges two optional colours close. parseRgb
 * takes 6 or 8 hex digits after an optional '#' and keeps the last six; colorsClose parses both
 * texts and allows each channel to differ by at most 8.
 */
#include "engine/formula/colors.h"

#include <cstdlib>

namespace qz {

namespace {
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<std::array<int, 3>> parseRgb(std::string_view color) {
    if (!color.empty() && color.front() == '#') color.remove_prefix(1);
    if (color.size() != 6 && color.size() != 8) return std::nullopt;
    for (char c : color)
        if (hexDigit(c) < 0) return std::nullopt;
    // For "FF00AA11" the last six digits "00AA11" give 0, 170 and 17.
    std::string_view rgb = color.substr(color.size() - 6);
    std::array<int, 3> out{};
    for (int i = 0; i < 3; ++i) out[i] = hexDigit(rgb[2 * i]) * 16 + hexDigit(rgb[2 * i + 1]);
    return out;
}

bool colorsClose(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    auto ca = parseRgb(*a), cb = parseRgb(*b);
    if (!ca || !cb) return false;
    for (int i = 0; i < 3; ++i)
        if (std::abs((*ca)[i] - (*cb)[i]) > 8) return false;
    return true;
}

}  // namespace qz
