// Where a value or a sample stands: RANK.AVG, PERCENTRANK (inclusive and
// exclusive), and the tests Z.TEST, T.TEST, F.TEST and CHISQ.TEST.
#include <algorithm>
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/special_math.h"

namespace qz::fn {

namespace {

struct Sample {
    double n = 0, mean = 0, var = 0;  // var: the sample variance
};

// Two passes: the mean first, then squared deviations divided by n − 1, so at least two values are
// needed; each caller here checks for them first.
Sample sampleOf(const std::vector<double>& v) {
    Sample s;
    s.n = static_cast<double>(v.size());
    for (double x : v) s.mean += x;
    s.mean /= s.n;
    for (double x : v) s.var += (x - s.mean) * (x - s.mean);
    s.var /= s.n - 1;
    return s;
}

std::vector<double> numbersOf(const FunctionArgs& args, std::size_t i, const EvalContext& ctx) {
    // Collects the numbers of argument i alone.
    return collectNumbers(FunctionArgs{args[i]}, 0, ctx);
}

// x's place among the sorted numbers as a fraction, cut (not rounded) to `digits` places.
CellValue percentRank(const FunctionArgs& args, const EvalContext& ctx, bool exclusive) {
    std::vector<double> v = numbersOf(args, 0, ctx);
    const double x = argNumber(args, 1, ctx);
    const double digits = std::trunc(argNumberOr(args, 2, ctx, 3));
    if (v.empty() || digits < 1) fail(ErrorCode::Num);
    std::sort(v.begin(), v.end());
    // A value outside the data's range has no rank and gives #N/A.
    if (x < v.front() || x > v.back()) fail(ErrorCode::NA);
    const double n = static_cast<double>(v.size());
    const std::size_t i = static_cast<std::size_t>(std::lower_bound(v.begin(), v.end(), x) - v.begin());
    double pos = static_cast<double>(i);  // values below x
    // Between two values the position is interpolated: v = {1, 2, 4}, x = 3 gives i = 2 and pos =
    // 1 + (3−2)/(4−2) = 1.5.
    if (v[i] != x) pos = static_cast<double>(i - 1) + (x - v[i - 1]) / (v[i] - v[i - 1]);
    double rank;
    // The inclusive rank is pos/(n − 1), giving 0.75 in that example; the exclusive one is (pos +
    // 1)/(n + 1) = 0.625.
    if (exclusive) rank = (pos + 1) / (n + 1);
    else rank = n == 1 ? 1 : pos / (n - 1);
    const double scale = std::pow(10.0, digits);
    // Cuts to the given digits; the 1e-9 nudge keeps a product like 749.9999… from falling to 749.
    return CellValue::number(std::floor(rank * scale + 1e-9) / scale);
}

}  // namespace

CellValue fnRankAvg(const FunctionArgs& args, const EvalContext& ctx) {
    const double x = argNumber(args, 0, ctx);
    const std::vector<double> v = numbersOf(args, 1, ctx);
    // A nonzero order counts smaller values as coming before x; zero counts larger ones.
    const bool ascending = argNumberOr(args, 2, ctx, 0) != 0;
    double before = 0, same = 0;
    for (double y : v) {
        if (y == x) ++same;
        else if (ascending ? y < x : y > x) ++before;
    }
    if (same == 0) fail(ErrorCode::NA);
    // Tied values share the mean of their ranks: 2 before and 3 equal take ranks 3 to 5, so 2 +
    // (3+1)/2 = 4.
    return CellValue::number(before + (same + 1) / 2);
}

CellValue fnPercentRankInc(const FunctionArgs& args, const EvalContext& ctx) { return percentRank(args, ctx, false); }
CellValue fnPercentRankExc(const FunctionArgs& args, const EvalContext& ctx) { return percentRank(args, ctx, true); }

CellValue fnZTest(const FunctionArgs& args, const EvalContext& ctx) {
    const std::vector<double> v = numbersOf(args, 0, ctx);
    const double x = argNumber(args, 1, ctx);
    if (v.size() < 2) fail(ErrorCode::Div0);
    const Sample s = sampleOf(v);
    // Uses the given sigma unless it is omitted or blank, then the sample standard deviation.
    const double sigma = args.size() > 2 && args[2]->kind != FormulaNode::Kind::Blank ? argNumber(args, 2, ctx) : std::sqrt(s.var);
    if (sigma <= 0) fail(ErrorCode::Div0);
    // One-tailed: the chance of a sample mean this far above x under the normal distribution.
    return finiteNumber(1 - special::normalCdf((s.mean - x) / (sigma / std::sqrt(s.n))));
}

CellValue fnTTest(const FunctionArgs& args, const EvalContext& ctx) {
    const double tails = std::trunc(argNumber(args, 2, ctx)), type = std::trunc(argNumber(args, 3, ctx));
    if ((tails != 1 && tails != 2) || type < 1 || type > 3) fail(ErrorCode::Num);
    double t, df;
    if (type == 1) {
        // Paired: the differences of pairs where both are numbers.
        Grid a = argGrid(*args[0], ctx), b = argGrid(*args[1], ctx);
        if (a.cells.size() != b.cells.size()) fail(ErrorCode::NA);
        std::vector<double> d;
        for (std::size_t i = 0; i < a.cells.size(); ++i)
            if (a.cells[i].isNumber() && b.cells[i].isNumber()) d.push_back(a.cells[i].asNumber() - b.cells[i].asNumber());
        if (d.size() < 2) fail(ErrorCode::Div0);
        const Sample s = sampleOf(d);
        // Identical differences give zero variance, and t would be unbounded.
        if (s.var == 0) fail(ErrorCode::Div0);
        t = s.mean / std::sqrt(s.var / s.n);
        df = s.n - 1;
    } else {
        const std::vector<double> a = numbersOf(args, 0, ctx), b = numbersOf(args, 1, ctx);
        if (a.size() < 2 || b.size() < 2) fail(ErrorCode::Div0);
        const Sample x = sampleOf(a), y = sampleOf(b);
        if (type == 2) {
            df = x.n + y.n - 2;
            // Pooled variance, weighting each sample's variance by its degrees of freedom.
            const double pooled = ((x.n - 1) * x.var + (y.n - 1) * y.var) / df;
            t = (x.mean - y.mean) / std::sqrt(pooled * (1 / x.n + 1 / y.n));
        } else {
            const double vx = x.var / x.n, vy = y.var / y.n;
            t = (x.mean - y.mean) / std::sqrt(vx + vy);
            // Unequal-variance degrees of freedom from the two squared standard errors; the result
            // is usually not a whole number.
            df = (vx + vy) * (vx + vy) / (vx * vx / (x.n - 1) + vy * vy / (y.n - 1));
        }
    }
    // Catches a non-finite t, such as zero variance in both samples.
    if (!std::isfinite(t)) fail(ErrorCode::Div0);
    // The upper tail beyond |t|, doubled when two tails are asked for.
    return finiteNumber(tails * (1 - special::studentTCdf(std::fabs(t), df)));
}

CellValue fnFTest(const FunctionArgs& args, const EvalContext& ctx) {
    const std::vector<double> a = numbersOf(args, 0, ctx), b = numbersOf(args, 1, ctx);
    if (a.size() < 2 || b.size() < 2) fail(ErrorCode::Div0);
    const Sample x = sampleOf(a), y = sampleOf(b);
    if (x.var == 0 || y.var == 0) fail(ErrorCode::Div0);
    // The cumulative F at the variance ratio with n − 1 degrees for each sample.
    const double p = special::fisherFCdf(x.var / y.var, x.n - 1, y.n - 1);
    // Two-sided: twice the smaller tail, so a ratio below or above 1 is treated alike.
    return finiteNumber(2 * std::min(p, 1 - p));
}

CellValue fnChiSqTest(const FunctionArgs& args, const EvalContext& ctx) {
    Grid actual = argGrid(*args[0], ctx), expected = argGrid(*args[1], ctx);
    if (actual.rows != expected.rows || actual.cols != expected.cols) fail(ErrorCode::NA);
    double chi = 0;
    for (std::size_t i = 0; i < actual.cells.size(); ++i) {
        // Pairs where either cell is not a number add nothing to the statistic.
        if (!actual.cells[i].isNumber() || !expected.cells[i].isNumber()) continue;
        const double e = expected.cells[i].asNumber();
        if (e == 0) fail(ErrorCode::Div0);
        const double d = actual.cells[i].asNumber() - e;
        chi += d * d / e;
    }
    // A table with several rows and columns has (rows−1)(cols−1) degrees; a single row or column
    // uses its cell count minus 1, counting non-number cells too.
    const double df = actual.rows > 1 && actual.cols > 1 ? static_cast<double>((actual.rows - 1) * (actual.cols - 1))
                                                        : static_cast<double>(actual.cells.size() - 1);
    if (df < 1) fail(ErrorCode::NA);
    // The upper chi-squared tail, with the statistic and degrees halved for the gamma form.
    return finiteNumber(1 - special::gammaP(df / 2, chi / 2));
}

}  // namespace qz::fn
