#include "engine/format/number_text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "engine/model/numeric_text.h"

namespace qz {
namespace {

// Digits (no point) and exponent of a scientific to_chars result "d.ddde±X".
SignificantDigits splitScientific(const char* first, const char* last) {
    SignificantDigits out;
    const char* p = first;
    for (; p != last && *p != 'e'; ++p)
        if (*p != '.') out.digits.push_back(*p);
    if (p != last) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), last, out.exponent);
    return out;
}

}  // namespace

SignificantDigits roundSignificant(double a, int count) {
    const auto n = static_cast<std::size_t>(count);
    std::array<char, 64> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific);
    SignificantDigits s = splitScientific(buf.data(), res.ptr);
    const bool subnormal = a < std::numeric_limits<double>::min();
    // The shortest round-trip digits round like the exact value, except when
    // they end exactly on a tie one place past the cut (the exact binary value
    // decides which side of the tie it lies on) or when the number is
    // subnormal and carries too few bits: then the exact digits are read.
    if (subnormal || (s.digits.size() == n + 1 && s.digits[n] == '5')) {
        // 767 significant digits cover any double exactly.
        std::vector<char> exact(900);
        auto r = std::to_chars(exact.data(), exact.data() + exact.size(), a, std::chars_format::scientific, 780);
        s = splitScientific(exact.data(), r.ptr);
    }
    if (s.digits.size() <= n) {
        s.digits.append(n - s.digits.size(), '0');
        return s;
    }
    const bool up = s.digits[n] >= '5';
    s.digits.resize(n);
    if (up) {
        std::size_t i = n;
        while (i > 0 && s.digits[i - 1] == '9') s.digits[--i] = '0';
        if (i == 0) {
            s.digits.insert(s.digits.begin(), '1');
            s.digits.pop_back();
            ++s.exponent;
        } else {
            ++s.digits[i - 1];
        }
    }
    return s;
}

void appendPlainInteger(std::string& out, double whole) {
    std::array<char, 400> buf{};
    auto res = std::to_chars(buf.data(), buf.data() + buf.size(), whole, std::chars_format::fixed, 0);
    out.append(buf.data(), res.ptr);
}

void appendUnsigned(std::string& out, unsigned __int128 v, std::size_t minWidth) {
    std::array<char, 48> buf{};
    std::size_t i = buf.size();
    do {
        buf[--i] = static_cast<char>('0' + static_cast<int>(v % 10));
        v /= 10;
    } while (v != 0 && i > 0);
    while (buf.size() - i < minWidth && i > 0) buf[--i] = '0';
    out.append(buf.data() + i, buf.size() - i);
}

namespace {

// Fixed-point digits of a rounded magnitude, trailing zeros after the point removed.
void appendFixed(std::string& out, bool negative, const SignificantDigits& s) {
    if (negative) out += '-';
    std::string_view d = s.digits;
    while (!d.empty() && d.back() == '0') d.remove_suffix(1);
    if (s.exponent >= 0) {
        const auto intLen = static_cast<std::size_t>(s.exponent) + 1;
        if (d.size() <= intLen) {
            out.append(d);
            out.append(intLen - d.size(), '0');
        } else {
            out.append(d.substr(0, intLen));
            out += '.';
            out.append(d.substr(intLen));
        }
    } else {
        out += "0.";
        out.append(static_cast<std::size_t>(-s.exponent - 1), '0');
        out.append(d);
    }
}

}  // namespace

void appendGeneralForm(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += numberToText(v);
        return;
    }
    const double a = std::fabs(v);
    if (a < 1e11 && v == std::trunc(v)) {
        std::array<char, 24> buf{};
        auto res = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<long long>(v));
        out.append(buf.data(), res.ptr);
        return;
    }
    if (a < 1e-6 || a >= 1e11) {
        SignificantDigits s = roundSignificant(a, 3);
        if (v < 0) out += '-';
        out += s.digits[0];
        out += '.';
        out.append(s.digits, 1, 2);
        out += s.exponent < 0 ? "E-" : "E+";
        out += std::to_string(std::abs(s.exponent));
        return;
    }
    SignificantDigits s = roundSignificant(a, 10);
    if (s.exponent >= 10) {
        // Ten significant digits would need an exponent here; show the value itself.
        out += numberToText(v);
        return;
    }
    appendFixed(out, v < 0, s);
}

void appendWriterGeneral(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += numberToText(v);
        return;
    }
    const double a = std::fabs(v);
    if (a == 0) {
        out += '0';
        return;
    }
    if (v < 0) out += '-';
    // Eleven characters, the sign not counted: fixed-point while it fits,
    // else a mantissa of up to six digits (five past a three-digit exponent).
    if (a >= 1e11 || a < 1e-9) {
        SignificantDigits s = roundSignificant(a, 6);
        if (std::abs(s.exponent) >= 100) s = roundSignificant(a, 5);
        std::string_view d = s.digits;
        while (d.size() > 1 && d.back() == '0') d.remove_suffix(1);
        out += d[0];
        if (d.size() > 1) {
            out += '.';
            out.append(d.substr(1));
        }
        out += s.exponent < 0 ? "E-" : "E+";
        if (std::abs(s.exponent) < 10) out += '0';
        out += std::to_string(std::abs(s.exponent));
        return;
    }
    const int exponent = static_cast<int>(std::floor(std::log10(a)));
    appendFixed(out, false, roundSignificant(a, exponent >= 0 ? 10 : 10 + exponent));
}

std::string generalForm(double v) {
    std::string out;
    appendGeneralForm(out, v);
    return out;
}

}  // namespace qz
