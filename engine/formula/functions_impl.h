// Internal to the function library: the implementations by family and the
// argument helpers they share.
#pragma once

#include <stdexcept>
#include <string_view>

#include "engine/formula/functions.h"

namespace qz::fn {

// Reading an argument that was not written is a failure that is not a
// FormulaError: IFERROR does not catch it and the cell gets #VALUE!.
struct MissingArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Argument i (0-based) of function `name`; fails when it was not written.
const FormulaNode& arg(const FunctionArgs& args, std::size_t i, std::string_view name);
// Argument i evaluated (fails like arg when missing).
CellValue evalArg(const FunctionArgs& args, std::size_t i, std::string_view name, const EvalContext& ctx);
inline bool isRefOrRange(const FormulaNode& n) {
    return n.kind == FormulaNode::Kind::Ref || n.kind == FormulaNode::Kind::Range;
}

// logical
CellValue fnIf(const FunctionArgs&, const EvalContext&);
CellValue fnIfError(const FunctionArgs&, const EvalContext&);
CellValue fnAnd(const FunctionArgs&, const EvalContext&);
CellValue fnOr(const FunctionArgs&, const EvalContext&);
CellValue fnNot(const FunctionArgs&, const EvalContext&);

// math
CellValue fnSum(const FunctionArgs&, const EvalContext&);
CellValue fnSumIf(const FunctionArgs&, const EvalContext&);
CellValue fnAbs(const FunctionArgs&, const EvalContext&);
CellValue fnRound(const FunctionArgs&, const EvalContext&);
CellValue fnColorFunction(const FunctionArgs&, const EvalContext&);

// statistical
CellValue fnCount(const FunctionArgs&, const EvalContext&);
CellValue fnCountA(const FunctionArgs&, const EvalContext&);
CellValue fnCountIf(const FunctionArgs&, const EvalContext&);
CellValue fnAverage(const FunctionArgs&, const EvalContext&);
CellValue fnMax(const FunctionArgs&, const EvalContext&);
CellValue fnMin(const FunctionArgs&, const EvalContext&);

// text
CellValue fnLeft(const FunctionArgs&, const EvalContext&);
CellValue fnRight(const FunctionArgs&, const EvalContext&);
CellValue fnLen(const FunctionArgs&, const EvalContext&);
CellValue fnFind(const FunctionArgs&, const EvalContext&);
CellValue fnSearch(const FunctionArgs&, const EvalContext&);
CellValue fnT(const FunctionArgs&, const EvalContext&);

// information
CellValue fnCell(const FunctionArgs&, const EvalContext&);
CellValue fnN(const FunctionArgs&, const EvalContext&);

}  // namespace qz::fn
