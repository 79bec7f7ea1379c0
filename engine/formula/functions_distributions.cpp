// Continuous distributions: normal, log-normal, exponential, Weibull, gamma,
// chi-squared, beta, Student's t and F, with their inverses; ERF, ERFC,
// GAMMALN, STANDARDIZE, FISHER, PHI, GAUSS and the confidence intervals.
#include <cmath>
#include <numbers>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/special_math.h"

namespace qz::fn {

namespace {

using namespace qz::special;

// Shorthand for reading argument i as a number.
double num(const FunctionArgs& a, std::size_t i, const EvalContext& c) { return argNumber(a, i, c); }
// Reads argument i as the cumulative flag; callers decide whether it may be omitted.
bool cumulative(const FunctionArgs& a, std::size_t i, const EvalContext& c) { return toBoolean(argValue(a, i, c)); }

// Turns a failed argument check into a #NUM! error through fail.
void require(bool ok) {
    if (!ok) fail(ErrorCode::Num);
}

// A probability strictly between 0 and 1 (or up to 1 when `closed`).
double probability(const FunctionArgs& a, std::size_t i, const EvalContext& c, bool closed = false) {
    const double p = num(a, i, c);
    // The open interval is the default because the inverses used with it have no finite value at 0
    // or 1; closed allows exactly 1.
    require(p > 0 && (closed ? p <= 1 : p < 1));
    return p;
}

// Dividing x by beta makes beta a scale: GAMMA.DIST(4, 2, 2) evaluates gammaP(2, 2).
double gammaCdf(double x, double alpha, double beta) { return gammaP(alpha, x / beta); }
double gammaPdf(double x, double alpha, double beta) {
    // At x = 0 the log form is undefined, so the density's limit is returned: 1/beta for shape 1,
    // unbounded below 1, and 0 above.
    if (x == 0) return alpha == 1 ? 1 / beta : alpha < 1 ? INFINITY : 0;
    // Density x^(alpha−1)·e^(−x/beta) / (Γ(alpha)·beta^alpha) evaluated in logs so large shapes do
    // not overflow.
    return std::exp((alpha - 1) * std::log(x) - x / beta - std::lgamma(alpha) - alpha * std::log(beta));
}

double tCdf(double t, double df) { return studentTCdf(t, df); }
double tPdf(double t, double df) {
    // Student t density built from log-gamma ratios, which stay finite for very large df.
    return std::exp(std::lgamma((df + 1) / 2) - std::lgamma(df / 2) - (df + 1) / 2 * std::log1p(t * t / df)) /
           std::sqrt(df * std::numbers::pi);
}
double tInverse(double p, double df) {
    // The median of the symmetric t distribution is exactly 0.
    if (p == 0.5) return 0;
    // Searches only the upper half and mirrors the answer: p = 0.025 solves for 0.975 and returns
    // the negated root.
    const double x = inverse([df](double t) { return tCdf(t, df); }, p < 0.5 ? 1 - p : p, 0, 1, true);
    return p < 0.5 ? -x : x;
}

double fCdf(double x, double d1, double d2) { return fisherFCdf(x, d1, d2); }
double fPdf(double x, double d1, double d2) {
    // The F density is zero at and below 0, which also keeps log(d1·x) defined.
    if (x <= 0) return 0;
    // The F density in log form, divided by x at the end.
    return std::exp(0.5 * (d1 * std::log(d1 * x) + d2 * std::log(d2) - (d1 + d2) * std::log(d1 * x + d2)) -
                    lnBeta(d1 / 2, d2 / 2)) /
           x;
}

double degrees(const FunctionArgs& a, std::size_t i, const EvalContext& c) {
    // Degrees of freedom are truncated to whole numbers, must be at least 1, and are capped below
    // 1e10.
    const double df = std::trunc(num(a, i, c));
    require(df >= 1 && df < 1e10);
    return df;
}

}  // namespace

CellValue fnNormDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), mean = num(a, 1, c), sd = num(a, 2, c);
    require(sd > 0);
    const double z = (x - mean) / sd;
    // The standard density is divided by sd so the density is for x, not for z.
    return finiteNumber(cumulative(a, 3, c) ? normalCdf(z) : normalPdf(z) / sd);
}
CellValue fnNormSDist(const FunctionArgs& a, const EvalContext& c) {
    const double z = num(a, 0, c);
    // With no flag the cumulative form is used.
    const bool cum = a.size() < 2 || cumulative(a, 1, c);
    return finiteNumber(cum ? normalCdf(z) : normalPdf(z));
}
CellValue fnNormInv(const FunctionArgs& a, const EvalContext& c) {
    // mean + sd·z maps the standard quantile back to the given scale.
    const double p = probability(a, 0, c), mean = num(a, 1, c), sd = num(a, 2, c);
    require(sd > 0);
    return finiteNumber(mean + sd * normalInverse(p));
}
CellValue fnNormSInv(const FunctionArgs& a, const EvalContext& c) { return finiteNumber(normalInverse(probability(a, 0, c))); }
CellValue fnStandardize(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), mean = num(a, 1, c), sd = num(a, 2, c);
    require(sd > 0);
    return finiteNumber((x - mean) / sd);
}
CellValue fnPhi(const FunctionArgs& a, const EvalContext& c) { return finiteNumber(normalPdf(num(a, 0, c))); }
// The probability between the mean and z standard deviations, so GAUSS(0) = 0.
CellValue fnGauss(const FunctionArgs& a, const EvalContext& c) { return finiteNumber(normalCdf(num(a, 0, c)) - 0.5); }

