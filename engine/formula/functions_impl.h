// Internal to the function library: the implementations by family.
#pragma once

#include "engine/formula/functions.h"

namespace qz::fn {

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
