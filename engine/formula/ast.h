// Parsed formula trees. Nodes are immutable once built and shared between
// every cell (and every workbook copy) that holds the same formula.
#pragma once

#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct FormulaNode;
using NodePtr = std::shared_ptr<const FormulaNode>;

// An optional value kept behind a shared pointer: 16 bytes in every node
// instead of the full optional, since most references carry no sheet or
// workbook part. Reads like std::optional.
template <class T>
class SharedOpt {
public:
    SharedOpt() = default;
    SharedOpt(std::nullopt_t) {}  // NOLINT: implicit like std::optional
    SharedOpt(T value) : p_(std::make_shared<const T>(std::move(value))) {}  // NOLINT
    SharedOpt(const std::optional<T>& o) { if (o) p_ = std::make_shared<const T>(*o); }  // NOLINT
    SharedOpt& operator=(T value) { p_ = std::make_shared<const T>(std::move(value)); return *this; }
    SharedOpt& operator=(const std::optional<T>& o) { *this = SharedOpt(o); return *this; }

    explicit operator bool() const { return p_ != nullptr; }
    bool has_value() const { return p_ != nullptr; }
    const T& operator*() const { return *p_; }
    const T* operator->() const { return p_.get(); }
    const T& value() const { return *p_; }
    std::optional<T> opt() const { return p_ ? std::optional<T>(*p_) : std::nullopt; }
    operator std::optional<T>() const { return opt(); }  // NOLINT
    bool operator==(const SharedOpt& o) const { return p_ == o.p_ || (p_ && o.p_ && *p_ == *o.p_); }
    bool operator==(std::nullopt_t) const { return !p_; }
    bool operator==(const std::optional<T>& o) const { return o ? (p_ && *p_ == *o) : !p_; }
    template <class U, class = decltype(std::declval<const T&>() == std::declval<const U&>())>
    bool operator==(const U& v) const { return p_ && *p_ == v; }
    friend std::ostream& operator<<(std::ostream& os, const SharedOpt& o) {
        if constexpr (requires(std::ostream& s, const T& t) { s << t; }) {
            if (o) return os << *o;
        }
        return os << (o ? "(value)" : "(none)");
    }

private:
    std::shared_ptr<const T> p_;
};

struct FormulaNode {
    enum class Kind : unsigned char { Number, String, Boolean, Error, Ref, Range, Unary, Percent, Binary, Call, Blank };
    Kind kind = Kind::Blank;

    double number = 0;        // Number
    std::string text;         // String: the value; Error: the code; Unary/Binary: the operator; Call: upper-case name
    bool boolean = false;     // Boolean

    // Ref and Range
    SharedOpt<std::string> sheet;       // absent: the sheet holding the formula
    SharedOpt<ExternalRef> external;
    long long row = 0, col = 0;         // Ref
    bool absRow = false, absCol = false;
    long long r1 = 0, c1 = 0, r2 = 0, c2 = 0;  // Range corners as written

    // Unary / Percent: args[0]; Binary: args[0] left, args[1] right; Call: the arguments.
    std::vector<NodePtr> args;

    const std::string& op() const { return text; }
    const std::string& name() const { return text; }
    const FormulaNode& expr() const { return *args[0]; }
    const FormulaNode& left() const { return *args[0]; }
    const FormulaNode& right() const { return *args[1]; }
};

}  // namespace qz
