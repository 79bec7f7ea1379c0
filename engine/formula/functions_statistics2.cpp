// MEDIAN, MODE, LARGE, SMALL, the standard deviations and variances, RANK,
// PERCENTILE and QUARTILE (inclusive and exclusive), CORREL, COVARIANCE and FORECAST.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

// Works in two passes: first the mean, then the sum of squared deviations, divided by n - 1 for a
// sample or n for a population. For {2, 4, 6} the mean is 4 and ss is 8, so the sample variance is
// 4 and the population variance is 8/3.
double variance(const std::vector<double>& v, bool sample) {
    const double n = static_cast<double>(v.size());
    // A sample needs at least two numbers and a population at least one, else #DIV/0!.
    if (n < (sample ? 2 : 1)) fail(ErrorCode::Div0);
    double mean = 0;
    for (double x : v) mean += x;
    mean /= n;
    double ss = 0;
    for (double x : v) ss += (x - mean) * (x - mean);
    return ss / (sample ? n - 1 : n);
}

// The k-th value (1-based) of the numbers of argument 0, counted from the top or the bottom.
CellValue kth(const FunctionArgs& args, const EvalContext& ctx, bool largest) {
    std::vector<double> nums = collectNumbers(FunctionArgs{args[0]}, 0, ctx);
    // k is rounded up, so 2.1 acts as 3.
    double k = std::ceil(argNumber(args, 1, ctx));
    // An empty list, or a k outside 1 to the count of numbers, gives #NUM!.
    if (nums.empty() || k < 1 || k > static_cast<double>(nums.size())) fail(ErrorCode::Num);
    std::sort(nums.begin(), nums.end());
    std::size_t i = static_cast<std::size_t>(k) - 1;
    // For {1, 3, 5, 7} and k = 2, i is 1: largest reads nums[2] = 5 and smallest reads nums[1] =
    // 3.
    return CellValue::number(largest ? nums[nums.size() - 1 - i] : nums[i]);
}

// Paired numbers of two same-sized ranges, pairs with a non-number left out.
void pairs(const FunctionArgs& args, std::size_t a, std::size_t b, const EvalContext& ctx, std::vector<double>& xs,
           std::vector<double>& ys) {
    // The ranges only need the same number of cells, not the same shape; a mismatch gives #N/A.
    Grid x = argGrid(*args[a], ctx), y = argGrid(*args[b], ctx);
    if (x.cells.size() != y.cells.size()) fail(ErrorCode::NA);
    for (std::size_t i = 0; i < x.cells.size(); ++i) {
        // An error in either range stops the whole call, even when the cell paired with it is not
        // a number.
        if (x.cells[i].isError()) fail(x.cells[i]);
        if (y.cells[i].isError()) fail(y.cells[i]);
        if (x.cells[i].isNumber() && y.cells[i].isNumber()) {
            xs.push_back(x.cells[i].asNumber());
            ys.push_back(y.cells[i].asNumber());
        }
    }
}

// Means and centred sums of squares and products of paired numbers.
struct Moments {
    double mx = 0, my = 0, sxx = 0, syy = 0, sxy = 0;
};

// The sums are centred on the means, so sxx / n is the population variance of xs. Every caller
// checks the pair count before calling.
Moments momentsOf(const std::vector<double>& xs, const std::vector<double>& ys) {
    Moments m;
    const double n = static_cast<double>(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i) m.mx += xs[i], m.my += ys[i];
    m.mx /= n, m.my /= n;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        m.sxy += (xs[i] - m.mx) * (ys[i] - m.my);
        m.sxx += (xs[i] - m.mx) * (xs[i] - m.mx);
        m.syy += (ys[i] - m.my) * (ys[i] - m.my);
    }
    return m;
}

// Sorted numbers read at a 0-based fractional position, between neighbours.
double interpolate(const std::vector<double>& sorted, double pos) {
    // For {10, 20, 30} at pos 1.5, lo is 1 and frac is 0.5, giving 25. A position on or past the
    // last index returns the last value.
    std::size_t lo = static_cast<std::size_t>(std::floor(pos));
    double frac = pos - static_cast<double>(lo);
    if (lo + 1 >= sorted.size()) return sorted.back();
    return sorted[lo] + frac * (sorted[lo + 1] - sorted[lo]);
}

}  // namespace

double percentileInclusive(std::vector<double> v, double p) {
    if (v.empty() || p < 0 || p > 1) fail(ErrorCode::Num);
    std::sort(v.begin(), v.end());
    // For {10, 20, 30, 40} and p = 0.5, the position is 1.5, so the result is 25.
    return interpolate(v, p * static_cast<double>(v.size() - 1));
}

double percentileExclusive(std::vector<double> v, double p) {
    // Rank p × (n + 1) must fall on or between the first and the last value.
    const double rank = p * static_cast<double>(v.size() + 1);
    // With three values, p = 0.25 gives rank 1, which reads the first value; p = 0.2 gives rank
    // 0.8, which gives #NUM!.
    if (v.empty() || p <= 0 || p >= 1 || rank < 1 || rank > static_cast<double>(v.size())) fail(ErrorCode::Num);
    std::sort(v.begin(), v.end());
    return interpolate(v, rank - 1);
}

double modeOf(const std::vector<double>& v) {
    std::unordered_map<double, std::size_t> counts;
    for (double x : v) ++counts[x];
    double best = 0;
    std::size_t bestCount = 1;
    // The second pass walks the input in order, and only a strictly larger count replaces best. On
    // a tie the value seen first wins: {1, 3, 3, 2, 2} gives 3.
    for (double x : v) {
        std::size_t n = counts[x];
        if (n > bestCount) bestCount = n, best = x;
    }
    // If no value occurs twice, the result is #N/A.
    if (bestCount < 2) fail(ErrorCode::NA);
    return best;
}

