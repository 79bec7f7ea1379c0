#include "engine/formula/coerce.h"

#include <array>
#include <cmath>

#include "engine/formula/unicode_text.h"
#include "engine/model/address.h"

namespace qz {

namespace {

constexpr std::array<std::string_view, 7> kEngineCodes = {"#DIV/0!", "#N/A", "#NAME?", "#NULL!",
                                                          "#NUM!",   "#REF!", "#VALUE!"};

// One shared value per engine code, made once (CellValue::errorCode locks a
// table; failures on the hot path should not).
const std::array<CellValue, 7>& engineErrors() {
    static const std::array<CellValue, 7> values = [] {
        std::array<CellValue, 7> v;
        for (std::size_t i = 0; i < kEngineCodes.size(); ++i) v[i] = CellValue::errorCode(kEngineCodes[i]);
        return v;
    }();
    return values;
}

const CellValue* sharedError(std::string_view code) {
    for (std::size_t i = 0; i < kEngineCodes.size(); ++i)
        if (kEngineCodes[i] == code) return &engineErrors()[i];
    return nullptr;
}

}  // namespace

void fail(std::string_view code) { throw FormulaError(std::string(code)); }

void fail(const CellValue& errorValue) { throw FormulaError(errorValue.asError()); }

CellValue errorValue(std::string_view code) {
    if (const CellValue* v = sharedError(code)) return *v;
    return CellValue::errorCode(code);
}

CellValue errorValue(const FormulaError& e) {
    if (e.message == e.code)
        if (const CellValue* v = sharedError(e.code)) return *v;
    return CellValue::error(e);
}

std::optional<double> numberFromText(std::string_view text) {
    if (!text.empty() && trimUnicodeSpace(text).empty()) return 0.0;
    return numericTextValue(text);
}

std::optional<double> toNumber(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Number:
            if (std::isfinite(v.asNumber())) return v.asNumber();
            return std::nullopt;
        case CellValue::Kind::Boolean: return v.asBoolean() ? 1.0 : 0.0;
        case CellValue::Kind::Text: return numericTextValue(v.asText());
        default: return std::nullopt;
    }
}

std::string toTextOrCode(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Null: return {};
        case CellValue::Kind::Number: return numberToText(v.asNumber());
        case CellValue::Kind::Text: return v.asText();
        case CellValue::Kind::Boolean: return v.asBoolean() ? "TRUE" : "FALSE";
        case CellValue::Kind::Error: return v.asError().code;
    }
    return {};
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
        case CellValue::Kind::Error: fail(v);
        case CellValue::Kind::Text: {
            const std::string& s = v.asText();
            if (s.empty()) return false;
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
    auto na = toNumber(a);
    if (na) {
        if (auto nb = toNumber(b)) return *na < *nb ? -1 : *na > *nb ? 1 : 0;
    }
    int c = compareUtf16(lowerText(toText(a)), lowerText(toText(b)));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace qz