CellValue fnLogNormDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), mean = num(a, 1, c), sd = num(a, 2, c);
    require(x > 0 && sd > 0);
    // The log of x is standardised, so mean and sd describe ln x rather than x.
    const double z = (std::log(x) - mean) / sd;
    // The cumulative form is the default when the flag is omitted.
    const bool cum = a.size() < 4 || cumulative(a, 3, c);
    // Dividing by x·sd converts the density of ln x into a density of x.
    return finiteNumber(cum ? normalCdf(z) : normalPdf(z) / (x * sd));
}
CellValue fnLogNormInv(const FunctionArgs& a, const EvalContext& c) {
    const double p = probability(a, 0, c), mean = num(a, 1, c), sd = num(a, 2, c);
    require(sd > 0);
    return finiteNumber(std::exp(mean + sd * normalInverse(p)));
}

CellValue fnExponDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), lambda = num(a, 1, c);
    require(x >= 0 && lambda > 0);
    // expm1 keeps precision when lambda·x is tiny, where 1 − e^(−lambda·x) would lose digits.
    return finiteNumber(cumulative(a, 2, c) ? -std::expm1(-lambda * x) : lambda * std::exp(-lambda * x));
}

CellValue fnWeibullDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), alpha = num(a, 1, c), beta = num(a, 2, c);
    require(x >= 0 && alpha > 0 && beta > 0);
    // t = (x/beta)^alpha is shared by both forms; x = beta gives t = 1 and a cumulative value of 1
    // − e^−1 for any alpha.
    const double t = std::pow(x / beta, alpha);
    if (cumulative(a, 3, c)) return finiteNumber(-std::expm1(-t));
    // The density alpha/beta·(x/beta)^(alpha−1)·e^(−t).
    return finiteNumber(alpha / beta * std::pow(x / beta, alpha - 1) * std::exp(-t));
}

CellValue fnGammaDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), alpha = num(a, 1, c), beta = num(a, 2, c);
    require(x >= 0 && alpha > 0 && beta > 0);
    return finiteNumber(cumulative(a, 3, c) ? gammaCdf(x, alpha, beta) : gammaPdf(x, alpha, beta));
}
CellValue fnGammaInv(const FunctionArgs& a, const EvalContext& c) {
    const double p = num(a, 0, c), alpha = num(a, 1, c), beta = num(a, 2, c);
    // p = 1 is excluded because its quantile is infinite; p = 0 is answered directly as 0.
    require(p >= 0 && p < 1 && alpha > 0 && beta > 0);
    if (p == 0) return CellValue::number(0);
    // alpha·beta is the mean of this distribution, so the bound passed to inverse sits just above
    // it.
    return finiteNumber(inverse([&](double x) { return gammaCdf(x, alpha, beta); }, p, 0, alpha * beta + 1, true));
}
CellValue fnGammaLn(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c);
    require(x > 0);
    return finiteNumber(std::lgamma(x));
}
CellValue fnGamma(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c);
    // Rejects zero and the negative integers, where gamma has poles; other negative values pass.
    require(!(x <= 0 && x == std::trunc(x)));
    return finiteNumber(std::tgamma(x));
}

