// Elementary maths: trigonometry, powers and logarithms, rounding to digits
// and to multiples, integer functions, and random numbers.
#include <cmath>
#include <numbers>
#include <random>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

// x scaled by 10^digits, with the binary noise of the scaling removed
// (0.1 * 3 * 10 is 3.0000000000000004, yet it is 3 as written). Negative
// digits divide by a whole power of ten, which stays exact.
double scaled(double x, double digits, double& factor) {
    // Digits are truncated first, so 1.7 digits acts as 1; for negative digits factor becomes a
    // fraction such as 0.01 for -2.
    digits = std::trunc(digits);
    factor = std::pow(10.0, std::fabs(digits));
    if (digits < 0) factor = 1 / factor;
    double s = digits < 0 ? x / std::pow(10.0, -digits) : x * factor;
    double r = std::round(s);
    // The snap is relative to the scaled magnitude, so a true fraction like 234.5 stays while
    // 3.0000000000000004 becomes 3.
    if (std::fabs(s - r) <= 1e-9 * std::max(1.0, std::fabs(s))) s = r;
    return s;
}

// away rounds away from zero (ROUNDUP); otherwise the scaled value is truncated toward zero (TRUNC
// and ROUNDDOWN). Example: ROUNDUP(0.1*3, 1) scales to 3.0000000000000004, snaps to 3, ceils to 3
// and gives 0.3 rather than 0.4.
CellValue roundTo(const FunctionArgs& args, const EvalContext& ctx, bool away) {
    double x = argNumber(args, 0, ctx), f = 1;
    double s = scaled(x, argNumberOr(args, 1, ctx, 0), f);
    double r = away ? (s < 0 ? -std::ceil(-s) : std::ceil(s)) : std::trunc(s);
    // With negative digits the result is multiplied by round(1/f), a whole power of ten such as
    // 100, instead of divided by the inexact 0.01: ROUNDUP(1234.5, -2) scales to 12.345, ceils to
    // 13 and gives 1300.
    return finiteNumber(f < 1 ? r * std::round(1 / f) : r / f);
}

// A multiple of step near x: toward +inf (up) or -inf, rounding noise removed.
double toMultiple(double x, double step, bool up) {
    // step must be positive, as every caller passes a magnitude; snapping q makes 0.3 / 0.1, which
    // is 2.9999999999999996, count as 3 so floor does not drop it to 2.
    double q = x / step, r = std::round(q);
    if (std::fabs(q - r) <= 1e-9 * std::max(1.0, std::fabs(q))) q = r;
    return (up ? std::ceil(q) : std::floor(q)) * step;
}

double gcd2(double a, double b) {
    // The operands are whole numbers held as doubles, with the larger first, so the loop ends once
    // the remainder is zero: (18, 12) goes to (12, 6), then (6, 0), returning 6.
    while (b > 0.5) {
        double t = std::fmod(a, b);
        a = b;
        b = t;
    }
    return a;
}

std::vector<double> integers(const FunctionArgs& args, const EvalContext& ctx) {
    std::vector<double> v = collectNumbers(args, 0, ctx);
    for (double& x : v) {
        // Fractions are cut toward zero before the sign check, so -0.5 becomes -0 and passes while
        // -1.5 raises #NUM!.
        x = std::trunc(x);
        if (x < 0) fail(ErrorCode::Num);
    }
    return v;
}

}  // namespace

