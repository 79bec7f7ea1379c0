// Joining, cutting, replacing and converting text: CONCATENATE, CONCAT,
// TEXTJOIN, TEXT, VALUE, MID, UPPER, LOWER, PROPER, TRIM, CLEAN, SUBSTITUTE,
// REPLACE, REPT, EXACT, CHAR and CODE, UNICHAR and UNICODE, NUMBERVALUE, FIXED
// and DOLLAR. Positions count UTF-16 code units.
#include <cmath>

#include "engine/format/numfmt.h"
#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/unicode_text.h"
#include "engine/model/numeric_text.h"

namespace qz::fn {

namespace {

// Turns a 1-based position into a count: it truncates, fails below 1, and caps at 9e15 so the cast
// to size_t stays in range.
std::size_t position(double n) {
    double t = std::trunc(n);
    if (t < 1) fail(ErrorCode::Value);
    return static_cast<std::size_t>(std::min(t, 9e15));
}

// Same as position, except that 0 is allowed.
std::size_t count(double n) {
    double t = std::trunc(n);
    if (t < 0) fail(ErrorCode::Value);
    return static_cast<std::size_t>(std::min(t, 9e15));
}

// Every value of the arguments as text, ranges cell by cell.
template <class Visit>
void eachText(const FunctionArgs& args, std::size_t from, const EvalContext& ctx, Visit&& visit) {
    // Each visited value comes with a flag saying whether its cell was blank, which TEXTJOIN uses.
    // An error value stops the whole call.
    for (std::size_t i = from; i < args.size(); ++i)
        forEachValue(*args[i], ctx, [&](const CellValue& v) {
            if (v.isError()) fail(v);
            visit(toText(v), v.isBlank());
        });
}

// x rounded to `decimals` places (whole tens, hundreds … when negative) and
// shown with that many decimals, with or without thousands separators.
std::string fixedText(double x, double decimals, bool commas, std::string_view prefix) {
    // decimals is capped at 127 and truncated. A negative count rounds to tens, hundreds and so
    // on: 1234 with -2 uses unit 100 and gives 1200 with code "#,##0".
    decimals = std::trunc(std::min(decimals, 127.0));
    if (decimals < 0) {
        const double unit = std::pow(10.0, -decimals);
        x = std::round(x / unit) * unit;
    }
    std::string code(prefix);
    code += commas ? "#,##0" : "0";
    // Two decimals with commas build "#,##0.00".
    if (decimals > 0) code += "." + std::string(static_cast<std::size_t>(decimals), '0');
    return formatValue(CellValue::number(x), code);
}

}  // namespace

CellValue fnConcatenate(const FunctionArgs& args, const EvalContext& ctx) {
    std::string out;
    // Each argument becomes one text through argText. CONCAT instead walks ranges cell by cell.
    for (std::size_t i = 0; i < args.size(); ++i) out += argText(args, i, ctx);
    return CellValue::text(std::move(out));
}

CellValue fnConcat(const FunctionArgs& args, const EvalContext& ctx) {
    std::string out;
    eachText(args, 0, ctx, [&](const std::string& s, bool) { out += s; });
    return CellValue::text(std::move(out));
}

CellValue fnTextJoin(const FunctionArgs& args, const EvalContext& ctx) {
    const std::string sep = argText(args, 0, ctx);
    const bool skipEmpty = toBoolean(argValue(args, 1, ctx));
    std::string out;
    bool first = true;
    eachText(args, 2, ctx, [&](const std::string& s, bool blank) {
        // Only blank cells are dropped. With "," as the separator and cells "a", blank, "b", the
        // result is "a,b" when skipping and "a,,b" otherwise.
        if (skipEmpty && blank) return;
        if (!first) out += sep;
        out += s;
        first = false;
    });
    return CellValue::text(std::move(out));
}

CellValue fnText(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue v = argValue(args, 0, ctx);
    const std::string code = argText(args, 1, ctx);
    // Text that reads as a number is formatted as that number, so "12" takes the number format.
    if (v.isText())
        if (auto n = numberFromText(v.asText())) v = CellValue::number(*n);
    if (v.isNull()) v = CellValue::number(0);
    // The workbook's date1904 setting is passed on, so date codes count from that workbook's base
    // date.
    return CellValue::text(formatAsText(v, code, ctx.workbook.date1904));
}

CellValue fnValue(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue v = argValue(args, 0, ctx);
    if (v.isNumber()) return v;
    if (v.isNull()) return CellValue::number(0);
    // Text must parse as numeric text; anything else, such as a boolean, falls through to #VALUE!.
    if (v.isText())
        if (auto n = numericTextValue(v.asText())) return CellValue::number(*n);
    fail(ErrorCode::Value);
}

CellValue fnMid(const FunctionArgs& args, const EvalContext& ctx) {
    std::string s = argText(args, 0, ctx);
    std::size_t from = position(argNumber(args, 1, ctx));
    std::size_t n = count(argNumber(args, 2, ctx));
    // from - 1 makes the position 0-based: MID("hello", 2, 3) gives "ell".
    return CellValue::text(utf16Slice(s, from - 1, n));
}

CellValue fnUpper(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::text(upperText(argText(args, 0, ctx))); }
CellValue fnLower(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::text(lowerText(argText(args, 0, ctx))); }
CellValue fnProper(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::text(properText(argText(args, 0, ctx))); }

CellValue fnTrim(const FunctionArgs& args, const EvalContext& ctx) {
    // Spaces at both ends go; runs of spaces inside shrink to one.
    std::string s = argText(args, 0, ctx), out;
    for (char c : s) {
        // A space is dropped when nothing has been written yet or the last character written is a
        // space. That leaves at most one trailing space, which the next step removes. Only the
        // ASCII space is touched, not tabs.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == ' ') out.pop_back();
    return CellValue::text(std::move(out));
}

CellValue fnClean(const FunctionArgs& args, const EvalContext& ctx) {
    std::string s = argText(args, 0, ctx), out;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 32) out += c;
    return CellValue::text(std::move(out));
}

CellValue fnSubstitute(const FunctionArgs& args, const EvalContext& ctx) {
    std::string s = argText(args, 0, ctx);
    const std::string from = argText(args, 1, ctx), to = argText(args, 2, ctx);
    const double which = args.size() > 3 ? std::trunc(argNumber(args, 3, ctx)) : 0;
    // An explicit instance below 1 gives #VALUE!. The value 0 stands only for a missing argument
    // and means every instance.
    if (args.size() > 3 && which < 1) fail(ErrorCode::Value);
    // An empty search text is found at every position, so the loop below would never move forward.
    if (from.empty()) return CellValue::text(std::move(s));
    std::string out;
    std::size_t at = 0, seen = 0;
    for (std::size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size()) {
        ++seen;
        out.append(s, at, hit - at);
        // Matches other than the chosen one are written back unchanged: SUBSTITUTE("a-b-c", "-",
        // "+", 2) gives "a-b+c".
        out += (which == 0 || static_cast<double>(seen) == which) ? to : from;
    }
    out.append(s, at);
    return CellValue::text(std::move(out));
}

CellValue fnReplace(const FunctionArgs& args, const EvalContext& ctx) {
    std::string s = argText(args, 0, ctx);
    std::size_t from = position(argNumber(args, 1, ctx)) - 1;
    std::size_t n = count(argNumber(args, 2, ctx));
    const std::string with = argText(args, 3, ctx);
    std::size_t len = utf16Length(s);
    // A start past the end appends the new text. REPLACE("abcdef", 3, 2, "X") has from 2 and n 2,
    // giving "ab" + "X" + "ef".
    from = std::min(from, len);
    return CellValue::text(utf16Slice(s, 0, from) + with + utf16Slice(s, from + std::min(n, len - from), len));
}

CellValue fnRept(const FunctionArgs& args, const EvalContext& ctx) {
    const std::string s = argText(args, 0, ctx);
    std::size_t n = count(argNumber(args, 1, ctx));
    // The limit is on UTF-8 bytes, since s.size() counts bytes, not characters.
    if (s.size() * n > 32767) fail(ErrorCode::Value);
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += s;
    return CellValue::text(std::move(out));
}

CellValue fnExact(const FunctionArgs& args, const EvalContext& ctx) {
    return CellValue::boolean(argText(args, 0, ctx) == argText(args, 1, ctx));
}

CellValue fnChar(const FunctionArgs& args, const EvalContext& ctx) {
    double n = std::trunc(argNumber(args, 0, ctx));
    if (n < 1 || n > 255) fail(ErrorCode::Value);
    // Codes past 127 as in the Western (Windows-1252) code page.
    static constexpr char16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                           0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    const int code = static_cast<int>(n);
    // Codes 128 to 159 index kHigh at code - 128. Every other code from 1 to 255 is used as the
    // code point itself.
    char32_t cp = code >= 128 && code < 160 ? kHigh[code - 128] : static_cast<char32_t>(code);
    std::string out;
    appendUtf8(out, cp);
    return CellValue::text(std::move(out));
}

CellValue fnUnichar(const FunctionArgs& args, const EvalContext& ctx) {
    const double n = std::trunc(argNumber(args, 0, ctx));
    // Values outside 1 to 0x10FFFF and the surrogate range 0xD800–0xDFFF give #VALUE!, since
    // neither is a character that can be written as UTF-8.
    if (n < 1 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) fail(ErrorCode::Value);
    std::string out;
    appendUtf8(out, static_cast<char32_t>(n));
    return CellValue::text(std::move(out));
}

CellValue fnUnicode(const FunctionArgs& args, const EvalContext& ctx) {
    // Only the first code point counts, and empty text gives #VALUE!.
    std::u32string cps = codePoints(argText(args, 0, ctx));
    if (cps.empty()) fail(ErrorCode::Value);
    return CellValue::number(static_cast<double>(cps[0]));
}

CellValue fnNumberValue(const FunctionArgs& args, const EvalContext& ctx) {
    std::string t = argText(args, 0, ctx);
    // An argument written as nothing (a Blank node) falls back to the default, just as a missing
    // one does.
    const std::string dec = args.size() > 1 && args[1]->kind != FormulaNode::Kind::Blank ? argText(args, 1, ctx) : ".";
    const std::string group = args.size() > 2 && args[2]->kind != FormulaNode::Kind::Blank ? argText(args, 2, ctx) : ",";
    // Only the first character of each separator is used. An empty decimal separator, or a group
    // separator that starts with the same character, gives #VALUE!.
    if (dec.empty() || (!group.empty() && group[0] == dec[0])) fail(ErrorCode::Value);
    // Spaces and group separators go; the first decimal separator becomes a point.
    std::string plain;
    bool seenDecimal = false;
    for (char c : t) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        if (c == dec[0]) {
            if (seenDecimal) fail(ErrorCode::Value);
            seenDecimal = true;
            plain += '.';
        } else if (!group.empty() && c == group[0]) {
            // A group separator after the decimal gives #VALUE!. One before it is dropped, so
            // "1,234.5" becomes "1234.5".
            if (seenDecimal) fail(ErrorCode::Value);
        } else {
            plain += c;
        }
    }
    if (plain.empty()) return CellValue::number(0);
    // Trailing percent signs each divide by 100.
    double scale = 1;
    // "50%%" becomes 50 × 0.0001 = 0.005.
    while (!plain.empty() && plain.back() == '%') {
        plain.pop_back();
        scale /= 100;
    }
    auto n = numericTextValue(plain);
    if (!n) fail(ErrorCode::Value);
    return CellValue::number(*n * scale);
}

