// Special functions behind the probability distributions: the normal
// distribution and its inverse, the regularized incomplete gamma and beta
// functions, and a bracketing inverse for any increasing distribution.
#pragma once

#include <functional>

namespace qz::special {

double normalCdf(double z);
double normalPdf(double z);
// The z with normalCdf(z) = p, for 0 < p < 1.
double normalInverse(double p);

// P(a, x) = γ(a, x) / Γ(a), for a > 0, x ≥ 0.
double gammaP(double a, double x);
// I_x(a, b), for a, b > 0 and 0 ≤ x ≤ 1.
double betaI(double x, double a, double b);
// ln B(a, b).
double lnBeta(double a, double b);

// Cumulative Student's t (df > 0 degrees of freedom) and F distributions.
double studentTCdf(double t, double df);
double fisherFCdf(double x, double d1, double d2);

// The x in [lo, hi) (hi doubled while too small, when `open`) where the
// increasing cdf reaches p, by bisection to the last bit.
double inverse(const std::function<double(double)>& cdf, double p, double lo, double hi, bool openAbove);

}  // namespace qz::special
