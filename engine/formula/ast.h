// Parsed formula trees. Nodes are immutable once built and shared between
// every cell (and every workbook copy) that holds the same formula.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct FormulaNode;
using NodePtr = std::shared_ptr<const FormulaNode>;

struct FormulaNode {
    enum class Kind : unsigned char { Number, String, Boolean, Error, Ref, Range, Unary, Percent, Binary, Call, Blank };
    Kind kind = Kind::Blank;

    double number = 0;        // Number
    std::string text;         // String: the value; Error: the code; Unary/Binary: the operator; Call: upper-case name
    bool boolean = false;     // Boolean

    // Ref and Range
    std::optional<std::string> sheet;   // absent: the sheet holding the formula
    std::optional<ExternalRef> external;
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