CellValue fnSin(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::sin(x); }); }
CellValue fnCos(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::cos(x); }); }
CellValue fnTan(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::tan(x); }); }
CellValue fnAsin(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::asin(x); }); }
CellValue fnAcos(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::acos(x); }); }
CellValue fnAtan(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::atan(x); }); }
CellValue fnAtan2(const FunctionArgs& a, const EvalContext& c) {
    // The first argument is x and the second y, the reverse of std::atan2's order.
    double x = argNumber(a, 0, c), y = argNumber(a, 1, c);
    if (x == 0 && y == 0) fail(ErrorCode::Div0);
    return finiteNumber(std::atan2(y, x));
}
CellValue fnPi(const FunctionArgs&, const EvalContext&) { return CellValue::number(std::numbers::pi); }
CellValue fnSqrt(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c);
    if (x < 0) fail(ErrorCode::Num);
    return finiteNumber(std::sqrt(x));
}
CellValue fnExp(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::exp(x); }); }
CellValue fnLn(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c);
    if (x <= 0) fail(ErrorCode::Num);
    return finiteNumber(std::log(x));
}
CellValue fnLog10(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c);
    if (x <= 0) fail(ErrorCode::Num);
    return finiteNumber(std::log10(x));
}
CellValue fnLog(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c), base = argNumberOr(a, 1, c, 10);
    if (x <= 0 || base <= 0) fail(ErrorCode::Num);
    // Base 1 has logarithm zero, so the division below would be by zero.
    if (base == 1) fail(ErrorCode::Div0);
    return finiteNumber(std::log(x) / std::log(base));
}
CellValue fnPower(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c), y = argNumber(a, 1, c);
    if (x == 0 && y < 0) fail(ErrorCode::Div0);
    if (x == 0 && y == 0) fail(ErrorCode::Num);
    return finiteNumber(std::pow(x, y));
}
CellValue fnInt(const FunctionArgs& a, const EvalContext& c) { return unaryNumber(a, c, [](double x) { return std::floor(x); }); }
CellValue fnTrunc(const FunctionArgs& a, const EvalContext& c) { return roundTo(a, c, false); }
CellValue fnRoundUp(const FunctionArgs& a, const EvalContext& c) { return roundTo(a, c, true); }
CellValue fnRoundDown(const FunctionArgs& a, const EvalContext& c) { return roundTo(a, c, false); }

