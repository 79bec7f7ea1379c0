// Hyperbolic functions and sums over paired arrays (SUMX2MY2, SUMX2PY2, SUMXMY2).
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

// Σ f(x, y) over the pairs of two same-sized arrays where both are numbers.
template <class F>
CellValue pairSum(const FunctionArgs& args, const EvalContext& ctx, F f) {
    // The grids are compared only by cell count, so a 2x3 and a 3x2 array still pair up index by
    // index.
    Grid x = arrayValue(*args[0], ctx), y = arrayValue(*args[1], ctx);
    if (x.cells.size() != y.cells.size()) fail(ErrorCode::NA);
    double total = 0;
    for (std::size_t i = 0; i < x.cells.size(); ++i) {
        // An error in either array raises even when its partner is not a number; pairs where
        // either side is not a number are skipped.
        if (x.cells[i].isError()) fail(x.cells[i]);
        if (y.cells[i].isError()) fail(y.cells[i]);
        if (x.cells[i].isNumber() && y.cells[i].isNumber()) total += f(x.cells[i].asNumber(), y.cells[i].asNumber());
    }
    return finiteNumber(total);
}

}  // namespace

CellValue fnSinh(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::sinh(x); }); }
CellValue fnCosh(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::cosh(x); }); }
CellValue fnTanh(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::tanh(x); }); }
CellValue fnAsinh(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::asinh(x); }); }
CellValue fnAcosh(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::acosh(x); }); }
CellValue fnAtanh(const FunctionArgs& a, const EvalContext& c) {
    // Outside the open interval (-1, 1) the lambda returns NaN itself instead of calling
    // std::atanh.
    return unaryNumber(a, c, [](double x) { return std::fabs(x) >= 1 ? NAN : std::atanh(x); });
}

CellValue fnSumX2MY2(const FunctionArgs& a, const EvalContext& c) {
    // Example: x = {3, 1} and y = {2, 1} give (9 - 4) + (1 - 1) = 5.
    return pairSum(a, c, [](double x, double y) { return x * x - y * y; });
}
CellValue fnSumX2PY2(const FunctionArgs& a, const EvalContext& c) {
    return pairSum(a, c, [](double x, double y) { return x * x + y * y; });
}
CellValue fnSumXMY2(const FunctionArgs& a, const EvalContext& c) {
    // With the same arrays: (3 - 2)^2 + (1 - 1)^2 = 1.
    return pairSum(a, c, [](double x, double y) { return (x - y) * (x - y); });
}

}  // namespace qz::fn
