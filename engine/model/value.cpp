/*
 * Out-of-line parts of CellValue: a process-wide cache of error values, content comparison and two
 * text renderings. errorCode interns by code, so repeated engine errors share one ErrorPtr.
 * identical compares by kind and content, and toTextOrCode and describe render values with
 * numberToText for numbers.
 */
#include "engine/model/value.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "engine/model/numeric_text.h"

namespace qz {

CellValue CellValue::errorCode(std::string_view code) {
    // The engine's codes are few; share one value per code.
    static std::mutex m;
    static std::unordered_map<std::string, ErrorPtr> table;
    std::lock_guard<std::mutex> lock(m);
    // operator[] inserts an empty pointer on the first use of a code; it is filled just below.
    auto& slot = table[std::string(code)];
    if (!slot) slot = ErrorPtr::make(std::string(code));
    return error(slot);
}

bool CellValue::identical(const CellValue& o) const {
    if (kind() != o.kind()) return false;
    switch (kind()) {
        case Kind::Null: return true;
        case Kind::Number: {
            double a = asNumber(), b = o.asNumber();
            // The bit comparison tells apart values that == would merge, while isnan makes NaNs
            // with different bits count as identical.
            return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
        }
        // Shared pointers short-circuit the string comparison.
        case Kind::Text: return textPtr() == o.textPtr() || asText() == o.asText();
        case Kind::Boolean: return asBoolean() == o.asBoolean();
        case Kind::Error:
            return errorPtr() == o.errorPtr() ||
                   (asError().code == o.asError().code && asError().message == o.asError().message);
    }
    return false;
}

std::string toTextOrCode(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Null: return {};
        case CellValue::Kind::Number: return numberToText(v.asNumber());
        case CellValue::Kind::Text: return v.asText();
        case CellValue::Kind::Boolean: return v.asBoolean() ? "TRUE" : "FALSE";
        // Only the code is rendered; the message is dropped.
        case CellValue::Kind::Error: return v.asError().code;
    }
    return {};
}

std::string describe(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Null: return "null";
        case CellValue::Kind::Number: return "number:" + numberToText(v.asNumber());
        case CellValue::Kind::Text: return "text:\"" + v.asText() + "\"";
        case CellValue::Kind::Boolean: return v.asBoolean() ? "boolean:TRUE" : "boolean:FALSE";
        case CellValue::Kind::Error: return "error:" + v.asError().code;
    }
    return "?";
}

}  // namespace qz
