// COUNT, COUNTA, COUNTIF, AVERAGE (AVG), MAX and MIN.
#include "engine/formula/coerce.h"
#include "engine/formula/criteria.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

// Visits every value of every argument.
template <class Visit>
void eachValue(const FunctionArgs& args, const EvalContext& ctx, Visit&& visit) {
    for (const NodePtr& a : args) forEachValue(*a, ctx, visit);
}

// Error values stop the scan with that error, and values toNumber cannot read are skipped. The
// first number seeds best through !any, so no starting sentinel is needed.
CellValue extreme(const FunctionArgs& args, const EvalContext& ctx, bool largest) {
    bool any = false;
    double best = 0;
    eachValue(args, ctx, [&](const CellValue& v) {
        if (v.isError()) fail(v);
        auto n = toNumber(v);
        if (!n) return;
        // For largest with 3, -1, 5, best goes 3, stays 3, then becomes 5.
        if (!any || (largest ? *n > best : *n < best)) best = *n;
        any = true;
    });
    // With no number among the arguments the result is #VALUE!, not 0.
    if (!any) fail(ErrorCode::Value);
    return CellValue::number(best);
}

}  // namespace

CellValue fnCount(const FunctionArgs& args, const EvalContext& ctx) {
    double count = 0;
    eachValue(args, ctx, [&](const CellValue& v) {
        // Unlike AVERAGE and the extremes, an error value is not raised here; it is counted only
        // if toNumber reads it.
        if (toNumber(v)) ++count;
    });
    return CellValue::number(count);
}

CellValue fnCountA(const FunctionArgs& args, const EvalContext& ctx) {
    double count = 0;
    eachValue(args, ctx, [&](const CellValue& v) {
        if (!v.isBlank()) ++count;
    });
    return CellValue::number(count);
}

CellValue fnCountIf(const FunctionArgs& args, const EvalContext& ctx) {
    const Criterion crit = parseCriterion(ctx.eval(*args[1]));
    double count = 0;
    // Whether an empty value meets the criterion is worked out once. The second callback gets a
    // count n instead of values, so it adds all n at once or none.
    const bool blanksMatch = matchesCriterion(CellValue{}, crit);
    forEachValue(
        *args[0], ctx, [&](const CellValue& v) {
            if (matchesCriterion(v, crit)) ++count;
        },
        [&](long long n) {
            if (blanksMatch) count += static_cast<double>(n);
        });
    return CellValue::number(count);
}

CellValue fnAverage(const FunctionArgs& args, const EvalContext& ctx) {
    double total = 0, count = 0;
    eachValue(args, ctx, [&](const CellValue& v) {
        if (v.isError()) fail(v);
        if (auto n = toNumber(v)) {
            total += *n;
            ++count;
        }
    });
    // When no argument yields a number, the result is #DIV/0!.
    if (count == 0) fail(ErrorCode::Div0);
    return CellValue::number(total / count);
}

CellValue fnMax(const FunctionArgs& args, const EvalContext& ctx) { return extreme(args, ctx, true); }
CellValue fnMin(const FunctionArgs& args, const EvalContext& ctx) { return extreme(args, ctx, false); }

}  // namespace qz::fn
