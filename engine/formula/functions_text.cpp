// LEFT, RIGHT, LEN, FIND, SEARCH and T. Lengths and positions count UTF-16
// code units of the UTF-8 model text (see unicode_text.h for cuts through a
// surrogate pair).
#include <algorithm>
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/unicode_text.h"

namespace qz::fn {

namespace {

// A count or position truncated toward zero, clamped into size_t.
std::size_t unitCount(double n) {
    double t = std::trunc(n);
    if (t <= 0) return 0;
    if (t >= 9e15) return static_cast<std::size_t>(9e15);
    return static_cast<std::size_t>(t);
}

// The count argument of LEFT and RIGHT: 1 when missing or not a number; negative fails.
std::size_t charCount(const FunctionArgs& args, const EvalContext& ctx) {
    double n = args.size() > 1 ? toNumber(ctx.eval(*args[1])).value_or(1) : 1;
    if (n < 0) fail(ErrorCode::Value);
    return unitCount(n);
}

CellValue find(const FunctionArgs& args, const EvalContext& ctx, bool ignoreCase) {
    std::string needle = toText(ctx.eval(*args[0]));
    std::string hay = toText(ctx.eval(*args[1]));
    double start = args.size() > 2 ? toNumber(ctx.eval(*args[2])).value_or(1) : 1;
    if (ignoreCase) {
        needle = lowerText(needle);
        hay = lowerText(hay);
    }
    std::size_t at = utf16Find(hay, needle, unitCount(start - 1));
    if (at == std::string::npos) fail(ErrorCode::Value);
    return CellValue::number(static_cast<double>(at) + 1);
}

}  // namespace

CellValue fnLeft(const FunctionArgs& args, const EvalContext& ctx) {
    std::string s = toText(ctx.eval(*args[0]));
    return CellValue::text(utf16Slice(s, 0, charCount(args, ctx)));
}

CellValue fnRight(const FunctionArgs& args, const EvalContext& ctx) {
    std::string s = toText(ctx.eval(*args[0]));
    std::size_t len = utf16Length(s);
    // A count that truncates to 0 gives the empty text, as LEFT does.
    std::size_t n = std::min(charCount(args, ctx), len);
    return CellValue::text(utf16Slice(s, len - n, n));
}

CellValue fnLen(const FunctionArgs& args, const EvalContext& ctx) {
    return CellValue::number(static_cast<double>(utf16Length(toText(ctx.eval(*args[0])))));
}

CellValue fnFind(const FunctionArgs& args, const EvalContext& ctx) { return find(args, ctx, false); }
CellValue fnSearch(const FunctionArgs& args, const EvalContext& ctx) { return find(args, ctx, true); }

CellValue fnT(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue v = ctx.eval(*args[0]);
    return v.isText() ? v : CellValue::text(std::string());
}

}  // namespace qz::fn