CellValue fnChiSqDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), df = degrees(a, 1, c);
    require(x >= 0);
    // Chi-squared with df degrees is the gamma distribution with shape df/2 and scale 2.
    return finiteNumber(cumulative(a, 2, c) ? gammaCdf(x, df / 2, 2) : gammaPdf(x, df / 2, 2));
}
CellValue fnChiSqDistRt(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), df = degrees(a, 1, c);
    require(x >= 0);
    // Right tail as the complement of the cumulative value.
    return finiteNumber(1 - gammaCdf(x, df / 2, 2));
}
CellValue fnChiSqInv(const FunctionArgs& a, const EvalContext& c) {
    const double p = num(a, 0, c), df = degrees(a, 1, c);
    require(p >= 0 && p < 1);
    // df is the chi-squared mean, so df + 1 is passed to inverse as the upper value.
    return finiteNumber(inverse([df](double x) { return gammaCdf(x, df / 2, 2); }, p, 0, df + 1, true));
}
CellValue fnChiSqInvRt(const FunctionArgs& a, const EvalContext& c) {
    const double p = probability(a, 0, c, true), df = degrees(a, 1, c);
    // The right-tail probability p is turned into the left-tail target 1 − p; p = 1 gives target
    // 0.
    return finiteNumber(inverse([df](double x) { return gammaCdf(x, df / 2, 2); }, 1 - p, 0, df + 1, true));
}

CellValue fnBetaDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), alpha = num(a, 1, c), beta = num(a, 2, c);
    // Places 4 and 5 hold the bounds, defaulting to the unit interval, because place 3 is the
    // cumulative flag.
    const double lo = argNumberOr(a, 4, c, 0), hi = argNumberOr(a, 5, c, 1);
    require(alpha > 0 && beta > 0 && lo < hi && x >= lo && x <= hi);
    // Rescales x onto [0, 1]; lo = 2, hi = 6, x = 3 gives z = 0.25.
    const double z = (x - lo) / (hi - lo);
    if (cumulative(a, 3, c)) return finiteNumber(betaI(z, alpha, beta));
    // The unit-interval beta density, divided by hi − lo so it integrates to 1 over [lo, hi].
    return finiteNumber(std::exp((alpha - 1) * std::log(z) + (beta - 1) * std::log1p(-z) - lnBeta(alpha, beta)) /
                        (hi - lo));
}
// BETADIST(x, alpha, beta, [A], [B]): the cumulative form with the bounds in places 4 and 5.
CellValue fnBetaDistCumulative(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), alpha = num(a, 1, c), beta = num(a, 2, c);
    const double lo = argNumberOr(a, 3, c, 0), hi = argNumberOr(a, 4, c, 1);
    require(alpha > 0 && beta > 0 && lo < hi && x >= lo && x <= hi);
    return finiteNumber(betaI((x - lo) / (hi - lo), alpha, beta));
}
CellValue fnBetaInv(const FunctionArgs& a, const EvalContext& c) {
    const double p = probability(a, 0, c, true), alpha = num(a, 1, c), beta = num(a, 2, c);
    const double lo = argNumberOr(a, 3, c, 0), hi = argNumberOr(a, 4, c, 1);
    require(alpha > 0 && beta > 0 && lo < hi);
    // Solved on the unit interval, then mapped back onto [lo, hi].
    const double z = inverse([&](double x) { return betaI(x, alpha, beta); }, p, 0, 1, false);
    return finiteNumber(lo + z * (hi - lo));
}