CellValue fnMedian(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> v = collectNumbers(args, 0, ctx);
    // This check comes first, so an empty list gives #NUM! from here.
    if (v.empty()) fail(ErrorCode::Num);
    return CellValue::number(percentileInclusive(std::move(v), 0.5));
}

CellValue fnMode(const FunctionArgs& args, const EvalContext& ctx) {
    return CellValue::number(modeOf(collectNumbers(args, 0, ctx)));
}

CellValue fnLarge(const FunctionArgs& args, const EvalContext& ctx) { return kth(args, ctx, true); }
CellValue fnSmall(const FunctionArgs& args, const EvalContext& ctx) { return kth(args, ctx, false); }

CellValue fnStdevS(const FunctionArgs& a, const EvalContext& c) {
    return CellValue::number(std::sqrt(variance(collectNumbers(a, 0, c), true)));
}
CellValue fnStdevP(const FunctionArgs& a, const EvalContext& c) {
    return CellValue::number(std::sqrt(variance(collectNumbers(a, 0, c), false)));
}
CellValue fnVarS(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(variance(collectNumbers(a, 0, c), true)); }
CellValue fnVarP(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(variance(collectNumbers(a, 0, c), false)); }

CellValue fnRank(const FunctionArgs& args, const EvalContext& ctx) {
    double x = argNumber(args, 0, ctx);
    std::vector<double> v = collectNumbers(FunctionArgs{args[1]}, 0, ctx);
    // The order argument defaults to 0 (descending); any nonzero value means ascending.
    bool ascending = argNumberOr(args, 2, ctx, 0) != 0;
    if (std::find(v.begin(), v.end(), x) == v.end()) fail(ErrorCode::NA);
    double rank = 1;
    // The rank is 1 plus the count of strictly greater (or, ascending, smaller) values, so ties
    // share a rank: x = 3 in {5, 3, 3, 1} ranks 2 descending.
    for (double y : v) rank += ascending ? (y < x) : (y > x);
    return CellValue::number(rank);
}

CellValue fnPercentile(const FunctionArgs& args, const EvalContext& ctx) {
    return CellValue::number(percentileInclusive(collectNumbers(FunctionArgs{args[0]}, 0, ctx), argNumber(args, 1, ctx)));
}

CellValue fnPercentileExc(const FunctionArgs& args, const EvalContext& ctx) {
    return CellValue::number(percentileExclusive(collectNumbers(FunctionArgs{args[0]}, 0, ctx), argNumber(args, 1, ctx)));
}

CellValue fnQuartile(const FunctionArgs& args, const EvalContext& ctx) {
    // q is truncated, so 2.9 acts as 2 and reads the 0.5 percentile.
    double q = std::trunc(argNumber(args, 1, ctx));
    if (q < 0 || q > 4) fail(ErrorCode::Num);
    return CellValue::number(percentileInclusive(collectNumbers(FunctionArgs{args[0]}, 0, ctx), q / 4));
}

CellValue fnQuartileExc(const FunctionArgs& args, const EvalContext& ctx) {
    double q = std::trunc(argNumber(args, 1, ctx));
    // Quartiles 0 and 4 are refused here, since the exclusive percentile rejects p of 0 and 1.
    if (q < 1 || q > 3) fail(ErrorCode::Num);
    return CellValue::number(percentileExclusive(collectNumbers(FunctionArgs{args[0]}, 0, ctx), q / 4));
}

CellValue fnCorrel(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> xs, ys;
    pairs(args, 0, 1, ctx, xs, ys);
    if (xs.size() < 2) fail(ErrorCode::Div0);
    const Moments m = momentsOf(xs, ys);
    // A constant series on either side has no spread, so the result is #DIV/0!.
    if (m.sxx == 0 || m.syy == 0) fail(ErrorCode::Div0);
    return CellValue::number(m.sxy / std::sqrt(m.sxx * m.syy));
}

CellValue fnCovarianceP(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> xs, ys;
    pairs(args, 0, 1, ctx, xs, ys);
    if (xs.empty()) fail(ErrorCode::Div0);
    return CellValue::number(momentsOf(xs, ys).sxy / static_cast<double>(xs.size()));
}

CellValue fnCovarianceS(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> xs, ys;
    pairs(args, 0, 1, ctx, xs, ys);
    if (xs.size() < 2) fail(ErrorCode::Div0);
    return CellValue::number(momentsOf(xs, ys).sxy / static_cast<double>(xs.size() - 1));
}

CellValue fnForecast(const FunctionArgs& args, const EvalContext& ctx) {
    double x = argNumber(args, 0, ctx);
    std::vector<double> ys, xs;
    // Argument 1 holds the known y values and argument 2 the known x values, so ys is passed in
    // the xs slot of pairs.
    pairs(args, 1, 2, ctx, ys, xs);
    if (xs.empty()) fail(ErrorCode::Div0);
    const Moments m = momentsOf(xs, ys);
    if (m.sxx == 0) fail(ErrorCode::Div0);
    // Follows the least-squares line through the two means with slope sxy / sxx. For x {1, 2, 3},
    // y {2, 4, 6} and x = 4, the slope is 2 and the result is 4 + 2 × 2 = 8.
    return CellValue::number(m.my + m.sxy / m.sxx * (x - m.mx));
}

}  // namespace qz::fn
