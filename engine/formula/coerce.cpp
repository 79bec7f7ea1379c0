/*
 * Coercions shared by formula evaluation. fail raises a FormulaError exception; errorValue turns a
 * code or a caught failure back into a cell value, reusing one prebuilt value per engine code.
 * toNumber, toText and toBoolean convert single values. compareValues orders two values by number
 * when both convert, else by lower-cased text.
 */
#include "engine/formula/coerce.h"

#include <array>
#include <cmath>

#include "engine/formula/unicode_text.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"

namespace qz {

namespace {

// One shared value per engine code, made once (CellValue::errorCode locks a
// table; failures on the hot path should not).
const std::array<CellValue, kErrorTexts.size()>& engineErrors() {
    // Built on the first call only; entry i is the error for kErrorTexts[i], which is why
    // errorValue can index it by the ErrorCode's value.
    static const std::array<CellValue, kErrorTexts.size()> values = [] {
        std::array<CellValue, kErrorTexts.size()> v;
        for (std::size_t i = 0; i < kErrorTexts.size(); ++i) v[i] = CellValue::errorCode(kErrorTexts[i]);
        return v;
    }();
    return values;
}

}  // namespace

void fail(ErrorCode code) { throw FormulaError(code); }

void fail(const CellValue& errorValue) { throw FormulaError(errorValue.asError()); }

CellValue errorValue(ErrorCode code) { return engineErrors()[static_cast<std::size_t>(code)]; }

CellValue errorValue(const FormulaError& e) {
    // Only a failure whose message equals its code and whose code is a known engine code gets the
    // shared value; one with its own message gets a new error value.
    if (e.message == e.code)
        if (auto code = errorCodeOf(e.code)) return errorValue(*code);
    return CellValue::error(e);
}

std::optional<double> numberFromText(std::string_view text) {
    // Non-empty text of only white space reads as 0; empty text is left to numericTextValue.
    if (!text.empty() && trimUnicodeSpace(text).empty()) return 0.0;
    return numericTextValue(text);
}

std::optional<double> toNumber(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Number:
            // Infinity and NaN give nothing, so compareValues orders them as text.
            if (std::isfinite(v.asNumber())) return v.asNumber();
            return std::nullopt;
        case CellValue::Kind::Boolean: return v.asBoolean() ? 1.0 : 0.0;
        case CellValue::Kind::Text: return numericTextValue(v.asText());
        default: return std::nullopt;
    }
}

std::string toText(const CellValue& v) {
    if (v.isError()) fail(v);
    return toTextOrCode(v);
}

bool toBoolean(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Null: return false;
        case CellValue::Kind::Number: return v.asNumber() != 0;
        case CellValue::Kind::Boolean: return v.asBoolean();
        // fail does not return, so an error never falls into the Text case.
        case CellValue::Kind::Error: fail(v);
        case CellValue::Kind::Text: {
            const std::string& s = v.asText();
            if (s.empty()) return false;
            // Only four- or five-byte texts can spell true or false, so only those are
            // lower-cased; "0" then reads false by its number and "abc" reads true.
            if (s.size() == 4 || s.size() == 5) {
                std::string l = lowerText(s);
                if (l == "true") return true;
                if (l == "false") return false;
            }
            if (auto n = numberFromText(s)) return *n != 0;
            return true;
        }
    }
    return false;
}

int compareValues(const CellValue& a, const CellValue& b) {
    if (a.isNull() && b.isNull()) return 0;
    // Numbers on both sides need no text at all (the common case in comparisons).
    if (a.isNumber() && b.isNumber() && std::isfinite(a.asNumber()) && std::isfinite(b.asNumber()))
        return a.asNumber() < b.asNumber() ? -1 : a.asNumber() > b.asNumber() ? 1 : 0;
    // Booleans count as 1 or 0 here, so TRUE equals 1 and "5" equals 5; if either side does not
    // convert, both sides are compared as text.
    auto na = toNumber(a);
    if (na) {
        if (auto nb = toNumber(b)) return *na < *nb ? -1 : *na > *nb ? 1 : 0;
    }
    // toText fails on an error value on either side, so an error operand aborts the comparison
    // instead of being ordered.
    int c = compareUtf16(lowerText(toText(a)), lowerText(toText(b)));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace qz
