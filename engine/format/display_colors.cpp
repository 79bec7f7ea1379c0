/*
 * Reads colour texts into RGB components and derives from them luminance, contrast, mixes,
 * colour-scale steps, readable editing colours and the dark-appearance substitutes for default
 * fonts and fills. Every colour goes in and comes out as text, and parseColor is its only reader,
 * so relativeLuminance, contrastRatio and mixColors all accept exactly the forms it accepts.
 * mixColors serves both scaleColor and the lightening loop of displayTextColor. numericRange
 * supplies the min and max a caller can pass to scaleColor, and displayFill and
 * themeBackgroundShown rank the scale colour, the cell's own fill, the band and the grid
 * background in the same order.
 */
#include "engine/format/display_colors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "engine/model/ascii_case.h"

namespace qz {
namespace {

using ascii::equalsIgnoreCase;
using ascii::lower;

// Gives -1 for any character that is not a hex digit, so callers can reject a text before using
// the digit values; upper-case letters go through lower, so 'A' and 'a' both give 10.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// The numbers written in a text such as "(12, 34.5, 200)".
std::vector<double> numbersIn(std::string_view s) {
    std::vector<double> out;
    std::size_t i = 0;
    while (i < s.size() && out.size() < 3) {
        char c = s[i];
        bool starts = (c >= '0' && c <= '9') || c == '.' ||
                      ((c == '-' || c == '+') && i + 1 < s.size() && ((s[i + 1] >= '0' && s[i + 1] <= '9') || s[i + 1] == '.'));
        if (!starts) {
            ++i;
            continue;
        }
        std::size_t begin = i + (c == '+' ? 1 : 0);
        double v = 0;
        auto res = std::from_chars(s.data() + begin, s.data() + s.size(), v, std::chars_format::fixed);
        // A lone "." passes the start test but reads as no number; step past it and keep scanning.
        if (res.ec != std::errc()) {
            ++i;
            continue;
        }
        out.push_back(v);
        // Resume right after the parsed text, so "34.5" is not read again as "4.5" or ".5".
        i = static_cast<std::size_t>(res.ptr - s.data());
    }
    return out;
}

// Converts a 0–255 component to linear light with the sRGB curve: 255 gives 1 and 0 gives 0.
double linear(double c) {
    c /= 255;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::string hexText(double r, double g, double b) {
    // Each component is rounded and clamped, so 300 prints as FF and -5 as 00; the buffer holds
    // "#", six digits and the terminator.
    auto part = [](double c) { return static_cast<int>(std::clamp(std::round(c), 0.0, 255.0)); };
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02X%02X%02X", part(r), part(g), part(b));
    return buf;
}

}  // namespace

std::optional<Rgb> parseColor(std::string_view text) {
    std::string_view s = trim(text);
    // The "rgb" prefix matches in any case, and its numbers are not range-checked here, so
    // "rgb(300, 0, 0)" keeps r = 300.
    if (s.size() >= 3 && equalsIgnoreCase(s.substr(0, 3), "rgb")) {
        std::vector<double> n = numbersIn(s.substr(3));
        if (n.size() < 3) return std::nullopt;
        return Rgb{n[0], n[1], n[2]};
    }
    if (!s.empty() && s.front() == '#') s.remove_prefix(1);
    if (s.size() != 3 && s.size() != 6 && s.size() != 8) return std::nullopt;
    for (char c : s)
        if (hexValue(c) < 0) return std::nullopt;
    // Of eight digits, the first two (alpha) are dropped and the last six are read as RRGGBB.
    if (s.size() == 8) s.remove_prefix(2);
    // A short digit stands for itself repeated, so multiplying by 17 maps "F" to 255 and "8" to
    // 136.
    if (s.size() == 3)
        return Rgb{hexValue(s[0]) * 17.0, hexValue(s[1]) * 17.0, hexValue(s[2]) * 17.0};
    auto pair = [&](std::size_t k) { return hexValue(s[k]) * 16.0 + hexValue(s[k + 1]); };
    return Rgb{pair(0), pair(2), pair(4)};
}

double relativeLuminance(std::string_view color) {
    std::optional<Rgb> c = parseColor(color);
    if (!c) return 1;
    // Weights the linear components: white gives 1, black gives 0.
    return 0.2126 * linear(c->r) + 0.7152 * linear(c->g) + 0.0722 * linear(c->b);
}

double contrastRatio(std::string_view a, std::string_view b) {
    double la = relativeLuminance(a), lb = relativeLuminance(b);
    // Symmetric in its arguments, from 1 for equal colours up to 21 for black on white: (1 + 0.05)
    // / (0 + 0.05).
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

ReadableColors readableColors(std::optional<std::string_view> text, std::optional<std::string_view> background,
                              double minimum) {
    ReadableColors out;
    // A background with luminance 0.85 or more becomes white, and so does an unreadable one,
    // because it counts as luminance 1.
    out.background = background && relativeLuminance(*background) < 0.85 ? std::string(*background) : "#FFFFFF";
    out.text = text ? std::string(*text) : "#111111";
    // The replacement text colour is chosen by the background's brightness alone and is not
    // measured against minimum again.
    if (contrastRatio(out.text, out.background) < minimum)
        out.text = relativeLuminance(out.background) > 0.55 ? "#111111" : "#FFFFFF";
    return out;
}

std::optional<std::string> mixColors(std::string_view a, std::string_view b, double t) {
    std::optional<Rgb> ca = parseColor(a), cb = parseColor(b);
    if (!ca || !cb) return std::nullopt;
    // A NaN t counts as 0, which yields colour a.
    t = std::isnan(t) ? 0 : std::clamp(t, 0.0, 1.0);
    auto mix = [t](double x, double y) { return std::round(x + (y - x) * t); };
    return hexText(mix(ca->r, cb->r), mix(ca->g, cb->g), mix(ca->b, cb->b));
}

std::optional<std::string> scaleColor(double v, double min, double max, const std::vector<std::string>& colors) {
    if (!std::isfinite(v) || colors.size() < 2) return std::nullopt;
    if (min == max) {
        // Every value equal: the middle colour (the last of two).
        return colors[colors.size() / 2];
    }
    // t is not clamped here; mixColors clamps it, so a v outside min…max takes the end colour.
    // With three or more colours only the first three are used, each half of the range spanning
    // one pair: v = 75 on 0…100 gives t = 0.75, which mixes colors[1] and colors[2] at 0.5.
    double t = (v - min) / (max - min);
    if (colors.size() >= 3) {
        if (t <= 0.5) return mixColors(colors[0], colors[1], 2 * t);
        return mixColors(colors[1], colors[2], (t - 0.5) * 2);
    }
    return mixColors(colors[0], colors[1], t);
}

std::optional<NumericRange> numericRange(const Sheet& sheet, const CellRange& rect) {
    // Corners may come in either order; normalising lets both loops use plain bounds.
    const long long r1 = std::min(rect.r1, rect.r2), r2 = std::max(rect.r1, rect.r2);
    const long long c1 = std::min(rect.c1, rect.c2), c2 = std::max(rect.c1, rect.c2);
    std::optional<NumericRange> out;
    auto take = [&](const Cell& cell) {
        if (!cell.value.isNumber() || !std::isfinite(cell.value.asNumber())) return;
        double v = cell.value.asNumber();
        if (!out)
            out = NumericRange{v, v};
        else
            out = NumericRange{std::min(out->min, v), std::max(out->max, v)};
    };
    // Whichever is smaller: the rectangle's addresses or the sheet's cells.
    const long long area = (r2 - r1 + 1) * (c2 - c1 + 1);
    // Example: a 10×10 rectangle (100 addresses) on a sheet of 50 stored cells scans the 50 cells
    // instead of probing 100 addresses. Either way, cells that are not numbers or not finite are
    // ignored, and a rectangle without any numbers gives none.
    if (area <= static_cast<long long>(sheet.cells.size())) {
        for (long long r = r1; r <= r2; ++r)
            for (long long c = c1; c <= c2; ++c)
                if (const Cell* cell = sheet.cells.find(r, c)) take(*cell);
    } else {
        for (const Cell& cell : sheet.cells)
            if (cell.row >= r1 && cell.row <= r2 && cell.col >= c1 && cell.col <= c2) take(cell);
    }
    return out;
}

bool isDefaultTextColor(std::optional<std::string_view> color, const ThemeColors& theme) {
    if (!color) return true;
    // Each black spelling and dk1 are compared as whole texts ignoring case, so "#000000" matches
    // but "rgb(0,0,0)" does not.
    for (std::string_view black : {"#000", "#000000", "000000", "000"})
        if (equalsIgnoreCase(*color, black)) return true;
    return equalsIgnoreCase(*color, theme.dk1);
}

bool isBackgroundFill(std::optional<std::string_view> fill, const ThemeColors& theme) {
    return !fill || equalsIgnoreCase(*fill, theme.lt1);
}

std::optional<std::string> displayTextColor(std::optional<std::string_view> color, const ThemeColors& theme,
                                            bool darkAppearance, std::string_view headerTextColor,
                                            std::optional<std::string_view> themeBackground) {
    // Outside the dark appearance, or over a fill of the cell's own, the author's colour is
    // returned unchanged.
    if (darkAppearance && themeBackground) {
        if (isDefaultTextColor(color, theme)) return std::string(headerTextColor);
        // color cannot be none here, because isDefaultTextColor already accepted a missing colour.
        if (contrastRatio(*color, *themeBackground) < 3) {
            // Tries 10%, 20% … 90% of the header colour and returns the first mix reaching 4.5:1;
            // when none does, the header colour itself is used.
            for (int step = 1; step < 10; ++step) {
                auto lighter = mixColors(*color, headerTextColor, step / 10.0);
                if (lighter && contrastRatio(*lighter, *themeBackground) >= 4.5) return lighter;
            }
            return std::string(headerTextColor);
        }
    }
    if (!color) return std::nullopt;
    return std::string(*color);
}

std::optional<std::string> displayFill(std::optional<std::string_view> fill, const ThemeColors& theme,
                                       const FillPlace& place) {
    // A colour-scale colour wins over everything, then the cell's own fill, then the band; the
    // grid background is painted only in a frozen pane.
    if (place.scaleColor) return place.scaleColor;
    if (!isBackgroundFill(fill, theme)) return std::string(*fill);
    if (place.bandedRow) return place.bandColor;
    if (place.frozenPane) return place.gridBackground;
    return std::nullopt;
}

std::optional<std::string> themeBackgroundShown(std::optional<std::string_view> fill, const ThemeColors& theme,
                                                const FillPlace& place) {
    if (place.scaleColor || !isBackgroundFill(fill, theme)) return std::nullopt;
    // Unlike displayFill, any cell that is not banded reports the grid background, frozen pane or
    // not.
    return place.bandedRow ? place.bandColor : place.gridBackground;
}

}  // namespace qz