CellValue fnFixed(const FunctionArgs& args, const EvalContext& ctx) {
    const double x = argNumber(args, 0, ctx);
    const double decimals = argNumberOr(args, 1, ctx, 2);
    // A true third argument turns separators off. A blank one is read as false.
    const bool noCommas = args.size() > 2 && args[2]->kind != FormulaNode::Kind::Blank && toBoolean(argValue(args, 2, ctx));
    return CellValue::text(fixedText(x, decimals, !noCommas, ""));
}

CellValue fnDollar(const FunctionArgs& args, const EvalContext& ctx) {
    const double x = argNumber(args, 0, ctx);
    const double decimals = argNumberOr(args, 1, ctx, 2);
    std::string text = fixedText(std::fabs(x), decimals, true, "$");
    // The absolute value is formatted first and wrapped in parentheses only when a nonzero digit
    // shows. So -0.001 with 2 decimals gives "$0.00", not "($0.00)".
    if (x < 0 && text.find_first_of("123456789") != std::string::npos) text = "(" + text + ")";
    return CellValue::text(std::move(text));
}

CellValue fnCode(const FunctionArgs& args, const EvalContext& ctx) {
    std::u32string cps = codePoints(argText(args, 0, ctx));
    if (cps.empty()) fail(ErrorCode::Value);
    // Returns the first code point of the text, the same as UNICODE.
    return CellValue::number(static_cast<double>(cps[0]));
}

}  // namespace qz::fn
