/*
 * Compiles one number section of a format code into a NumberSection and later fills it with a
 * value. compileNumberSection first lexes the section: it marks quoted and escaped characters as
 * literal, drops bracket tags and "*", and turns "_x" into a space. It then takes the first run of
 * unquoted placeholders as the digit pattern and classifies it as plain digits, scientific or
 * fraction, keeping the lexed text on either side as literals. renderNumberSection applies percent
 * scaling, the sign and the literals, then dispatches to appendDigits or to the scientific and
 * fraction renderers, which all end in appendDigitText.
 */
#include "engine/format/number_pattern.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/format/format_code.h"
#include "engine/format/number_forms.h"
#include "engine/format/number_text.h"

namespace qz {
namespace {

// ---- compiling -------------------------------------------------------------

// One character of a section after literals are set aside: `literal` marks
// quoted or escaped text, which never takes part in a digit pattern.
struct Ch {
    char c;
    bool literal;
};

bool isPlace(char c) { return c == '#' || c == '0' || c == '?'; }
bool isRunChar(char c) { return isPlace(c) || c == ','; }

// An unclosed quote takes the rest of the section as literal text, an escape at the very end
// yields nothing, and a "[" without a closing bracket stays a plain character.
std::vector<Ch> lexSection(std::string_view s) {
    const std::size_t n = s.size();
    std::vector<Ch> out;
    out.reserve(n);
    // The end of the one item at j that a "_" swallows (a quoted text counts as one).
    auto itemEnd = [&](std::size_t j) -> std::size_t {
        if (j >= n) return n;
        if (s[j] == '"') {
            std::size_t close = closingQuote(s, j);
            return close == std::string_view::npos ? n : close + 1;
        }
        if (s[j] == '\\') return std::min(j + 2, n);
        return j + 1;
    };
    std::size_t i = 0;
    while (i < n) {
        char c = s[i];
        if (c == '"') {
            std::size_t close = closingQuote(s, i);
            std::size_t end = close == std::string_view::npos ? n : close;
            for (std::size_t k = i + 1; k < end; ++k) out.push_back({s[k], true});
            i = close == std::string_view::npos ? n : close + 1;
        } else if (c == '\\') {
            if (i + 1 < n) out.push_back({s[i + 1], true});
            i += 2;
        } else if (c == '[') {
            // Colour, currency/locale and condition tags show nothing here (the
            // colour is read separately); digits inside them are no pattern.
            std::size_t close = closingBracket(s, i);
            if (close == std::string_view::npos) {
                out.push_back({c, false});
                ++i;
            } else {
                i = close + 1;
            }
        } else if (c == '_') {
            // The character after "_" is never shown; one literal space takes its place.
            out.push_back({' ', true});
            i = itemEnd(i + 1);
        } else if (c == '*') {
            ++i;
        } else {
            out.push_back({c, false});
            ++i;
        }
    }
    return out;
}

// Position tests answer false past the end, so scanners may look ahead without bounds checks.
// plain and plainIf see only unquoted characters, while text copies both kinds.
struct Lexed {
    const std::vector<Ch>& ch;
    bool plain(std::size_t k, char want) const { return k < ch.size() && !ch[k].literal && ch[k].c == want; }
    template <class Pred>
    bool plainIf(std::size_t k, Pred pred) const {
        return k < ch.size() && !ch[k].literal && pred(ch[k].c);
    }
    std::string text(std::size_t from, std::size_t to) const {
        std::string out;
        for (std::size_t k = from; k < to && k < ch.size(); ++k) out += ch[k].c;
        return out;
    }
};

// Placeholder counts of an integer run ("#,##0,") and a fraction run ("00#,").
DigitPattern digitPattern(std::string_view intRun, std::optional<std::string_view> fracRun) {
    // For "#,##0,", the last comma gives scale 1 and the inner one turns on thousands; intPlaces
    // is 4, with one required zero.
    DigitPattern d;
    auto trailingCommas = [](std::string_view run) {
        int k = 0;
        for (auto it = run.rbegin(); it != run.rend() && *it == ','; ++it) ++k;
        // A run of commas only holds no digit position to scale.
        return k == static_cast<int>(run.size()) ? 0 : k;
    };
    int intTrail = trailingCommas(intRun);
    int hashes = 0;
    for (std::size_t k = 0; k < intRun.size(); ++k) {
        char c = intRun[k];
        if (c == '0') ++d.intZeros;
        if (c == '?') ++d.intSpaces;
        if (c == '#') ++hashes;
        if (c == ',' && k < intRun.size() - static_cast<std::size_t>(intTrail)) d.thousands = true;
    }
    d.intPlaces = d.intZeros + d.intSpaces + hashes;
    d.intOnlySpaces = d.intSpaces > 0 && d.intZeros == 0 && hashes == 0;
    d.scale = intTrail;
    if (fracRun) {
        d.hasFraction = true;
        int fracTrail = trailingCommas(*fracRun);
        for (std::size_t k = 0; k < fracRun->size(); ++k) {
            char c = (*fracRun)[k];
            if (isPlace(c)) ++d.fracDigits;
            if (c == '0') ++d.fracZeros;
            if (c == '?') ++d.fracSpaces;
            if (c == ',' && k < fracRun->size() - static_cast<std::size_t>(fracTrail)) d.thousands = true;
        }
        // Commas after the decimals scale too: "0.0," divides by 1000.
        d.scale += fracTrail;
    }
    return d;
}

// True when the literals hold a "-", or a "(" with a ")" after it, possibly on the other side of
// the number. Rendering then writes no minus of its own.
bool literalsShowSign(std::string_view before, std::string_view after) {
    std::string all = std::string(before) + '\x01' + std::string(after);
    if (all.find('-') != std::string::npos) return true;
    std::size_t open = all.find('(');
    return open != std::string::npos && all.find(')', open + 1) != std::string::npos;
}

// A fraction at `numStart`: placeholders, "/", then placeholders or a fixed
// denominator. Returns the end of the denominator (0 when there is none).
std::size_t matchFraction(const Lexed& lx, std::size_t numStart, FractionPart& fp) {
    // fp is filled while scanning, even when the match fails; the caller resets it before
    // retrying.
    std::size_t k = numStart;
    while (lx.plainIf(k, isPlace)) fp.numerator += lx.ch[k++].c;
    if (fp.numerator.empty() || !lx.plain(k, '/')) return 0;
    ++k;
    // A denominator starting with 1 to 9 is fixed, as in "?/16"; one starting with a placeholder,
    // "0" included, is searched. At most nine digits are read, so the value fits a long long.
    if (lx.plainIf(k, [](char c) { return c >= '1' && c <= '9'; })) {
        while (lx.plainIf(k, [](char c) { return c >= '0' && c <= '9'; }) && fp.denominator.size() < 9)
            fp.denominator += lx.ch[k++].c;
        std::from_chars(fp.denominator.data(), fp.denominator.data() + fp.denominator.size(), fp.fixedDenominator);
    } else {
        while (lx.plainIf(k, isPlace)) fp.denominator += lx.ch[k++].c;
    }
    return fp.denominator.empty() ? 0 : k;
}

// ---- filling ---------------------------------------------------------------

constexpr std::array<double, 23> kPow10 = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

void appendDigitText(std::string& out, std::string_view intText, std::string_view fracText, const DigitPattern& d) {
    // A zero integer under only "?" shows as spaces: 0.5 under "?.0" gives " .5".
    if (intText == "0" && d.intOnlySpaces) intText = {};
    const std::size_t zeros = static_cast<std::size_t>(d.intZeros);
    const std::size_t shown = std::max(intText.size(), zeros);
    const std::size_t width = zeros + static_cast<std::size_t>(d.intSpaces);
    // "0" positions beyond the digits add zeros, "?" positions add leading spaces and "#"
    // positions add nothing; "1234" under "#,##0" shows "1,234".
    if (shown < width) out.append(width - shown, ' ');
    std::size_t pad = shown - intText.size();
    for (std::size_t k = 0; k < shown; ++k) {
        out += k < pad ? '0' : intText[k - pad];
        std::size_t left = shown - k - 1;
        if (d.thousands && left > 0 && left % 3 == 0) out += ',';
    }
    if (!d.hasFraction) return;
    std::size_t keep = fracText.size();
    // Trailing zeros are trimmed only when optional places exist, and never below the required
    // zeros: "50" under "0.0?" keeps "5" plus one space, giving ".5 ".
    if (d.fracZeros < d.fracDigits) {
        while (keep > static_cast<std::size_t>(d.fracZeros) && fracText[keep - 1] == '0') --keep;
    }
    // Dropped zeros at "?" positions still take their width, as spaces.
    const std::size_t padTo = std::min(static_cast<std::size_t>(d.fracZeros + d.fracSpaces), fracText.size());
    const std::size_t spaces = padTo > keep ? padTo - keep : 0;
    // With nothing left after it, the point is dropped (12.001 under "0.##" shows "12") unless the
    // Text dialect keeps it.
    if (keep + spaces == 0 && !d.keepPoint) return;
    out += '.';
    out.append(fracText.substr(0, keep));
    out.append(spaces, ' ');
}

NumberSection compileNumberSection(std::string_view section, FormatDialect dialect) {
    NumberSection s;
    std::string text;
    // The Text dialect counts "%" outside quotes and escapes and leaves them in the section, where
    // they come out as literals. Counting stops at an unclosed quote.
    const bool writer = dialect == FormatDialect::Text;
    if (writer) {
        for (std::size_t i = 0; i < section.size(); ++i) {
            if (section[i] == '"') {
                std::size_t close = closingQuote(section, i);
                if (close == std::string_view::npos) break;
                i = close;
            } else if (section[i] == '\\') {
                ++i;
            } else if (section[i] == '%') {
                ++s.percentsInPlace;
            }
        }
    } else if (section.find('%') != std::string_view::npos) {
        s.percent = true;
        for (char c : section)
            if (c != '%') text += c;
        section = text;
    }
    const std::vector<Ch> ch = lexSection(section);
    const Lexed lx{ch};
    const std::size_t n = ch.size();
    for (std::size_t i = 0; i < n; ++i) {
        // The first unquoted placeholder, comma or point starts the pattern, and everything before
        // it becomes before.
        if (!lx.plainIf(i, isRunChar) && !lx.plain(i, '.')) continue;
        if (writer && ch[i].c == ',') continue;  // a comma before any digit is text
        std::size_t j = i;
        int places = 0;
        while (lx.plainIf(j, isRunChar)) places += isPlace(ch[j++].c) ? 1 : 0;
        std::size_t end = j;
        std::optional<std::string> fracRun;
        if (lx.plain(j, '.')) {
            std::size_t k = j + 1;
            int fracPlaces = 0;
            while (lx.plainIf(k, isRunChar)) fracPlaces += isPlace(ch[k++].c) ? 1 : 0;
            // A point with no run after it stays text, as in "0.".
            if (k > j + 1) {
                fracRun = lx.text(j + 1, k);
                places += fracPlaces;
                end = k;
            }
        }
        // Commas or a point without placeholders form no pattern; scanning goes on at the next
        // character.
        if (places == 0) continue;
        const std::string intRun = lx.text(i, j);
        s.digits = digitPattern(intRun, fracRun);
        s.digits.keepPoint = writer && fracRun.has_value();
        s.form = NumberSection::Form::Digits;
        // Scientific: E+ or E- and exponent placeholders right after the pattern.
        if (lx.plainIf(end, [](char c) { return c == 'E' || c == 'e'; }) &&
            lx.plainIf(end + 1, [](char c) { return c == '+' || c == '-'; }) && lx.plainIf(end + 2, isPlace)) {
            s.form = NumberSection::Form::Scientific;
            s.exponent.letter = ch[end].c;
            s.exponent.alwaysSign = ch[end + 1].c == '+';
            std::size_t k = end + 2;
            int zeros = 0;
            while (lx.plainIf(k, isPlace)) zeros += ch[k++].c == '0' ? 1 : 0;
            // Only "0" exponent placeholders set the minimum: "E+00" shows at least two digits.
            s.exponent.minDigits = std::max(1, zeros);
            // Engineering steps need a "#" and two or more integer places: "##0.0E+0" steps by 3,
            // while "00.0E+0" steps by 1.
            if (s.digits.intPlaces > 1 && intRun.find('#') != std::string::npos) s.exponent.step = s.digits.intPlaces;
            // Trailing commas do not scale a scientific mantissa.
            s.digits.scale = 0;
            end = k;
        } else if (!fracRun && intRun.find(',') == std::string::npos) {
            // Fraction: "?/?" directly, or a whole number, spaces, then "?/?".
            FractionPart fp;
            std::size_t fracEnd = matchFraction(lx, i, fp);
            // When "?/?" does not match at the start, the form "# ?/?" is tried: the whole-number
            // run, then spaces (quoted or not), then the fraction, with the spaces kept as
            // between.
            if (fracEnd == 0) {
                fp = {};
                std::size_t k = end;
                while (k < n && ch[k].c == ' ') ++k;
                if (k > end) {
                    fracEnd = matchFraction(lx, k, fp);
                    fp.whole = fracEnd != 0;
                    fp.between = lx.text(end, k);
                }
            }
            if (fracEnd != 0) {
                s.form = NumberSection::Form::Fraction;
                s.fraction = fp;
                end = fracEnd;
            }
        }
        s.before = lx.text(0, i);
        s.after = lx.text(end, n);
        s.showsSign = literalsShowSign(s.before, s.after);
        return s;
    }
    // No digit pattern: "General" written among other text stands for the General form.
    for (std::size_t i = 0; i + 7 <= n; ++i) {
        static constexpr std::string_view kWord = "general";
        bool match = true;
        for (std::size_t k = 0; k < 7 && match; ++k)
            match = !ch[i + k].literal && (ch[i + k].c | 0x20) == kWord[k];
        if (!match) continue;
        s.form = NumberSection::Form::GeneralWord;
        s.before = lx.text(0, i);
        s.after = lx.text(i + 7, n);
        s.showsSign = literalsShowSign(s.before, s.after);
        return s;
    }
    // There is nothing to fill here: renderNumberSection shows this text, or the General form when
    // the text is empty.
    s.form = NumberSection::Form::Literal;
    s.before = lx.text(0, n);
    return s;
}

void appendDigits(std::string& out, double a, const DigitPattern& d) {
    // 1234567 under "0.0,," is divided by 1000 twice and shows 1.2.
    for (int k = 0; k < d.scale && a != 0; ++k) a /= 1000;
    const int f = d.hasFraction ? d.fracDigits : 0;
    // kPow10 stops at 10^22; any further decimals are appended as zeros after rounding.
    const int fw = std::min(f, 22);
    // Round half up at f decimals, with a tiny absolute bias upward; the
    // split into integer and decimal digits is exact integer arithmetic.
    const double scaled = roundHalfUp(a * kPow10[static_cast<std::size_t>(fw)] + 0x1p-52);
    std::string intText, fracText;
    if (a >= 0x1p53) {
        // Every double this large is whole: no decimals to round.
        appendPlainInteger(intText, a);
        fracText.assign(static_cast<std::size_t>(fw), '0');
    } else if (scaled < 0x1p64) {
        // 0.0625 under "0.00": 6.25 rounds to 6, which splits as 6 / 100 = 0 and 6 % 100, padded
        // to "06".
        auto whole = static_cast<std::uint64_t>(scaled);
        std::uint64_t unit = 1;
        for (int k = 0; k < std::min(fw, 19); ++k) unit *= 10;
        if (fw <= 19) {
            appendUnsigned(intText, whole / unit);
            if (fw > 0) appendUnsigned(fracText, whole % unit, static_cast<std::size_t>(fw));
        } else {
            unsigned __int128 big = 1;
            for (int k = 0; k < fw; ++k) big *= 10;
            appendUnsigned(intText, whole / big);
            appendUnsigned(fracText, whole % big, static_cast<std::size_t>(fw));
        }
    } else {
        // Below 2^53 × 10^22: within 128 bits.
        auto whole = static_cast<unsigned __int128>(scaled);
        unsigned __int128 unit = 1;
        for (int k = 0; k < fw; ++k) unit *= 10;
        appendUnsigned(intText, whole / unit);
        if (fw > 0) appendUnsigned(fracText, whole % unit, static_cast<std::size_t>(fw));
    }
    fracText.append(static_cast<std::size_t>(f - fw), '0');
    appendDigitText(out, intText, fracText, d);
}

void renderNumberSection(std::string& out, const NumberSection& s, double v) {
    // Display's single "%" multiplies once; the Text dialect multiplies once per "%" left in
    // place.
    if (s.percent) v *= 100;
    for (int k = 0; k < s.percentsInPlace; ++k) v *= 100;
    // Non-finite values, and literal sections with no text, show the General form of the signed
    // value. Other literal sections show only their text, with no sign.
    if (s.form == NumberSection::Form::Literal || !std::isfinite(v)) {
        if (s.before.empty() || !std::isfinite(v))
            appendGeneralForm(out, v);
        else
            out += s.before;
    } else {
        const double a = std::fabs(v);
        // The minus precedes any literal text, unless the literals supply their own sign.
        if (v < 0 && !s.showsSign) out += '-';
        out += s.before;
        switch (s.form) {
            case NumberSection::Form::Digits: appendDigits(out, a, s.digits); break;
            case NumberSection::Form::Scientific: appendScientific(out, a, s.digits, s.exponent); break;
            case NumberSection::Form::Fraction: appendFraction(out, a, s.digits, s.fraction); break;
            case NumberSection::Form::GeneralWord: appendGeneralForm(out, a); break;
            case NumberSection::Form::Literal: break;
        }
        out += s.after;
    }
    // The Display "%" follows everything, the General fallback included.
    if (s.percent) out += '%';
}

}  // namespace qz