CellValue fnTDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), df = degrees(a, 1, c);
    return finiteNumber(cumulative(a, 2, c) ? tCdf(x, df) : tPdf(x, df));
}
CellValue fnTDistRt(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), df = degrees(a, 1, c);
    // Right tail as the complement; unlike the two-tailed forms, negative x is accepted.
    return finiteNumber(1 - tCdf(x, df));
}
CellValue fnTDist2T(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), df = degrees(a, 1, c);
    require(x >= 0);
    // Both tails together: twice the upper tail of a non-negative x.
    return finiteNumber(2 * (1 - tCdf(x, df)));
}
// TDIST(x, df, tails): one or two tails of a non-negative x.
CellValue fnTDistTails(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), df = degrees(a, 1, c), tails = std::trunc(num(a, 2, c));
    require(x >= 0 && (tails == 1 || tails == 2));
    // tails multiplies the single upper tail: 1 gives it as is, 2 doubles it.
    return finiteNumber(tails * (1 - tCdf(x, df)));
}
CellValue fnTInv(const FunctionArgs& a, const EvalContext& c) {
    const double p = probability(a, 0, c), df = degrees(a, 1, c);
    return finiteNumber(tInverse(p, df));
}
CellValue fnTInv2T(const FunctionArgs& a, const EvalContext& c) {
    const double p = probability(a, 0, c, true), df = degrees(a, 1, c);
    // Half of p goes to each tail; the lower-tail root is negative, so fabs returns the positive
    // critical value.
    return finiteNumber(std::fabs(tInverse(p / 2, df)));
}

CellValue fnFDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), d1 = degrees(a, 1, c), d2 = degrees(a, 2, c);
    require(x >= 0);
    return finiteNumber(cumulative(a, 3, c) ? fCdf(x, d1, d2) : fPdf(x, d1, d2));
}
CellValue fnFDistRt(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c), d1 = degrees(a, 1, c), d2 = degrees(a, 2, c);
    require(x >= 0);
    return finiteNumber(1 - fCdf(x, d1, d2));
}
CellValue fnFInv(const FunctionArgs& a, const EvalContext& c) {
    const double p = num(a, 0, c), d1 = degrees(a, 1, c), d2 = degrees(a, 2, c);
    require(p >= 0 && p < 1);
    // Solved by inverse on the cumulative F with 0 and 2 as the starting values.
    return finiteNumber(inverse([&](double x) { return fCdf(x, d1, d2); }, p, 0, 2, true));
}
CellValue fnFInvRt(const FunctionArgs& a, const EvalContext& c) {
    const double p = probability(a, 0, c, true), d1 = degrees(a, 1, c), d2 = degrees(a, 2, c);
    // The right-tail probability is turned into the left-tail target 1 − p.
    return finiteNumber(inverse([&](double x) { return fCdf(x, d1, d2); }, 1 - p, 0, 2, true));
}

CellValue fnConfidenceNorm(const FunctionArgs& a, const EvalContext& c) {
    const double alpha = probability(a, 0, c), sd = num(a, 1, c), n = std::trunc(num(a, 2, c));
    require(sd > 0 && n >= 1);
    // The standard normal quantile at 1 − alpha/2 times the standard error; alpha = 0.05 uses
    // roughly 1.96·sd/√n.
    return finiteNumber(normalInverse(1 - alpha / 2) * sd / std::sqrt(n));
}
CellValue fnConfidenceT(const FunctionArgs& a, const EvalContext& c) {
    const double alpha = probability(a, 0, c), sd = num(a, 1, c), n = std::trunc(num(a, 2, c));
    require(sd > 0 && n >= 1);
    // One observation leaves zero degrees of freedom for the t quantile.
    if (n == 1) fail(ErrorCode::Div0);
    // Uses the t quantile with n − 1 degrees and mirrors it to positive, like the two-tailed
    // inverse.
    return finiteNumber(std::fabs(tInverse(alpha / 2, n - 1)) * sd / std::sqrt(n));
}

CellValue fnErf(const FunctionArgs& a, const EvalContext& c) {
    const double lo = num(a, 0, c);
    // A non-blank second argument gives the integral between the two limits, erf(upper) −
    // erf(lower).
    if (a.size() > 1 && a[1]->kind != FormulaNode::Kind::Blank) return finiteNumber(std::erf(num(a, 1, c)) - std::erf(lo));
    return finiteNumber(std::erf(lo));
}
CellValue fnErfc(const FunctionArgs& a, const EvalContext& c) { return finiteNumber(std::erfc(num(a, 0, c))); }
CellValue fnFisher(const FunctionArgs& a, const EvalContext& c) {
    const double x = num(a, 0, c);
    // atanh is infinite at ±1 and undefined beyond.
    require(x > -1 && x < 1);
    return finiteNumber(std::atanh(x));
}
CellValue fnFisherInv(const FunctionArgs& a, const EvalContext& c) { return finiteNumber(std::tanh(num(a, 0, c))); }

}  // namespace qz::fn
