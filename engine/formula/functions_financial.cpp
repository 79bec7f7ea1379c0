// Time value of money: FV, PV, PMT, NPER, RATE, NPV and IRR. Payments at the
// end of each period unless `type` is not 0 (then at the start); money paid
// out is negative.
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

// pv·(1+r)^n + pmt·(1+r·type)·((1+r)^n − 1)/r + fv, which every argument set solves for 0.
double balance(double r, double n, double pmt, double pv, double fv, bool atStart) {
    // At r = 0 the general form divides by zero; its limit is the plain sum pv + pmt·n + fv.
    if (r == 0) return pv + pmt * n + fv;
    const double g = std::pow(1 + r, n);
    // Payments at the start earn one extra period of interest, hence the factor 1 + r.
    return pv * g + pmt * (1 + r * (atStart ? 1 : 0)) * (g - 1) / r + fv;
}

// Any nonzero type means payments at the start of each period.
bool typeArg(const FunctionArgs& a, std::size_t i, const EvalContext& c) { return argNumberOr(a, i, c, 0) != 0; }

// A root of f near `guess` by Newton's method with a numeric slope; #NUM! when it does not settle.
template <class F>
double solve(F f, double guess) {
    double x = guess;
    for (int i = 0; i < 100; ++i) {
        const double y = f(x);
        if (!std::isfinite(y)) break;
        // The slope step scales with x so it stays meaningful for both small and large rates.
        const double h = 1e-7 * std::max(1.0, std::fabs(x));
        const double slope = (f(x + h) - y) / h;
        // A flat or non-finite slope cannot give a Newton step, so the search gives up.
        if (slope == 0 || !std::isfinite(slope)) break;
        const double next = x - y / slope;
        // Stops once a step changes x by less than a relative 1e-12.
        if (std::fabs(next - x) < 1e-12 * std::max(1.0, std::fabs(x))) return next;
        x = next;
    }
    // Reached after 100 steps without settling, or after a non-finite value or slope.
    fail(ErrorCode::Num);
}

}  // namespace

CellValue fnFv(const FunctionArgs& a, const EvalContext& c) {
    const double r = argNumber(a, 0, c), n = argNumber(a, 1, c), pmt = argNumber(a, 2, c), pv = argNumberOr(a, 3, c, 0);
    // FV is the value that brings the balance with fv = 0 back to zero; r = 0, n = 10, pmt = −100
    // gives 1000.
    return finiteNumber(-balance(r, n, pmt, pv, 0, typeArg(a, 4, c)));
}

CellValue fnPv(const FunctionArgs& a, const EvalContext& c) {
    const double r = argNumber(a, 0, c), n = argNumber(a, 1, c), pmt = argNumber(a, 2, c), fv = argNumberOr(a, 3, c, 0);
    const double g = r == 0 ? 1 : std::pow(1 + r, n);
    // Setting the balance to zero gives pv·g = −(the rest of the balance), so the balance computed
    // with pv = 0 is divided by −g.
    return finiteNumber(-balance(r, n, pmt, 0, fv, typeArg(a, 4, c)) / g);
}

CellValue fnPmt(const FunctionArgs& a, const EvalContext& c) {
    const double r = argNumber(a, 0, c), n = argNumber(a, 1, c), pv = argNumber(a, 2, c), fv = argNumberOr(a, 3, c, 0);
    const bool atStart = typeArg(a, 4, c);
    if (n == 0) fail(ErrorCode::Num);
    // balance is linear in pmt: solve balance(pmt) = 0.
    const double withNone = balance(r, n, 0, pv, fv, atStart), perUnit = balance(r, n, 1, pv, fv, atStart) - withNone;
    if (perUnit == 0) fail(ErrorCode::Num);
    return finiteNumber(-withNone / perUnit);
}

CellValue fnNper(const FunctionArgs& a, const EvalContext& c) {
    const double r = argNumber(a, 0, c), pmt = argNumber(a, 1, c), pv = argNumber(a, 2, c), fv = argNumberOr(a, 3, c, 0);
    const bool atStart = typeArg(a, 4, c);
    if (r == 0) {
        if (pmt == 0) fail(ErrorCode::Num);
        return finiteNumber(-(pv + fv) / pmt);
    }
    const double p = pmt * (1 + r * (atStart ? 1 : 0));
    // Setting the balance to zero gives (1+r)^n = (p − fv·r) / (p + pv·r).
    const double ratio = (p - fv * r) / (p + pv * r);
    // A ratio at or below zero has no real logarithm, so no period count exists.
    if (ratio <= 0) fail(ErrorCode::Num);
    return finiteNumber(std::log(ratio) / std::log(1 + r));
}

CellValue fnRate(const FunctionArgs& a, const EvalContext& c) {
    const double n = argNumber(a, 0, c), pmt = argNumber(a, 1, c), pv = argNumber(a, 2, c), fv = argNumberOr(a, 3, c, 0);
    const bool atStart = typeArg(a, 4, c);
    // The rate search starts at 0.1 unless a guess is given.
    const double guess = argNumberOr(a, 5, c, 0.1);
    return finiteNumber(solve([&](double r) { return balance(r, n, pmt, pv, fv, atStart); }, guess));
}

CellValue fnNpv(const FunctionArgs& a, const EvalContext& c) {
    const double r = argNumber(a, 0, c);
    // A rate of −1 makes the discount factor 1 + r zero.
    if (r == -1) fail(ErrorCode::Div0);
    double total = 0, g = 1;
    // Discounting starts with the first value, so it is already one period out.
    for (double v : collectNumbers(a, 1, c)) {
        g *= 1 + r;
        total += v / g;
    }
    return finiteNumber(total);
}

CellValue fnIrr(const FunctionArgs& a, const EvalContext& c) {
    // Only the first argument supplies the flows.
    const std::vector<double> flows = collectNumbers(FunctionArgs{a[0]}, 0, c);
    const double guess = argNumberOr(a, 1, c, 0.1);
    bool positive = false, negative = false;
    for (double v : flows) positive = positive || v > 0, negative = negative || v < 0;
    // Without both an inflow and an outflow the sum cannot reach zero at any rate.
    if (!positive || !negative) fail(ErrorCode::Num);
    return finiteNumber(solve(
        [&](double r) {
            double total = 0, g = 1;
            for (double v : flows) {
                // Unlike NPV, the first flow is taken undiscounted, at time zero.
                total += v / g;
                g *= 1 + r;
            }
            return total;
        },
        guess));
}

}  // namespace qz::fn
