// The match report's comparisons: computed against stored values, and the
// label each formula is counted under.
#include <array>
#include <cmath>
#include <string_view>

#include "engine/formula/coerce.h"
#include "engine/formula/serial_date.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"
#include "engine/model/ascii_case.h"
#include "engine/recalc/recalc.h"

namespace qz {

namespace {

// Two non-finite values compare equal. Otherwise a gap under 1e-6 matches, or a gap relative to
// |b| (at least 1) under 1e-8: 1e9 against 1e9+5 differs by 5, and 5/1e9 = 5e-9, so they match.
bool numbersMatch(double a, double b) {
    if (!std::isfinite(a) && !std::isfinite(b)) return true;
    double d = std::fabs(a - b);
    return d < 1e-6 || d / std::max(1.0, std::fabs(b)) < 1e-8;
}

// Truth as the stored file's booleans are compared: false for null, 0, NaN and false.
bool truthy(const CellValue& v) {
    // Non-empty text and every error count as true.
    switch (v.kind()) {
        case CellValue::Kind::Null: return false;
        case CellValue::Kind::Number: return v.asNumber() != 0 && !std::isnan(v.asNumber());
        case CellValue::Kind::Boolean: return v.asBoolean();
        case CellValue::Kind::Text: return !v.asText().empty();
        case CellValue::Kind::Error: return true;
    }
    return false;
}

bool isEmptyText(const CellValue& v) { return v.isText() && v.asText().empty(); }

// Text form for the last comparison: null gives empty text, numbers go through numberToText, and
// anything else reaching here is read as a boolean.
std::string plainText(const CellValue& v) {
    if (v.isNull()) return {};
    if (v.isNumber()) return numberToText(v.asNumber());
    if (v.isText()) return v.asText();
    return v.asBoolean() ? "TRUE" : "FALSE";
}

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameChar(char c) { return isLetter(c) || isDigit(c) || c == '.'; }
bool isWordChar(char c) { return isLetter(c) || isDigit(c) || c == '_'; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Whether "(" follows position i after optional white space.
bool openParenAt(std::string_view t, std::size_t i) {
    while (i < t.size() && isSpace(t[i])) ++i;
    return i < t.size() && t[i] == '(';
}

// Scans runs of letters, digits and dots; a run holding a letter and followed by "(" counts as a
// call, so "1+LOG10(A1)" has one and "(A1+2)" has none.
bool containsCall(std::string_view t) {
    for (std::size_t i = 0; i < t.size();) {
        if (!isNameChar(t[i])) {
            ++i;
            continue;
        }
        bool letter = false;
        for (; i < t.size() && isNameChar(t[i]); ++i) letter = letter || isLetter(t[i]);
        // A call name starts with a letter; any letter of the run can start one.
        if (letter && openParenAt(t, i)) return true;
    }
    return false;
}

// Case-insensitive match of the upper-case word w at i that must end at the text's end or before a
// character other than a letter, digit or underscore, so "sumif(" matches SUMIF but "SUMIFS(" does
// not.
bool wordAt(std::string_view t, std::size_t i, std::string_view w) {
    if (i + w.size() > t.size()) return false;
    for (std::size_t k = 0; k < w.size(); ++k) {
        char c = t[i + k];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c != w[k]) return false;
    }
    return i + w.size() == t.size() || !isWordChar(t[i + w.size()]);
}

}  // namespace

// The order of cases matters: errors compare by code only, null equals a blank value, null never
// equals a number or text, booleans compare by truth, numbers within tolerance, and text that
// reads as an ISO date or a number is compared numerically before plain text.
bool valuesMatch(const CellValue& a, const CellValue& b) {
    if (a.isError() && b.isError()) return a.asError().code == b.asError().code;
    if (a.isError() || b.isError()) return false;
    if ((a.isNull() && b.isBlank()) || (b.isNull() && a.isBlank())) return true;
    // Null against a number or non-empty text: the texts differ ("" against something).
    if ((a.isNull() || b.isNull()) && !a.isBoolean() && !b.isBoolean()) return false;
    // A boolean against empty text never matches, although both read as false; TRUE against 1 or
    // against "x" matches.
    if (a.isBoolean() || b.isBoolean()) return truthy(a) == truthy(b) && !isEmptyText(a) && !isEmptyText(b);
    if (a.isNumber() && b.isNumber()) return numbersMatch(a.asNumber(), b.asNumber());
    // Strict packages store date results as ISO dates.
    if (a.isNumber() && b.isText())
        if (auto serial = serialFromIso(b.asText())) return numbersMatch(a.asNumber(), *serial);
    if (a.isNumber() && b.isText() && !b.asText().empty())
        if (auto n = numericTextValue(b.asText())) return numbersMatch(a.asNumber(), *n);
    if (b.isNumber() && a.isText() && !a.asText().empty())
        if (auto n = numericTextValue(a.asText())) return numbersMatch(*n, b.asNumber());
    return plainText(a) == plainText(b);
}

// The label is the leading function name in upper case when the formula starts with a call ("
// sum(A1)" gives SUM). Otherwise it is the first listed word found in a formula with a call, else
// FUNC, ARITH for operators, and REF for the rest.
std::string classifyFormula(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    if (!t.empty() && isLetter(t[0])) {
        std::size_t i = 1;
        while (i < t.size() && isNameChar(t[i])) ++i;
        if (openParenAt(t, i)) return ascii::upper(t.substr(0, i));
    }
    if (containsCall(t)) {
        static constexpr std::array<std::string_view, 7> kWords = {"SUMIF",  "COUNTIF",       "IFERROR", "SUM",
                                                                   "COUNTA", "COLORFUNCTION", "CELL"};
        for (std::size_t i = 0; i < t.size(); ++i) {
            // Only positions at a word start are tried, so "XSUM(" is not counted as SUM.
            if (i > 0 && isWordChar(t[i - 1])) continue;
            for (std::string_view w : kWords)
                if (wordAt(t, i, w)) return std::string(w);
        }
        return "FUNC";
    }
    // "A1+B1" gives ARITH; "A1" gives REF.
    if (t.find_first_of("&+-*/") != std::string_view::npos) return "ARITH";
    return "REF";
}

}  // namespace qz
