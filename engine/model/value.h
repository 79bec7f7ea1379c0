// Cell values: nothing, a number, a text, a boolean or a spreadsheet error.
// Values are immutable once stored; texts and errors are shared between
// cells and between workbook copies through reference-counted pointers.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "engine/model/error_code.h"

namespace qz {

// An error value, also thrown as the failure inside formula evaluation.
struct FormulaError {
    std::string code;     // the text of an ErrorCode, or a file's own code
    std::string message;  // human-readable detail; equal to the code when none is given

    FormulaError() = default;
    explicit FormulaError(std::string c) : code(c), message(std::move(c)) {}
    FormulaError(std::string c, std::string m) : code(std::move(c)), message(std::move(m)) {}
    explicit FormulaError(ErrorCode c) : FormulaError(std::string(errorText(c))) {}
    FormulaError(ErrorCode c, std::string m) : code(errorText(c)), message(std::move(m)) {}
    static constexpr const char* typeName = "FormulaError";
    bool sameError(const FormulaError& o) const { return code == o.code; }
};

using TextPtr = std::shared_ptr<const std::string>;
using ErrorPtr = std::shared_ptr<const FormulaError>;

class OptionalValue;

class CellValue {
public:
    enum class Kind : unsigned char { Null, Number, Text, Boolean, Error };

    CellValue() = default;
    static CellValue null() { return {}; }
    // A cell never holds a negative zero: spreadsheet files and programs know only one zero.
    static CellValue number(double d) { CellValue v; v.v_ = d == 0 ? 0.0 : d; return v; }
    static CellValue boolean(bool b) { CellValue v; v.v_ = b; return v; }
    static CellValue text(std::string s) { CellValue v; v.v_ = std::make_shared<const std::string>(std::move(s)); return v; }
    static CellValue text(TextPtr s) { CellValue v; v.v_ = std::move(s); return v; }
    static CellValue error(const FormulaError& e) { CellValue v; v.v_ = std::make_shared<const FormulaError>(e); return v; }
    static CellValue error(ErrorPtr e) { CellValue v; v.v_ = std::move(e); return v; }
    // A shared error value for one of the engine's codes (message = code).
    static CellValue errorCode(std::string_view code);
    static CellValue errorCode(ErrorCode code) { return errorCode(errorText(code)); }

    Kind kind() const { return static_cast<Kind>(v_.index()); }
    bool isNull() const { return v_.index() == 0; }
    bool isNumber() const { return v_.index() == 1; }
    bool isText() const { return v_.index() == 2; }
    bool isBoolean() const { return v_.index() == 3; }
    bool isError() const { return v_.index() == 4; }
    // Null or the empty text: what most consumers treat as an empty cell.
    bool isBlank() const { return isNull() || (isText() && asText().empty()); }

    double asNumber() const { return std::get<1>(v_); }
    const std::string& asText() const { return *std::get<2>(v_); }
    const TextPtr& textPtr() const { return std::get<2>(v_); }
    bool asBoolean() const { return std::get<3>(v_); }
    const FormulaError& asError() const { return *std::get<4>(v_); }
    const ErrorPtr& errorPtr() const { return std::get<4>(v_); }

    // Same kind and same content (numbers bit-for-bit, NaN equal to NaN; errors by code and message).
    bool identical(const CellValue& o) const;

private:
    friend class OptionalValue;
    struct Absent {};  // only inside an OptionalValue: no value at all
    std::variant<std::monostate, double, TextPtr, bool, ErrorPtr, Absent> v_;
};

// An optional cell value in the room of one value (std::optional would add
// a flag and its padding to every cell): read it like std::optional.
class OptionalValue {
public:
    OptionalValue() { v_.v_ = CellValue::Absent{}; }
    OptionalValue(std::nullopt_t) : OptionalValue() {}  // NOLINT: like std::optional
    OptionalValue(CellValue v) : v_(std::move(v)) {}     // NOLINT
    OptionalValue(const std::optional<CellValue>& o) : OptionalValue() {  // NOLINT
        if (o) v_ = *o;
    }
    OptionalValue& operator=(std::nullopt_t) {
        reset();
        return *this;
    }

    bool has_value() const { return !std::holds_alternative<CellValue::Absent>(v_.v_); }
    explicit operator bool() const { return has_value(); }
    const CellValue& operator*() const { return v_; }
    CellValue& operator*() { return v_; }
    const CellValue* operator->() const { return &v_; }
    CellValue* operator->() { return &v_; }
    const CellValue& value() const { return v_; }
    CellValue value_or(CellValue other) const { return has_value() ? v_ : std::move(other); }
    void reset() { v_.v_ = CellValue::Absent{}; }

private:
    CellValue v_;
};

// Null: ""; boolean: TRUE / FALSE; number: shortest round-trip text; an
// error: its code.
std::string toTextOrCode(const CellValue& v);

// Debug/test helper: a short description such as number:1.5, text:"a", error:#REF!.
std::string describe(const CellValue& v);

}  // namespace qz
