/*
 * Chooses the text for a number in a cell of a given width: the full formatted text when it fits,
 * else a shorter General form, else a run of "#". The format is compiled through recentFormat, its
 * section picked by chooseSection, and every candidate is measured with the caller's TextWidth.
 */
#include "engine/format/fit_width.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "engine/format/compiled_format.h"
#include "engine/format/number_text.h"

namespace qz {
namespace {

// As many "#" as the width holds.
std::string hashes(double available, const TextWidth& width) {
    const double one = width("#");
    // A zero or negative width for "#" gives an empty text; the count is capped at 255.
    const double n = one > 0 ? std::floor(available / one) : 0;
    return std::string(static_cast<std::size_t>(std::clamp(n, 0.0, 255.0)), '#');
}

// |v| rounded to `decimals` places, trailing zeros after the point dropped.
std::string fixedText(double v, int decimals) {
    std::array<char, 400> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(v), std::chars_format::fixed, decimals);
    std::string_view t(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    // Trailing zeros are stripped only after a point, so "100" keeps its zeros while "1.50"
    // becomes "1.5" and "2.00" becomes "2".
    if (t.find('.') != std::string_view::npos) {
        while (t.back() == '0') t.remove_suffix(1);
        if (t.back() == '.') t.remove_suffix(1);
    }
    std::string out = v < 0 ? "-" : "";
    out += t;
    return out;
}

// Scientific form with `decimals` digits after the point: 1.2E+06.
std::string scientificText(double v, int decimals) {
    // decimals + 1 significant digits: one before the point and `decimals` after it.
    const SignificantDigits s = roundSignificant(std::fabs(v), decimals + 1);
    std::string out = v < 0 ? "-" : "";
    out += s.digits[0];
    if (decimals > 0) {
        out += '.';
        out.append(s.digits, 1, static_cast<std::size_t>(decimals));
    }
    out += s.exponent < 0 ? "E-" : "E+";
    out += std::to_string(std::abs(s.exponent));
    return out;
}

// True for texts made only of '-', '0' and '.', such as "0" or "-0.00".
bool isZeroText(std::string_view t) { return t.find_first_not_of("-0.") == std::string_view::npos; }

}  // namespace

std::string fitNumberText(double v, std::string_view code, double available, const TextWidth& width) {
    if (code.empty()) code = "General";
    const CompiledFormat& format = recentFormat(code);
    const bool general = chooseSection(format, v).kind == FormatSection::Kind::General;
    std::string full = formatNumber(format, v);
    if (width(full) <= available) return full;
    // Non-General formats and infinities or NaN are never shortened; they go straight to hashes.
    if (!general || !std::isfinite(v)) return hashes(available, width);

    // Fewer decimals first, as long as some significant digit is left.
    const auto point = full.find('.');
    if (full.find('E') == std::string::npos && point != std::string::npos) {
        // Starts one decimal below what the full text shows. Example: 0.0004 shown as "0.0004"
        // tries three decimals, gets "0" and stops, so it moves to scientific form instead of
        // showing a zero.
        for (int d = static_cast<int>(full.size() - point - 1) - 1; d >= 0; --d) {
            std::string t = fixedText(v, d);
            if (isZeroText(t)) break;
            if (width(t) <= available) return t;
        }
    }
    // Scientific candidates go from four decimals down to none; the first that fits is returned.
    for (int d = 4; d >= 0; --d) {
        std::string t = scientificText(v, d);
        if (width(t) <= available) return t;
    }
    return hashes(available, width);
}

}  // namespace qz
