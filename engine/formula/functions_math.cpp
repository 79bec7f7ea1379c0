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

// The criteria range's addresses (row by row) that SUMIF must visit when it
// is cheaper than all of them: where the criteria cell holds something, and,
// when an empty criteria cell matches, where the sum cell does. The sum
// range's sheet is resolved only when some cell asks for it.
std::optional<std::vector<CellAddress>> sparseSumIfAddresses(const EvalContext& ctx, const ReferenceNode& range,
                                                             const ReferenceNode& sumNode, const RefRect& cr,
                                                             const RefRect& sr, bool blanksMatch) {
    auto cells = occupiedAddresses(ctx, ctx.target(range), cr.r1, cr.c1, cr.r2, cr.c2);
    if (!cells || !blanksMatch) return cells;
    auto sums = occupiedAddresses(ctx, ctx.target(sumNode), sr.r1, sr.c1, sr.r1 + (cr.r2 - cr.r1), sr.c1 + (cr.c2 - cr.c1));
    if (!sums) return std::nullopt;
    for (const CellAddress& a : *sums)
        cells->push_back({static_cast<int>(cr.r1 + (a.row - sr.r1)), static_cast<int>(cr.c1 + (a.col - sr.c1))});
    std::sort(cells->begin(), cells->end(),
              [](const CellAddress& a, const CellAddress& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    cells->erase(std::unique(cells->begin(), cells->end()), cells->end());
    return cells;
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
        auto visit = [&](long long r, long long c) {
            if (!matchesCriterion(ctx.read(ct, r, c), crit)) return;
            if (!st) st = ctx.target(sumRef);
            add(ctx.read(*st, sr.r1 + (r - cr.r1), sr.c1 + (c - cr.c1)));
        };
        // A large criteria range is walked over the addresses where either
        // range holds something: elsewhere both read as empty, and an empty
        // sum cell adds nothing.
        if (auto cells = sparseSumIfAddresses(ctx, criteriaRef, sumRef, cr, sr, matchesCriterion(CellValue{}, crit))) {
            for (const CellAddress& a : *cells) visit(a.row, a.col);
        } else {
            for (long long r = cr.r1; r <= cr.r2; ++r)
                for (long long c = cr.c1; c <= cr.c2; ++c) visit(r, c);
        }
    } else {
        // an empty cell adds nothing, matched or not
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
    auto visit = [&](long long r, long long c) {
        if (!colorsClose(displayedFill(ctx, sheet, r, c), target)) return;
        CellValue v = ctx.reader.readCell(sheet, r, c);
        if (v.isBlank()) return;
        ++count;
        if (auto n = toNumber(v)) total += *n;
    };
    // Empty cells count for nothing: a large range is walked over its stored cells.
    if (auto cells = occupiedAddresses(ctx, ReadTarget{sheet}, rc.r1, rc.c1, rc.r2, rc.c2)) {
        for (const CellAddress& a : *cells) visit(a.row, a.col);
    } else {
        for (long long r = rc.r1; r <= rc.r2; ++r)
            for (long long c = rc.c1; c <= rc.c2; ++c) visit(r, c);
    }
    return CellValue::number(sum ? total : static_cast<double>(count));
}

}  // namespace qz::fn