CellValue fnMod(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c), d = argNumber(a, 1, c);
    if (d == 0) fail(ErrorCode::Div0);
    // MOD(-7, 3) is -7 - 3 * floor(-2.33) = -7 + 9 = 2, and MOD(7, -3) is -2.
    double m = x - d * std::floor(x / d);  // the sign of the divisor
    return finiteNumber(m);
}
CellValue fnQuotient(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c), d = argNumber(a, 1, c);
    if (d == 0) fail(ErrorCode::Div0);
    // The quotient is cut toward zero, so QUOTIENT(-7, 3) is -2.
    return finiteNumber(std::trunc(x / d));
}
CellValue fnMRound(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c), m = argNumber(a, 1, c);
    if (m == 0) return CellValue::number(0);
    // Opposite signs raise #NUM!, so q is never negative and halves round away from zero:
    // MROUND(-7.5, -5) is floor(2.0) * -5 = -10.
    if ((x > 0 && m < 0) || (x < 0 && m > 0)) fail(ErrorCode::Num);
    double q = x / m;
    // The 1e-12 lets a half that the division leaves just below .5 still round up.
    return finiteNumber(std::floor(q + 0.5 + 1e-12) * m);
}
CellValue fnCeiling(const FunctionArgs& a, const EvalContext& c) {
    // The default step takes the sign of x, so a negative number with no step rounds away from
    // zero; with a positive step it rounds toward +inf, so CEILING(-2.5, 1) is -2 and
    // CEILING(-2.5, -1) is -3.
    double x = argNumber(a, 0, c), s = argNumberOr(a, 1, c, x < 0 ? -1 : 1);
    if (s == 0 || x == 0) return CellValue::number(0);
    if (x > 0 && s < 0) fail(ErrorCode::Num);
    // A negative number with a negative step rounds away from zero.
    return finiteNumber(x < 0 && s < 0 ? -toMultiple(-x, -s, true) : toMultiple(x, std::fabs(s), true));
}
CellValue fnFloor(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c), s = argNumberOr(a, 1, c, x < 0 ? -1 : 1);
    if (x == 0) return CellValue::number(0);
    if (s == 0) fail(ErrorCode::Div0);
    if (x > 0 && s < 0) fail(ErrorCode::Num);
    // FLOOR(-2.5, 1) goes toward -inf and gives -3, while FLOOR(-2.5, -1) rounds the magnitude
    // down and gives -2.
    return finiteNumber(x < 0 && s < 0 ? -toMultiple(-x, -s, false) : toMultiple(x, std::fabs(s), false));
}
CellValue fnCeilingMath(const FunctionArgs& a, const EvalContext& c) {
    // The step's sign is ignored; a nonzero mode sends negatives away from zero, so -2.5 gives -2
    // with mode 0 and -3 with mode 1.
    double x = argNumber(a, 0, c), s = std::fabs(argNumberOr(a, 1, c, 1)), mode = argNumberOr(a, 2, c, 0);
    if (s == 0) return CellValue::number(0);
    return finiteNumber(x < 0 && mode != 0 ? -toMultiple(-x, s, true) : toMultiple(x, s, true));
}
CellValue fnFloorMath(const FunctionArgs& a, const EvalContext& c) {
    double x = argNumber(a, 0, c), s = std::fabs(argNumberOr(a, 1, c, 1)), mode = argNumberOr(a, 2, c, 0);
    if (s == 0) return CellValue::number(0);
    return finiteNumber(x < 0 && mode != 0 ? -toMultiple(-x, s, false) : toMultiple(x, s, false));
}
CellValue fnEven(const FunctionArgs& a, const EvalContext& c) {
    // The magnitude goes up to an even number and takes back the sign: 3 gives 4, -1 gives -2, 0
    // stays 0.
    return unaryNumber(a, c, [](double x) { return std::copysign(std::ceil(std::fabs(x) / 2) * 2, x); });
}
CellValue fnOdd(const FunctionArgs& a, const EvalContext& c) {
    return unaryNumber(a, c, [](double x) {
        double m = std::ceil(std::fabs(x));
        // A zero magnitude counts as even, so 0 becomes 1; -1.5 gives -3.
        if (std::fmod(m, 2) == 0) m += 1;
        return x < 0 ? -m : m;
    });
}
CellValue fnSign(const FunctionArgs& a, const EvalContext& c) {
    return unaryNumber(a, c, [](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; });
}
CellValue fnRadians(const FunctionArgs& a, const EvalContext& c) {
    return unaryNumber(a, c, [](double x) { return x * std::numbers::pi / 180; });
}
CellValue fnDegrees(const FunctionArgs& a, const EvalContext& c) {
    return unaryNumber(a, c, [](double x) { return x * 180 / std::numbers::pi; });
}
CellValue fnFact(const FunctionArgs& a, const EvalContext& c) {
    double n = std::trunc(argNumber(a, 0, c));
    // 170 is the largest n whose factorial fits in a double; 0 and 1 skip the loop and give 1.
    if (n < 0 || n > 170) fail(ErrorCode::Num);
    double r = 1;
    for (int i = 2; i <= static_cast<int>(n); ++i) r *= i;
    return CellValue::number(r);
}
CellValue fnCombin(const FunctionArgs& a, const EvalContext& c) {
    double n = std::trunc(argNumber(a, 0, c)), k = std::trunc(argNumber(a, 1, c));
    if (n < 0 || k < 0 || k > n) fail(ErrorCode::Num);
    // The smaller of k and n - k shortens the loop, and each step keeps r a binomial number: C(5,
    // 2) goes 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10.
    k = std::min(k, n - k);
    double r = 1;
    for (double i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return finiteNumber(std::round(r));
}
CellValue fnGcd(const FunctionArgs& a, const EvalContext& c) {
    double g = 0;
    // g starts at 0 and gcd2(x, 0) is x, so the first value seeds it; with no numbers the result
    // is 0.
    for (double x : integers(a, c)) g = gcd2(std::max(g, x), std::min(g, x));
    return CellValue::number(g);
}
CellValue fnLcm(const FunctionArgs& a, const EvalContext& c) {
    double l = 1;
    for (double x : integers(a, c)) {
        if (x == 0) return CellValue::number(0);
        // Dividing by the gcd before multiplying keeps the running value smaller: with 4 and 6, l
        // goes 4, then 4 / 2 * 6 = 12.
        l = l / gcd2(std::max(l, x), std::min(l, x)) * x;
    }
    return finiteNumber(l);
}

CellValue fnRand(const FunctionArgs&, const EvalContext&) {
    // Each thread seeds its own generator once; RANDBETWEEN keeps a separate one. Values fall in
    // [0, 1).
    thread_local std::mt19937_64 gen{std::random_device{}()};
    return CellValue::number(std::uniform_real_distribution<double>(0.0, 1.0)(gen));
}
CellValue fnRandBetween(const FunctionArgs& a, const EvalContext& c) {
    // The bounds move inward to whole numbers: (1.2, 3.8) gives 2 to 3, while (1.2, 1.8) leaves lo
    // above hi and raises #NUM!.
    double lo = std::ceil(argNumber(a, 0, c)), hi = std::floor(argNumber(a, 1, c));
    if (lo > hi) fail(ErrorCode::Num);
    thread_local std::mt19937_64 gen{std::random_device{}()};
    // Flooring a draw from [lo, hi + 1) yields an integer from lo to hi.
    return CellValue::number(std::floor(std::uniform_real_distribution<double>(lo, hi + 1)(gen)));
}

}  // namespace qz::fn
