// Decimal text of numbers for display: the General form, rounding to a number
// of significant digits (ties away from zero on the exact binary value) and
// plain integer digits of large doubles.
#pragma once

#include <cstddef>
#include <string>

namespace qz {

// The first `count` significant decimal digits of a > 0 (finite), rounded half
// up on its exact value, and the decimal exponent of the first digit:
// a ≈ d.ddd × 10^exponent.
struct SignificantDigits {
    std::string digits;
    int exponent = 0;
};
SignificantDigits roundSignificant(double a, int count);

// The General form of a finite number: plain integers below 10^11, two-decimal
// scientific form for very large or very small magnitudes, else at most ten
// significant digits without trailing zeros.
std::string generalForm(double v);
void appendGeneralForm(std::string& out, double v);
// The General form as the programs that write workbooks render it in TEXT:
// at most eleven characters besides the sign, fixed-point while the value
// fits (1.234567891, 0.000000001), else 1.12345E+11, 1E-10.
void appendWriterGeneral(std::string& out, double v);

// Plain decimal digits of a non-negative whole double (no exponent however large).
void appendPlainInteger(std::string& out, double whole);

// Decimal digits of an unsigned integer, zero-padded to at least minWidth
// (at most 48 characters).
void appendUnsigned(std::string& out, unsigned __int128 v, std::size_t minWidth = 0);

// The nearest integer, a tie going up (exact, unlike floor(x + 0.5)).
inline double roundHalfUp(double x) {
    double f = __builtin_floor(x);
    return x - f >= 0.5 ? f + 1 : f;
}

}  // namespace qz
