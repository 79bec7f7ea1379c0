// Parsed formula trees: one record per node kind, with operators as enums and
// calls bound to their function. Nodes are immutable once built and shared
// between every cell (and every workbook copy) that holds the same formula.
#pragma once

#include <algorithm>
#include <memory>
#include <ostream>
#include <optional>
#include <string>
#include <string_view>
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

struct FunctionInfo;  // a row of the function table (functions.h)

enum class UnaryOp : unsigned char { Plus, Minus };
enum class BinaryOp : unsigned char {
    Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual,  // comparisons
    Concat, Add, Subtract, Multiply, Divide, Power,
};
// The operator as written ("+", "<>", "&", ...).
std::string_view operatorText(UnaryOp op);
std::string_view operatorText(BinaryOp op);

// The common part of every node: its kind, which names the record it is
// (read it through as<T>()), and its operands.
struct FormulaNode {
    enum class Kind : unsigned char {
        Number, String, Boolean, Error, Ref, Range, Unary, Percent, Binary, Call, Blank,
        Missing,  // a required function argument that was not written
        Name,     // a defined name, resolved when evaluated
        Array,    // an array constant
        Table,    // a structured reference to a table, resolved when evaluated
    };
    Kind kind;
    // Unary / Percent: the operand; Binary: left and right; Call: the
    // arguments as written, then one Missing node for each required one that
    // was not. Other kinds have none.
    std::vector<NodePtr> args;

    template <class T>
    const T& as() const {
        return static_cast<const T&>(*this);
    }
    bool isReference() const { return kind == Kind::Ref || kind == Kind::Range; }
    // Names and structured references: they stand for a tree found where the formula is evaluated.
    bool isIndirect() const { return kind == Kind::Name || kind == Kind::Table; }

protected:
    explicit FormulaNode(Kind k) : kind(k) {}
};

struct NumberNode : FormulaNode {
    NumberNode() : FormulaNode(Kind::Number) {}
    double value = 0;
};
struct StringNode : FormulaNode {
    StringNode() : FormulaNode(Kind::String) {}
    TextPtr value;  // a result that is the literal shares it
};
struct BooleanNode : FormulaNode {
    BooleanNode() : FormulaNode(Kind::Boolean) {}
    bool value = false;
};
struct ErrorNode : FormulaNode {
    ErrorNode() : FormulaNode(Kind::Error) {}
    ErrorCode code = ErrorCode::Value;
};
struct BlankNode : FormulaNode {
    BlankNode() : FormulaNode(Kind::Blank) {}
};

// Normalised corners of a reference.
struct RefRect {
    long long r1, c1, r2, c2;
};

// What Ref and Range share: where they read.
struct ReferenceNode : FormulaNode {
    SharedOpt<std::string> sheet;  // absent: the sheet holding the formula
    // Sheet1:Sheet3!A1: the last sheet of the span starting at `sheet`;
    // aggregates read the rectangle on every sheet from the one to the other.
    SharedOpt<std::string> lastSheet;
    SharedOpt<ExternalRef> external;
    RefRect rect() const;        // normalised
    long long firstRow() const;  // the first corner as written
    long long firstCol() const;

protected:
    using FormulaNode::FormulaNode;
};
struct RefNode : ReferenceNode {
    RefNode() : ReferenceNode(Kind::Ref) {}
    long long row = 0, col = 0;
    bool absRow = false, absCol = false;
};
struct RangeNode : ReferenceNode {
    RangeNode() : ReferenceNode(Kind::Range) {}
    long long r1 = 0, c1 = 0, r2 = 0, c2 = 0;  // corners as written
};

inline RefRect ReferenceNode::rect() const {
    if (kind == Kind::Ref) {
        const auto& r = static_cast<const RefNode&>(*this);
        return {r.row, r.col, r.row, r.col};
    }
    const auto& g = static_cast<const RangeNode&>(*this);
    return {std::min(g.r1, g.r2), std::min(g.c1, g.c2), std::max(g.r1, g.r2), std::max(g.c1, g.c2)};
}
inline long long ReferenceNode::firstRow() const {
    return kind == Kind::Ref ? static_cast<const RefNode&>(*this).row : static_cast<const RangeNode&>(*this).r1;
}
inline long long ReferenceNode::firstCol() const {
    return kind == Kind::Ref ? static_cast<const RefNode&>(*this).col : static_cast<const RangeNode&>(*this).c1;
}

struct UnaryNode : FormulaNode {
    UnaryNode() : FormulaNode(Kind::Unary) {}
    UnaryOp op = UnaryOp::Plus;
    const FormulaNode& operand() const { return *args[0]; }
};
struct PercentNode : FormulaNode {
    PercentNode() : FormulaNode(Kind::Percent) {}
    const FormulaNode& operand() const { return *args[0]; }
};
struct BinaryNode : FormulaNode {
    BinaryNode() : FormulaNode(Kind::Binary) {}
    BinaryOp op = BinaryOp::Add;
    const FormulaNode& left() const { return *args[0]; }
    const FormulaNode& right() const { return *args[1]; }
};

// A function call, bound to its table row when built.
struct CallNode : FormulaNode {
    CallNode() : FormulaNode(Kind::Call) {}
    std::string name;                       // upper case, as called
    const FunctionInfo* function = nullptr;  // null: no such function (#NAME? when evaluated)
    std::size_t written = 0;                // arguments written; args may hold Missing nodes after them
    bool tooFewArguments = false;           // fewer than the row's minimum, failing with #VALUE! when called
};

// Evaluating it fails with a failure that is not a FormulaError (IFERROR does
// not catch it; the cell gets #VALUE! with this message).
struct MissingNode : FormulaNode {
    MissingNode() : FormulaNode(Kind::Missing) {}
    std::string message;  // "LEN needs argument 1"
};

// A name that is no cell and no function: one the workbook defines, read
// through its definition where the formula is evaluated (#NAME? when the
// workbook defines none by that name).
struct NameNode : FormulaNode {
    NameNode() : FormulaNode(Kind::Name) {}
    std::string name;              // as written
    SharedOpt<std::string> sheet;  // "Sheet1!Rate": the name local to that sheet
};

// An array constant ({1,2;3,4}): numbers, texts, booleans and errors in rows.
// Where one value is wanted it gives its first.
struct ArrayNode : FormulaNode {
    ArrayNode() : FormulaNode(Kind::Array) {}
    long long rows = 0, cols = 0;
    std::vector<CellValue> values;  // row by row
};

// Table1[Fee], Table1[[#Headers],[A]:[B]], [@Fee]: rows of a table by
// area, columns by name; read as the cells they cover.
struct TableRefNode : FormulaNode {
    TableRefNode() : FormulaNode(Kind::Table) {}
    enum Area : unsigned char { Headers = 1, Data = 2, Totals = 4, ThisRow = 8 };
    std::string table;          // empty: the table holding the formula
    unsigned char areas = 0;    // none written: the data rows
    std::string firstColumn, lastColumn;  // empty: every column
};

// Builders, used by the parser and by code that makes trees by hand.
std::shared_ptr<NumberNode> makeNumber(double value);
std::shared_ptr<BooleanNode> makeBoolean(bool value);
std::shared_ptr<UnaryNode> makeUnary(UnaryOp op, NodePtr operand);
std::shared_ptr<BinaryNode> makeBinary(BinaryOp op, NodePtr left, NodePtr right);
// Binds the upper-cased name to the function table and checks the argument
// count against its row once, here.
std::shared_ptr<CallNode> makeCall(std::string_view name, std::vector<NodePtr> args);

}  // namespace qz
