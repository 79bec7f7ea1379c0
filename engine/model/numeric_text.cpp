/*
 * Turns typed text into numbers and numbers into text. numericTextValue trims Unicode space and
 * accepts either a 0x, 0o or 0b prefixed unsigned integer or a signed decimal with optional
 * fraction and exponent, passing only the checked unsigned body to strtod. typedNumberValue
 * rejects prefixed forms, sends text without "$" or "," to numericTextValue, and otherwise strips
 * one "$" and well-formed thousands separators into plain text before reading it, naming a number
 * format to match. numberToText lays out the shortest round-trip digits as plain or exponent text.
 */
#include "engine/model/numeric_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/model/text_trim.h"

namespace qz {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Only ASCII lowercase letters shift; every other byte passes unchanged.
char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

std::optional<double> numericTextValue(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    if (t.empty()) return std::nullopt;
    // Prefixed unsigned integers.
    if (t.size() > 2 && t[0] == '0') {
        int base = 0;
        char p = upper(t[1]);
        if (p == 'X') base = 16;
        if (p == 'O') base = 8;
        if (p == 'B') base = 2;
        if (base) {
            double v = 0;
            for (std::size_t i = 2; i < t.size(); ++i) {
                char c = upper(t[i]);
                // 99 marks any byte that is not a hex digit, so d >= base rejects it in every
                // base; in "0b102" the '2' gives 2 >= 2 and the text fails.
                int d = isDigit(c) ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : 99;
                if (d >= base) return std::nullopt;
                v = v * base + d;
            }
            // A long enough digit string overflows to infinity and is rejected.
            if (!std::isfinite(v)) return std::nullopt;
            return v;
        }
    }
    std::size_t i = 0;
    bool neg = false;
    if (t[i] == '+' || t[i] == '-') {
        neg = t[i] == '-';
        ++i;
    }
    std::size_t start = i;
    std::size_t intDigits = 0, fracDigits = 0;
    while (i < t.size() && isDigit(t[i])) ++i, ++intDigits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) ++i, ++fracDigits;
    }
    // A digit is needed on one side of the point: "." and "-" fail, while ".5" and "5." pass.
    if (intDigits + fracDigits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t es = i;
        while (i < t.size() && isDigit(t[i])) ++i;
        // An exponent marker with no digits after it, as in "1e" or "1e+", fails.
        if (i == es) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    // The sign is left out so strtod reads only the validated digits; it is reapplied on return.
    std::string body(t.substr(start));
    double v = std::strtod(body.c_str(), nullptr);  // "C" locale: the app never changes LC_NUMERIC
    if (!std::isfinite(v)) return std::nullopt;
    return neg ? -v : v;
}

std::optional<TypedNumber> typedNumberValue(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    if (t.size() > 2 && t[0] == '0' && std::string_view("xXoObB").find(t[1]) != std::string_view::npos)
        return std::nullopt;
    // Without "$" or "," the text is a plain number shown in General (empty format, id 0).
    if (t.find_first_of("$,") == std::string_view::npos) {
        auto n = numericTextValue(t);
        if (!n) return std::nullopt;
        return TypedNumber{*n, {}, 0};
    }
    // [sign] ["$"] [sign] digits in groups of three after the first, [. digits]
    std::size_t i = 0;
    std::string plain;
    // A sign is taken only while plain is still empty, so one sign may stand before or after "$":
    // "-$5" and "$-5" read, but in "-$-5" the second '-' is never consumed and the end check
    // rejects it.
    auto sign = [&] {
        if (i < t.size() && (t[i] == '+' || t[i] == '-') && plain.empty()) plain += t[i++];
    };
    sign();
    const bool currency = i < t.size() && t[i] == '$';
    if (currency) ++i;
    sign();
    std::size_t group = 0, groups = 0;
    bool separated = false;
    for (; i < t.size() && (isDigit(t[i]) || t[i] == ','); ++i) {
        if (t[i] == ',') {
            // A comma needs digits before it, at most three in the first group and exactly three
            // in every later one: "1234,567" and "1,,000" fail here, "12,50" fails at the final
            // check below.
            if (group == 0 || (groups > 0 && group != 3) || group > 3) return std::nullopt;
            separated = true;
            ++groups;
            group = 0;
        } else {
            plain += t[i];
            ++group;
        }
    }
    if (separated && group != 3) return std::nullopt;
    bool decimals = false;
    if (i < t.size() && t[i] == '.') {
        plain += t[i++];
        for (; i < t.size() && isDigit(t[i]); ++i) {
            plain += t[i];
            // decimals turns true only when a digit follows the point, so "1,000." still takes the
            // format without decimals.
            decimals = true;
        }
    }
    if (i != t.size()) return std::nullopt;
    auto n = numericTextValue(plain);
    if (!n) return std::nullopt;
    // Currency formats carry id 0; plain grouped amounts get ids 3 and 4 beside their format
    // texts.
    if (currency) return TypedNumber{*n, decimals ? "\"$\"#,##0.00" : "\"$\"#,##0", 0};
    return TypedNumber{*n, decimals ? "#,##0.00" : "#,##0", decimals ? 4 : 3};
}
// NaN and the infinities get fixed words, and zero of either sign gives "0".
std::string numberToText(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Infinity" : "-Infinity";
    if (x == 0) return "0";
    std::array<char, 64> buf{};
    double ax = std::fabs(x);
    // Without a precision, to_chars writes the shortest digits that read back exactly: 1234.5
    // becomes "1.2345e+03".
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), ax, std::chars_format::scientific);
    std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
    // sci = d[.ddd]e[+-]XX
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());
    int k = static_cast<int>(digits.size());
    // For 1234.5: digits "12345", k = 5, exp10 = 3, n = 4.
    int n = exp10 + 1;  // x = 0.d1..dk * 10^n
    std::string out;
    // Whole numbers of up to 21 digits are padded with zeros: 1e20 gives k = 1, n = 21, a 1 and
    // twenty zeros.
    if (k <= n && n <= 21) {
        out = digits + std::string(static_cast<std::size_t>(n - k), '0');
    } else if (0 < n && n <= 21) {
        out = digits.substr(0, static_cast<std::size_t>(n)) + "." + digits.substr(static_cast<std::size_t>(n));
    } else if (-6 < n && n <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-n), '0') + digits;
    } else {
        out = digits.substr(0, 1);
        if (k > 1) out += "." + digits.substr(1);
        out += "e";
        out += (n - 1) < 0 ? "-" : "+";
        out += std::to_string(std::abs(n - 1));
    }
    return x < 0 ? "-" + out : out;
}

}  // namespace qz
