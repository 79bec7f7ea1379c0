// SUM, SUMIF, ABS, ROUND and COLORFUNCTION.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/colors.h"
#include "engine/formula/criteria.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

struct Rect {
    long long r1, c1, r2, c2;
};

// The normalised rectangle of a ref or range node.
Rect rectOf(const FormulaNode& n) {
    if (n.kind == FormulaNode::Kind::Ref) return {n.row, n.col, n.row, n.col};
    return {std::min(n.r1, n.r2), std::min(n.c1, n.c2), std::max(n.r1, n.r2), std::max(n.c1, n.c2)};
}

// Nearest integer, a tie going to the larger one.
double roundHalfUp(double y) {
    double r = std::floor(y);
    return y - r >= 0.5 ? r + 1 : r;
}

int clampToInt(long long v) { return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX)); }

// The displayed fill of an address (the cell's style with conditional formats laid over it).
std::optional<std::string> displayedFill(const EvalContext& ctx, std::size_t sheet, long long row, long long col) {
    return effectiveStyleOf(ctx.workbook, ctx.workbook.sheet(sheet), clampToInt(row), clampToInt(col)).fill;
}

// COLORFUNCTION looks its sheets up by exact name.
std::size_t exactSheet(const FormulaNode& n, const EvalContext& ctx) {
    if (!n.sheet || n.sheet->empty()) return ctx.currentSheet;
    auto i = ctx.workbook.sheetIndexByName(*n.sheet);
    if (!i) fail("#REF!");
    return *i;
}

}  // namespace

CellValue fnSum(const FunctionArgs& args, const EvalContext& ctx) {
    double total = 0;
    for (const NodePtr& a : args)
        forEachValue(*a, ctx, [&](const CellValue& v) {
            if (v.isError()) fail(v);
            if (auto n = toNumber(v)) total += *n;
        });
    return CellValue::number(total);
}

CellValue fnSumIf(const FunctionArgs& args, const EvalContext& ctx) {
    if (args.size() < 2) fail("#VALUE!");
    const Criterion crit = parseCriterion(ctx.eval(*args[1]));
    const FormulaNode& range = *args[0];
    const FormulaNode& sumNode = args.size() > 2 ? *args[2] : range;
    double total = 0;
    auto add = [&](const CellValue& sv) {
        if (sv.isError()) return;  // errors in the summed cells are skipped, not raised
        if (auto n = toNumber(sv)) total += *n;
    };
    if (isRefOrRange(range) && isRefOrRange(sumNode)) {
        // The sum cells take the criteria range's shape from the sum range's top-left corner.
        const Rect cr = rectOf(range), sr = rectOf(sumNode);
        const ReadTarget ct = ctx.target(range);
        std::optional<ReadTarget> st;  // resolved when first needed, as reading would
        for (long long r = cr.r1; r <= cr.r2; ++r)
            for (long long c = cr.c1; c <= cr.c2; ++c) {
                if (!matchesCriterion(ctx.read(ct, r, c), crit)) continue;
                if (!st) st = ctx.target(sumNode);
                add(ctx.read(*st, sr.r1 + (r - cr.r1), sr.c1 + (c - cr.c1)));
            }
    } else {
        forEachValue(range, ctx, [&](const CellValue& v) {
            if (matchesCriterion(v, crit)) add(v);
        });
    }
    return CellValue::number(total);
}

CellValue fnAbs(const FunctionArgs& args, const EvalContext& ctx) {
    auto x = toNumber(evalArg(args, 0, "ABS", ctx));
    if (!x) fail("#VALUE!");
    return CellValue::number(std::fabs(*x));
}

CellValue fnRound(const FunctionArgs& args, const EvalContext& ctx) {
    auto x = toNumber(evalArg(args, 0, "ROUND", ctx));
    if (!x) fail("#VALUE!");
    double d = args.size() > 1 ? toNumber(ctx.eval(*args[1])).value_or(0) : 0;
    double f = std::pow(10.0, d);
    // The x * 2^-52 nudge makes exact negative halves round away from zero like positive ones.
    return CellValue::number(roundHalfUp(*x * f + *x * 0x1p-52) / f);
}

CellValue fnColorFunction(const FunctionArgs& args, const EvalContext& ctx) {
    if (args.size() < 2) fail("#VALUE!");
    const FormulaNode& ref = *args[0];
    if (!isRefOrRange(ref)) fail("#VALUE!");
    const std::size_t refSheet = exactSheet(ref, ctx);
    const bool isRef = ref.kind == FormulaNode::Kind::Ref;
    const std::optional<std::string> target =
        displayedFill(ctx, refSheet, isRef ? ref.row : ref.r1, isRef ? ref.col : ref.c1);
    const bool sum = args.size() < 3 || toBoolean(ctx.eval(*args[2]));
    const FormulaNode& range = *args[1];
    if (!isRefOrRange(range)) fail("#VALUE!");
    const std::size_t sheet = exactSheet(range, ctx);
    const Rect rc = rectOf(range);
    double total = 0;
    long long count = 0;
    for (long long r = rc.r1; r <= rc.r2; ++r)
        for (long long c = rc.c1; c <= rc.c2; ++c) {
            if (!colorsClose(displayedFill(ctx, sheet, r, c), target)) continue;
            CellValue v = ctx.reader.readCell(sheet, r, c);
            if (v.isBlank()) continue;
            ++count;
            if (auto n = toNumber(v)) total += *n;
        }
    return CellValue::number(sum ? total : static_cast<double>(count));
}

}  // namespace qz::fn
