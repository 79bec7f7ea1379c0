// SUM, SUMIF, ABS, ROUND and COLORFUNCTION.
#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/format/conditional_style.h"
#include "engine/formula/coerce.h"
#include "engine/formula/colors.h"
#include "engine/formula/criteria.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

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
std::size_t exactSheet(const ReferenceNode& n, const EvalContext& ctx) {
    if (!n.sheet || n.sheet->empty()) return ctx.currentSheet;
    auto i = ctx.workbook.sheetIndexByName(*n.sheet);
    if (!i) fail(ErrorCode::Ref);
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
    const Criterion crit = parseCriterion(ctx.eval(*args[1]));
    const FormulaNode& range = *args[0];
    const FormulaNode& sumNode = args.size() > 2 ? *args[2] : range;
    double total = 0;
    auto add = [&](const CellValue& sv) {
        if (sv.isError()) return;  // errors in the summed cells are skipped, not raised
        if (auto n = toNumber(sv)) total += *n;
    };
    if (range.isReference() && sumNode.isReference()) {
        // The sum cells take the criteria range's shape from the sum range's top-left corner.
        const auto& criteriaRef = range.as<ReferenceNode>();
        const auto& sumRef = sumNode.as<ReferenceNode>();
        const RefRect cr = criteriaRef.rect(), sr = sumRef.rect();
        const ReadTarget ct = ctx.target(criteriaRef);
        std::optional<ReadTarget> st;  // resolved when first needed, as reading would
        for (long long r = cr.r1; r <= cr.r2; ++r)
            for (long long c = cr.c1; c <= cr.c2; ++c) {
                if (!matchesCriterion(ctx.read(ct, r, c), crit)) continue;
                if (!st) st = ctx.target(sumRef);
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
    auto x = toNumber(ctx.eval(*args[0]));
    if (!x) fail(ErrorCode::Value);
    return CellValue::number(std::fabs(*x));
}

CellValue fnRound(const FunctionArgs& args, const EvalContext& ctx) {
    auto x = toNumber(ctx.eval(*args[0]));
    if (!x) fail(ErrorCode::Value);
    double d = args.size() > 1 ? toNumber(ctx.eval(*args[1])).value_or(0) : 0;
    double f = std::pow(10.0, d);
    // The x * 2^-52 nudge makes exact negative halves round away from zero like positive ones.
    return CellValue::number(roundHalfUp(*x * f + *x * 0x1p-52) / f);
}

CellValue fnColorFunction(const FunctionArgs& args, const EvalContext& ctx) {
    if (!args[0]->isReference()) fail(ErrorCode::Value);
    const auto& ref = args[0]->as<ReferenceNode>();
    const std::size_t refSheet = exactSheet(ref, ctx);
    const std::optional<std::string> target = displayedFill(ctx, refSheet, ref.firstRow(), ref.firstCol());
    const bool sum = args.size() < 3 || toBoolean(ctx.eval(*args[2]));
    if (!args[1]->isReference()) fail(ErrorCode::Value);
    const auto& range = args[1]->as<ReferenceNode>();
    const std::size_t sheet = exactSheet(range, ctx);
    const RefRect rc = range.rect();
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
