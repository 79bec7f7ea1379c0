// Engineering: numbers between bases (HEX2DEC and the other eleven of the
// family) with ten-digit two's complement for negatives, DELTA and GESTEP.
#include <cmath>
#include <string>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

namespace {

// Bits per digit: 1 binary, 3 octal, 4 hexadecimal; ten digits at most.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// A text of up to ten digits of the base; the top bit of a full ten-digit
// number makes it negative.
double fromBase(const FunctionArgs& args, const EvalContext& ctx, int base) {
    CellValue v = argValue(args, 0, ctx);
    std::string t = v.isNull() ? std::string("0") : toText(v);
    if (t.size() > 10) fail(ErrorCode::Num);
    const int bits = base == 2 ? 1 : base == 8 ? 3 : 4;
    long long n = 0;
    for (char c : t) {
        int d = digitValue(c);
        if (d >= base) fail(ErrorCode::Num);
        n = n * base + d;
    }
    const long long full = 1LL << (10 * bits);
    if (t.size() == 10 && n >= full / 2) n -= full;
    return static_cast<double>(n);
}

// A number as digits of the base, zero-padded to `places`; negatives as ten
// digits of two's complement.
CellValue toBase(double x, const FunctionArgs& args, std::size_t placesArg, const EvalContext& ctx, int base) {
    const int bits = base == 2 ? 1 : base == 8 ? 3 : 4;
    const long long full = 1LL << (10 * bits);
    x = std::trunc(x);
    if (x < -static_cast<double>(full / 2) || x >= static_cast<double>(full / 2)) fail(ErrorCode::Num);
    long long n = static_cast<long long>(x);
    if (n < 0) n += full;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    do {
        out.insert(out.begin(), kDigits[n % base]);
        n /= base;
    } while (n > 0);
    if (x >= 0 && placesArg < args.size() && args[placesArg]->kind != FormulaNode::Kind::Blank) {
        const double places = std::trunc(argNumber(args, placesArg, ctx));
        if (places < 0 || places > 10 || places < static_cast<double>(out.size())) fail(ErrorCode::Num);
        out.insert(0, static_cast<std::size_t>(places) - out.size(), '0');
    }
    return CellValue::text(std::move(out));
}

}  // namespace

CellValue fnBin2Dec(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(fromBase(a, c, 2)); }
CellValue fnOct2Dec(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(fromBase(a, c, 8)); }
CellValue fnHex2Dec(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(fromBase(a, c, 16)); }
CellValue fnBin2Oct(const FunctionArgs& a, const EvalContext& c) { return toBase(fromBase(a, c, 2), a, 1, c, 8); }
CellValue fnBin2Hex(const FunctionArgs& a, const EvalContext& c) { return toBase(fromBase(a, c, 2), a, 1, c, 16); }
CellValue fnOct2Bin(const FunctionArgs& a, const EvalContext& c) { return toBase(fromBase(a, c, 8), a, 1, c, 2); }
CellValue fnOct2Hex(const FunctionArgs& a, const EvalContext& c) { return toBase(fromBase(a, c, 8), a, 1, c, 16); }
CellValue fnHex2Bin(const FunctionArgs& a, const EvalContext& c) { return toBase(fromBase(a, c, 16), a, 1, c, 2); }
CellValue fnHex2Oct(const FunctionArgs& a, const EvalContext& c) { return toBase(fromBase(a, c, 16), a, 1, c, 8); }
CellValue fnDec2Bin(const FunctionArgs& a, const EvalContext& c) { return toBase(argNumber(a, 0, c), a, 1, c, 2); }
CellValue fnDec2Oct(const FunctionArgs& a, const EvalContext& c) { return toBase(argNumber(a, 0, c), a, 1, c, 8); }
CellValue fnDec2Hex(const FunctionArgs& a, const EvalContext& c) { return toBase(argNumber(a, 0, c), a, 1, c, 16); }

CellValue fnDelta(const FunctionArgs& a, const EvalContext& c) {
    return CellValue::number(argNumber(a, 0, c) == argNumberOr(a, 1, c, 0) ? 1 : 0);
}
CellValue fnGeStep(const FunctionArgs& a, const EvalContext& c) {
    return CellValue::number(argNumber(a, 0, c) >= argNumberOr(a, 1, c, 0) ? 1 : 0);
}

}  // namespace qz::fn
