// Spread around the mean (AVEDEV, DEVSQ) and the aggregates that read text
// and booleans in ranges as numbers (AVERAGEA, MAXA, MINA).
#include <algorithm>
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

// In ranges: numbers, booleans as 1 / 0 and text as 0; blanks are passed
// over. Written values: what arithmetic reads, else #VALUE!.
std::vector<double> collectAll(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // A reference argument is read cell by cell with the range rules. Blank cells push
        // nothing, so they do not count toward the divisor of AVERAGEA.
        if (NodePtr ref = referenceOf(*args[i], args[i], ctx)) {
            forEachValue(*ref, ctx, [&](const CellValue& v) {
                if (v.isError()) fail(v);
                if (v.isNumber()) out.push_back(v.asNumber());
                else if (v.isBoolean()) out.push_back(v.asBoolean() ? 1 : 0);
                else if (v.isText()) out.push_back(0);
            });
        } else {
            // A written value that arithmetic cannot read fails in argNumber, so text typed into
            // the formula does not count as 0.
            out.push_back(argNumber(args, i, ctx));
        }
    }
    return out;
}

double meanOf(const std::vector<double>& v) {
    // With nothing to average the result is #DIV/0!.
    if (v.empty()) fail(ErrorCode::Div0);
    double sum = 0;
    for (double x : v) sum += x;
    return sum / static_cast<double>(v.size());
}

}  // namespace

CellValue fnAveDev(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> v = collectNumbers(args, 0, ctx);
    // This check runs before meanOf, so an empty list gives #NUM! rather than #DIV/0!.
    if (v.empty()) fail(ErrorCode::Num);
    const double mean = meanOf(v);
    double total = 0;
    // For {1, 3} the mean is 2 and both deviations are 1, so AVEDEV is 1.
    for (double x : v) total += std::fabs(x - mean);
    return CellValue::number(total / static_cast<double>(v.size()));
}

CellValue fnDevSq(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> v = collectNumbers(args, 0, ctx);
    if (v.empty()) fail(ErrorCode::Num);
    const double mean = meanOf(v);
    double total = 0;
    // The sum is not divided: {1, 2, 3} gives 1 + 0 + 1 = 2.
    for (double x : v) total += (x - mean) * (x - mean);
    return CellValue::number(total);
}

CellValue fnAverageA(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::number(meanOf(collectAll(args, ctx))); }

CellValue fnMaxA(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> v = collectAll(args, ctx);
    // With no values the result is 0, not an error.
    return CellValue::number(v.empty() ? 0 : *std::max_element(v.begin(), v.end()));
}

CellValue fnMinA(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> v = collectAll(args, ctx);
    return CellValue::number(v.empty() ? 0 : *std::min_element(v.begin(), v.end()));
}

}  // namespace qz::fn
