/*
 * Renders a non-negative magnitude as scientific notation or as a fraction under a compiled
 * DigitPattern. appendScientific rounds to the mantissa's significant digits, hands the integer
 * and decimal digits to appendDigitText and then writes the exponent. appendFraction splits off an
 * optional whole number. It takes the numerator and denominator from a fixed denominator or from a
 * continued-fraction search bounded by the denominator's placeholder count.
 */
#include "engine/format/number_forms.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "engine/format/number_text.h"

namespace qz {
namespace {

// The closest fraction to x ≥ 0 with a denominator of at most maxDen.
std::pair<long long, long long> closestFraction(double x, long long maxDen) {
    // p0/q0 and p1/q1 are the last two convergents, seeded 0/1 and 1/0. The result is the last
    // convergent within maxDen or a closer semiconvergent, so 0.3 with maxDen 9 gives 2/7.
    long long p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double r = x;
    for (int i = 0; i < 64; ++i) {
        double a = std::floor(r);
        if (a > 1e15) break;
        auto ai = static_cast<long long>(a);
        // Same test as q0 + ai * q1 > maxDen, without the multiplication.
        if (q1 != 0 && ai > (maxDen - q0) / q1) {
            // The best semiconvergent within the bound, if closer than the last convergent.
            long long k = (maxDen - q0) / q1;
            long long pk = p0 + k * p1, qk = q0 + k * q1;
            bool semi = qk > 0 && std::fabs(x - static_cast<double>(pk) / static_cast<double>(qk)) <
                                      std::fabs(x - static_cast<double>(p1) / static_cast<double>(q1));
            return semi ? std::pair{pk, qk} : std::pair{p1, q1};
        }
        long long p2 = p0 + ai * p1, q2 = q0 + ai * q1;
        p0 = p1, q0 = q1, p1 = p2, q1 = q2;
        double rest = r - a;
        // x has been reached exactly, as 0.75 is at 3/4.
        if (rest < 1e-12) break;
        r = 1 / rest;
    }
    return q1 == 0 ? std::pair{0LL, 1LL} : std::pair{p1, q1};
}

// A numerator or denominator in its placeholders: "?" pads with spaces, "0"
// with zeros, "#" with nothing; numerators align right, denominators left.
void appendFractionNumber(std::string& out, long long v, std::string_view places, bool alignRight) {
    std::string digits = std::to_string(v);
    std::string pad;
    if (digits.size() < places.size()) {
        std::size_t missing = places.size() - digits.size();
        std::string_view spare = alignRight ? places.substr(0, missing) : places.substr(places.size() - missing);
        for (char c : spare)
            if (c != '#') pad += c == '?' ? ' ' : '0';
    }
    if (alignRight) {
        out += pad;
        out += digits;
    } else {
        out += digits;
        for (char& c : pad) c = ' ';
        out += pad;
    }
}

}  // namespace

void appendScientific(std::string& out, double a, const DigitPattern& d, const ExponentPart& e) {
    const int f = d.hasFraction ? std::min(d.fracDigits, 30) : 0;
    int intDigits = std::max(1, std::min(d.intPlaces, 30));
    int exponent = 0;
    std::string digits;
    if (a == 0) {
        digits.assign(static_cast<std::size_t>(f + 1), '0');
        intDigits = 1;
    } else if (e.step > 1) {
        // Engineering form: the exponent is a multiple of the integer places.
        auto lead = [&](int exp10) { return ((exp10 % e.step) + e.step) % e.step + 1; };
        // Rounding can change the exponent, and with it the number of integer digits, hence the
        // recount. "##0.0E+0" on 12345: four digits give exponent 4, so two integer digits;
        // re-rounded to three digits this shows "12.3E+3".
        SignificantDigits s = roundSignificant(a, intDigits + f);
        intDigits = lead(s.exponent);
        s = roundSignificant(a, intDigits + f);
        if (lead(s.exponent) != intDigits) {
            intDigits = lead(s.exponent);
            s = roundSignificant(a, intDigits + f);
        }
        digits = std::move(s.digits);
        exponent = s.exponent - (intDigits - 1);
    } else {
        SignificantDigits s = roundSignificant(a, intDigits + f);
        digits = std::move(s.digits);
        exponent = s.exponent - (intDigits - 1);
    }
    std::string_view all = digits;
    std::string_view intText = all.substr(0, static_cast<std::size_t>(intDigits));
    while (intText.size() > 1 && intText[0] == '0') intText.remove_prefix(1);
    DigitPattern mantissa = d;
    // Thousands separators are not applied to the mantissa.
    mantissa.thousands = false;
    appendDigitText(out, intText, all.substr(static_cast<std::size_t>(intDigits)), mantissa);
    out += e.letter;
    if (exponent < 0)
        out += '-';
    else if (e.alwaysSign)
        out += '+';
    appendUnsigned(out, static_cast<unsigned>(std::abs(exponent)), static_cast<std::size_t>(e.minDigits));
}

void appendFraction(std::string& out, double a, const DigitPattern& wholePattern, const FractionPart& fp) {
    // Past these sizes the fraction's terms would not fit in integers.
    if (a >= (fp.whole ? 1e15 : 1e9)) {
        appendGeneralForm(out, a);
        return;
    }
    double whole = 0, part = a;
    // Without a whole part the numerator takes the whole value: 1.5 under "?/8" gives 12/8.
    if (fp.whole) {
        whole = std::floor(a);
        part = a - whole;
    }
    long long num = 0, den = 1;
    if (fp.fixedDenominator > 0) {
        den = fp.fixedDenominator;
        num = static_cast<long long>(roundHalfUp(part * static_cast<double>(den)));
    } else {
        long long maxDen = 1;
        for (std::size_t k = 0; k < std::min<std::size_t>(fp.denominator.size(), 7); ++k) maxDen *= 10;
        std::tie(num, den) = closestFraction(part, maxDen - 1);
    }
    // A rounded-up fraction carries: 2.97 under "# ?/8" rounds 7.76 to 8 and shows 3.
    if (fp.whole && num >= den) {
        whole += 1;
        num = 0;
    }
    if (fp.whole) {
        // A zero whole number is left out before a fraction: 0.5 under "# ?/?" shows " 1/2".
        if (whole != 0 || num == 0) {
            DigitPattern w = wholePattern;
            w.intOnlySpaces = false;
            appendDigits(out, whole, w);
        }
        if (num == 0) {
            // A whole number keeps the fraction's width so columns stay aligned.
            out.append(fp.between.size() + fp.numerator.size() + 1 + fp.denominator.size(), ' ');
            return;
        }
        out += fp.between;
    }
    appendFractionNumber(out, num, fp.numerator, true);
    out += '/';
    if (fp.fixedDenominator > 0)
        out += fp.denominator;
    else
        appendFractionNumber(out, den, fp.denominator, false);
}

}  // namespace qz
