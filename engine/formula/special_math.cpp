/*
 * Computes the normal, regularized incomplete gamma and beta functions that the distribution
 * formulas build on, and a bisection inverse for any increasing cdf. gammaP switches between a
 * power series and a continued fraction depending on where x lies against a + 1. betaI uses the
 * fraction at x, or at 1 − x through I_x(a,b) = 1 − I_{1−x}(b,a). studentTCdf and fisherFCdf are
 * both betaI at a transformed argument. No state is kept between calls.
 */
#include "engine/formula/special_math.h"

#include <cmath>
#include <numbers>

namespace qz::special {

// erfc keeps precision in the lower tail, where 0.5 * (1 + erf) would cancel to zero.
double normalCdf(double z) { return 0.5 * std::erfc(-z / std::numbers::sqrt2); }

double normalPdf(double z) { return std::exp(-0.5 * z * z) / std::sqrt(2 * std::numbers::pi); }

double normalInverse(double p) {
    // Acklam's rational approximation, then one Halley step on the exact cdf.
    static constexpr double a[] = {-3.969683028665376e+01, 2.209460984245205e+02, -2.759285104469687e+02,
                                   1.383577518672690e+02,  -3.066479806614716e+01, 2.506628277459239e+00};
    static constexpr double b[] = {-5.447609879822406e+01, 1.615858368580409e+02, -1.556989798598866e+02,
                                   6.680131188771972e+01,  -1.328068155288572e+01};
    static constexpr double c[] = {-7.784894002430293e-03, -3.223964580411365e-01, -2.400758277161838e+00,
                                   -2.549732539343734e+00, 4.374664141464968e+00,  2.938163982698783e+00};
    static constexpr double d[] = {7.784695709041462e-03, 3.224671290700398e-01, 2.445134137142996e+00,
                                   3.754408661907416e+00};
    // Probabilities below low, or above 1 − low, take the tail formula in sqrt(−2 ln p); the rest
    // take the central formula in p − 0.5.
    const double low = 0.02425;
    double x;
    if (p < low) {
        double q = std::sqrt(-2 * std::log(p));
        x = (((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    } else if (p <= 1 - low) {
        double q = p - 0.5, r = q * q;
        x = (((((a[0] * r + a[1]) * r + a[2]) * r + a[3]) * r + a[4]) * r + a[5]) * q /
            (((((b[0] * r + b[1]) * r + b[2]) * r + b[3]) * r + b[4]) * r + 1);
    } else {
        // The upper tail mirrors the lower one: x(p) = −x(1 − p).
        double q = std::sqrt(-2 * std::log(1 - p));
        x = -(((((c[0] * q + c[1]) * q + c[2]) * q + c[3]) * q + c[4]) * q + c[5]) /
            ((((d[0] * q + d[1]) * q + d[2]) * q + d[3]) * q + 1);
    }
    // u is the cdf error divided by normalPdf(x). The return line is Halley's correction, using
    // pdf' = −x · pdf.
    const double e = normalCdf(x) - p;
    const double u = e * std::sqrt(2 * std::numbers::pi) * std::exp(x * x / 2);
    return x - u / (1 + x * u / 2);
}

namespace {

// Series for P(a, x), good below x < a + 1.
double gammaSeries(double a, double x) {
    // Sums x^n / (a(a+1)…(a+n)) until a term drops below 1e-16 of the sum. Example: a = 1, x = 0.5
    // gives a sum of about 1.2974, times e^−0.5 that is 0.3935 = 1 − e^−0.5.
    double sum = 1 / a, term = sum;
    for (int n = 1; n < 1000; ++n) {
        term *= x / (a + n);
        sum += term;
        if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
    }
    return sum * std::exp(-x + a * std::log(x) - std::lgamma(a));
}

// Continued fraction for Q(a, x) = 1 − P(a, x), good above.
double gammaFraction(double a, double x) {
    const double tiny = 1e-300;
    // Lentz's method: whenever a denominator comes within tiny of zero it is replaced by tiny, so
    // no division by zero occurs.
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    for (int i = 1; i < 1000; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < 1e-16) break;
    }
    return std::exp(-x + a * std::log(x) - std::lgamma(a)) * h;
}

double betaFraction(double x, double a, double b) {
    const double tiny = 1e-300;
    double qab = a + b, qap = a + 1, qam = a - 1, c = 1, d = 1 - qab * x / qap;
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m < 1000; ++m) {
        const int m2 = 2 * m;
        double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        h *= d * c;
        aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
        d = 1 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double del = d * c;
        h *= del;
        if (std::fabs(del - 1) < 1e-16) break;
    }
    return h;
}

}  // namespace

double gammaP(double a, double x) {
    if (x <= 0) return 0;
    // Returning early for x ≤ 0 keeps log(x) in both helpers away from zero and negatives.
    return x < a + 1 ? gammaSeries(a, x) : 1 - gammaFraction(a, x);
}

double lnBeta(double a, double b) { return std::lgamma(a) + std::lgamma(b) - std::lgamma(a + b); }

double betaI(double x, double a, double b) {
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // front is x^a (1−x)^b / B(a,b); log1p keeps (1−x) accurate for small x.
    const double front = std::exp(a * std::log(x) + b * std::log1p(-x) - lnBeta(a, b));
    // The fraction converges fast below (a+1)/(a+b+2); for a = b = 1 that cut is 0.5.
    if (x < (a + 1) / (a + b + 2)) return front * betaFraction(x, a, b) / a;
    return 1 - front * betaFraction(1 - x, b, a) / b;
}

double studentTCdf(double t, double df) {
    // betaI here is P(|T| > |t|), so half of it is one tail. At t = 0, x = 1 gives tail 0.5, and
    // the result is 0.5.
    const double tail = 0.5 * betaI(df / (df + t * t), df / 2, 0.5);
    return t > 0 ? 1 - tail : tail;
}

double fisherFCdf(double x, double d1, double d2) { return x <= 0 ? 0 : betaI(d1 * x / (d1 * x + d2), d1 / 2, d2 / 2); }

double inverse(const std::function<double(double)>& cdf, double p, double lo, double hi, bool openAbove) {
    if (openAbove)
        for (int k = 0; k < 2000 && cdf(hi) < p; ++k) hi *= 2;
    for (int k = 0; k < 400; ++k) {
        const double mid = lo + (hi - lo) / 2;
        // When the midpoint equals an end, no double lies between lo and hi, so bisection has
        // reached the last bit.
        if (mid <= lo || mid >= hi) break;
        (cdf(mid) < p ? lo : hi) = mid;
    }
    return lo + (hi - lo) / 2;
}

}  // namespace qz::special
