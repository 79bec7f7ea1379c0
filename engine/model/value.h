// Cell values: nothing, a number, a text, a boolean or a spreadsheet error.
// Values are immutable once stored; texts and errors are shared between
// cells and between workbook copies through reference-counted pointers.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/model/error_code.h"
#include "engine/model/shared_ref.h"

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

// Texts and errors, shared between cells and workbook copies (see shared_ref.h).
using TextPtr = SharedRef<std::string>;
using ErrorPtr = SharedRef<FormulaError>;
inline TextPtr makeText(std::string s) { return TextPtr::make(std::move(s)); }

class OptionalValue;

// 16 bytes: the payload (a number, a boolean or one pointer to a shared text
// or error) and the kind.
class CellValue {
public:
    enum class Kind : unsigned char { Null, Number, Text, Boolean, Error };

    CellValue() noexcept : bits_(0) {}
    static CellValue null() { return {}; }
    // A cell never holds a negative zero: spreadsheet files and programs know only one zero.
    static CellValue number(double d) { CellValue v; v.d_ = d == 0 ? 0.0 : d; v.tag_ = kNumber; return v; }
    static CellValue boolean(bool b) { CellValue v; v.b_ = b; v.tag_ = kBoolean; return v; }
    static CellValue text(std::string s) { return text(makeText(std::move(s))); }
    static CellValue text(TextPtr s) { CellValue v; new (&v.t_) TextPtr(std::move(s)); v.tag_ = kText; return v; }
    static CellValue error(const FormulaError& e) { return error(ErrorPtr::make(e)); }
    static CellValue error(ErrorPtr e) { CellValue v; new (&v.e_) ErrorPtr(std::move(e)); v.tag_ = kError; return v; }
    // A shared error value for one of the engine's codes (message = code).
    static CellValue errorCode(std::string_view code);
    static CellValue errorCode(ErrorCode code) { return errorCode(errorText(code)); }

    CellValue(const CellValue& o) noexcept : bits_(0) { copyFrom(o); }
    CellValue(CellValue&& o) noexcept : bits_(o.bits_), tag_(o.tag_) {
        if (tag_ == kText || tag_ == kError) {
            o.bits_ = 0;
            o.tag_ = kNull;
        }
    }
    CellValue& operator=(const CellValue& o) noexcept {
        if (this != &o) {
            CellValue copy(o);
            swap(copy);
        }
        return *this;
    }
    CellValue& operator=(CellValue&& o) noexcept {
        CellValue taken(std::move(o));
        swap(taken);
        return *this;
    }
    ~CellValue() { release(); }

    Kind kind() const { return static_cast<Kind>(tag_); }
    bool isNull() const { return tag_ == kNull; }
    bool isNumber() const { return tag_ == kNumber; }
    bool isText() const { return tag_ == kText; }
    bool isBoolean() const { return tag_ == kBoolean; }
    bool isError() const { return tag_ == kError; }
    // Null or the empty text: what most consumers treat as an empty cell.
    bool isBlank() const { return isNull() || (isText() && asText().empty()); }

    // Reading another kind throws std::bad_variant_access.
    double asNumber() const { return expect(kNumber), d_; }
    const std::string& asText() const { return expect(kText), *t_; }
    const TextPtr& textPtr() const { return expect(kText), t_; }
    bool asBoolean() const { return expect(kBoolean), b_; }
    const FormulaError& asError() const { return expect(kError), *e_; }
    const ErrorPtr& errorPtr() const { return expect(kError), e_; }

    // Same kind and same content (numbers bit-for-bit, NaN equal to NaN; errors by code and message).
    bool identical(const CellValue& o) const;

private:
    friend class OptionalValue;
    // Tags follow Kind; kAbsent marks an empty OptionalValue.
    static constexpr unsigned char kNull = 0, kNumber = 1, kText = 2, kBoolean = 3, kError = 4, kAbsent = 5;

    void expect(unsigned char tag) const {
        if (tag_ != tag) throw std::bad_variant_access();
    }
    void copyFrom(const CellValue& o) {
        if (o.tag_ == kText) new (&t_) TextPtr(o.t_);
        else if (o.tag_ == kError) new (&e_) ErrorPtr(o.e_);
        else bits_ = o.bits_;
        tag_ = o.tag_;
    }
    void release() {
        if (tag_ == kText) t_.~TextPtr();
        else if (tag_ == kError) e_.~ErrorPtr();
    }
    // Pointers and plain payloads alike move as their bits.
    void swap(CellValue& o) noexcept {
        std::swap(bits_, o.bits_);
        std::swap(tag_, o.tag_);
    }
    void setAbsent() {
        release();
        bits_ = 0;
        tag_ = kAbsent;
    }

    union {
        std::uint64_t bits_;
        double d_;
        bool b_;
        TextPtr t_;
        ErrorPtr e_;
    };
    unsigned char tag_ = kNull;
};
static_assert(sizeof(TextPtr) == sizeof(std::uint64_t) && sizeof(ErrorPtr) == sizeof(std::uint64_t));

// An optional cell value in the room of one value (std::optional would add
// a flag and its padding to every cell): read it like std::optional.
class OptionalValue {
public:
    OptionalValue() { v_.setAbsent(); }
    OptionalValue(std::nullopt_t) : OptionalValue() {}  // NOLINT: like std::optional
    OptionalValue(CellValue v) : v_(std::move(v)) {}     // NOLINT
    OptionalValue(const std::optional<CellValue>& o) : OptionalValue() {  // NOLINT
        if (o) v_ = *o;
    }
    OptionalValue& operator=(std::nullopt_t) {
        reset();
        return *this;
    }

    bool has_value() const { return v_.tag_ != CellValue::kAbsent; }
    explicit operator bool() const { return has_value(); }
    const CellValue& operator*() const { return v_; }
    CellValue& operator*() { return v_; }
    const CellValue* operator->() const { return &v_; }
    CellValue* operator->() { return &v_; }
    const CellValue& value() const { return v_; }
    CellValue value_or(CellValue other) const { return has_value() ? v_ : std::move(other); }
    void reset() { v_.setAbsent(); }

private:
    CellValue v_;
};
static_assert(sizeof(CellValue) == 16 && sizeof(OptionalValue) == 16);

// Null: ""; boolean: TRUE / FALSE; number: shortest round-trip text; an
// error: its code.
std::string toTextOrCode(const CellValue& v);

// Debug/test helper: a short description such as number:1.5, text:"a", error:#REF!.
std::string describe(const CellValue& v);

}  // namespace qz
