// Counting distributions: binomial (and its inverse), negative binomial,
// Poisson and hypergeometric.
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/special_math.h"

namespace qz::fn {

namespace {

// Turns a failed argument check into a #NUM! error through fail, so each function can state all
// its preconditions in one expression.
void require(bool ok) {
    if (!ok) fail(ErrorCode::Num);
}

// Log of the binomial coefficient from log-gamma, which stays finite for large n; lnChoose(4, 2) =
// ln 24 − ln 2 − ln 2 = ln 6.
double lnChoose(double n, double k) { return std::lgamma(n + 1) - std::lgamma(k + 1) - std::lgamma(n - k + 1); }

// n choose k, as an exact running product while it stays moderate.
double choose(double n, double k) {
    // Using the smaller of k and n−k shortens the loop; when k exceeds n, n−k is negative and the
    // result is 0.
    k = std::min(k, n - k);
    if (k < 0) return 0;
    if (n > 1000) return std::exp(lnChoose(n, k));
    double c = 1;
    // After step i, c holds C(n−k+i, i), a whole number; choose(5, 2) gives 4/1 = 4, then 4·5/2 =
    // 10.
    for (double i = 1; i <= k; ++i) c = c * (n - k + i) / i;
    return c;
}

double binomialPmf(double k, double n, double p) {
    // Point masses at p = 0 and p = 1 are answered directly so the power and log forms never see
    // them.
    if (p == 0) return k == 0 ? 1 : 0;
    if (p == 1) return k == n ? 1 : 0;
    // Above 1000 trials the coefficient and both powers are combined in logs, since the separate
    // factors could overflow or underflow.
    if (n > 1000) return std::exp(lnChoose(n, k) + k * std::log(p) + (n - k) * std::log1p(-p));
    return choose(n, k) * std::pow(p, k) * std::pow(1 - p, n - k);
}

double binomialCdf(double k, double n, double p) {
    double total = 0;
    for (double i = 0; i <= k; ++i) total += binomialPmf(i, n, p);
    // Clamped because the summed terms can round slightly above 1.
    return std::min(total, 1.0);
}

bool cumulative(const FunctionArgs& a, std::size_t i, const EvalContext& c) { return toBoolean(argValue(a, i, c)); }

}  // namespace

CellValue fnBinomDist(const FunctionArgs& a, const EvalContext& c) {
    const double k = std::trunc(argNumber(a, 0, c)), n = std::trunc(argNumber(a, 1, c)), p = argNumber(a, 2, c);
    // The cap on n bounds the term-by-term loops of the cumulative and inverse forms.
    require(k >= 0 && k <= n && p >= 0 && p <= 1 && n < 1e7);
    return finiteNumber(cumulative(a, 3, c) ? binomialCdf(k, n, p) : binomialPmf(k, n, p));
}

CellValue fnBinomInv(const FunctionArgs& a, const EvalContext& c) {
    const double n = std::trunc(argNumber(a, 0, c)), p = argNumber(a, 1, c), alpha = argNumber(a, 2, c);
    require(n >= 0 && n < 1e7 && p >= 0 && p <= 1 && alpha > 0 && alpha < 1);
    double total = 0;
    for (double k = 0; k <= n; ++k) {
        total += binomialPmf(k, n, p);
        // Returns the first k whose running total reaches alpha, with a tiny relative slack for
        // rounding; n = 2, p = 0.5, alpha = 0.5 gives totals 0.25 then 0.75, so 1.
        if (total >= alpha * (1 - 1e-15)) return CellValue::number(k);
    }
    return CellValue::number(n);
}

CellValue fnNegBinomDist(const FunctionArgs& a, const EvalContext& c) {
    const double f = std::trunc(argNumber(a, 0, c)), s = std::trunc(argNumber(a, 1, c)), p = argNumber(a, 2, c);
    require(f >= 0 && s >= 1 && p >= 0 && p <= 1);
    const bool cum = a.size() > 3 && cumulative(a, 3, c);
    if (cum) return finiteNumber(special::betaI(p, s, f + 1));
    // C(f+s−1, s−1)·p^s·(1−p)^f in logs: the chance of f failures before the s-th success.
    return finiteNumber(std::exp(lnChoose(f + s - 1, s - 1) + s * std::log(p) + f * std::log1p(-p)));
}

CellValue fnPoissonDist(const FunctionArgs& a, const EvalContext& c) {
    const double k = std::trunc(argNumber(a, 0, c)), mean = argNumber(a, 1, c);
    require(k >= 0 && mean >= 0);
    // With mean 0 all probability sits at 0, so every cumulative value is 1.
    if (cumulative(a, 2, c)) return finiteNumber(mean == 0 ? 1 : 1 - special::gammaP(k + 1, mean));
    if (mean == 0) return CellValue::number(k == 0 ? 1 : 0);
    // mean^k·e^−mean / k! in logs, which stays finite where the factorial alone would overflow.
    return finiteNumber(std::exp(k * std::log(mean) - mean - std::lgamma(k + 1)));
}

CellValue fnHypGeomDist(const FunctionArgs& a, const EvalContext& c) {
    const double x = std::trunc(argNumber(a, 0, c)), n = std::trunc(argNumber(a, 1, c)),
                 good = std::trunc(argNumber(a, 2, c)), all = std::trunc(argNumber(a, 3, c));
    // The last test keeps x at or above the smallest possible count, n − (all − good).
    require(x >= 0 && n > 0 && good > 0 && all > 0 && n <= all && good <= all && x <= n && x <= good &&
            n - x <= all - good);
    auto pmf = [&](double k) { return std::exp(lnChoose(good, k) + lnChoose(all - good, n - k) - lnChoose(all, n)); };
    const bool cum = a.size() > 4 && cumulative(a, 4, c);
    if (!cum) return finiteNumber(pmf(x));
    double total = 0;
    // Summing starts at that smallest count; all = 10, good = 7, n = 5 starts at k = 2.
    for (double k = std::max(0.0, n - (all - good)); k <= x; ++k) total += pmf(k);
    return finiteNumber(std::min(total, 1.0));
}

}  // namespace qz::fn
