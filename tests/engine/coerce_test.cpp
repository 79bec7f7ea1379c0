// Coercions, value ordering, the UTF-16 text helpers and colour closeness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/formula/coerce.h"
#include "engine/formula/colors.h"
#include "engine/formula/unicode_text.h"

using namespace qz;

namespace {
CellValue num(double d) { return CellValue::number(d); }
CellValue txt(const char* s) { return CellValue::text(std::string(s)); }
CellValue boo(bool b) { return CellValue::boolean(b); }
CellValue err(const char* c) { return CellValue::errorCode(c); }
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();
}  // namespace

TEST(Coerce, ToNumber) {
    struct Case { CellValue v; std::optional<double> want; };
    // Non-finite numbers, empty or blank text, thousands commas, "Infinity", null and errors give
    // no number. Text is trimmed, and hex and exponent forms are read.
    const std::vector<Case> cases = {
        {num(2.5), 2.5},      {num(kInf), std::nullopt}, {num(kNaN), std::nullopt}, {boo(true), 1.0},
        {boo(false), 0.0},    {txt(" 42 "), 42.0},       {txt("0x1F"), 31.0},        {txt("1e3"), 1000.0},
        {txt(""), std::nullopt}, {txt("   "), std::nullopt}, {txt("1,000"), std::nullopt},
        {txt("Infinity"), std::nullopt}, {CellValue(), std::nullopt}, {err("#N/A"), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(toNumber(c.v), c.want) << describe(c.v);
}

TEST(Coerce, ToTextAndErrorsFail) {
    EXPECT_EQ(toText(CellValue()), "");
    EXPECT_EQ(toText(boo(true)), "TRUE");
    // A third prints with 16 significant digits, and 1e21 switches to exponent form.
    EXPECT_EQ(toText(num(1.0 / 3)), "0.3333333333333333");
    EXPECT_EQ(toText(num(1e21)), "1e+21");
    EXPECT_EQ(toText(txt("x")), "x");
    try {
        toText(CellValue::error(FormulaError("#N/A", "lookup failed")));
        FAIL();
    } catch (const FormulaError& e) {
        EXPECT_EQ(e.code, "#N/A");
        EXPECT_EQ(e.message, "lookup failed");  // the error travels whole
    }
    EXPECT_THROW(toBoolean(err("#REF!")), FormulaError);
}

TEST(Coerce, ToBoolean) {
    struct Case { CellValue v; bool want; };
    // NaN counts as true. Text matches TRUE and FALSE in any case, and numeric text goes by its
    // number, so " 0 " and "0.0" are false. Blank text is false, and any other text, even "no", is
    // true.
    const std::vector<Case> cases = {
        {CellValue(), false}, {num(0), false},      {num(-2), true},      {num(kNaN), true},
        {txt(""), false},     {txt("TrUe"), true},  {txt("FALSE"), false}, {txt(" 0 "), false},
        {txt("  "), false},   {txt("0.0"), false},  {txt("2"), true},      {txt("abc"), true},
        {txt("no"), true},    {boo(false), false},
    };
    for (const Case& c : cases) EXPECT_EQ(toBoolean(c.v), c.want) << describe(c.v);
}

TEST(Coerce, CompareValues) {
    struct Case { CellValue a, b; int sign; };
    const std::vector<Case> cases = {
        {CellValue(), CellValue(), 0},
        {CellValue(), txt(""), 0},        // an empty cell equals the empty text
        {CellValue(), num(0), -1},        // but not 0: "" sorts before "0"
        {boo(true), num(1), 0},
        {txt("10"), num(10), 0},
        {txt("10"), txt("9"), 1},         // both numeric text: compared as numbers
        {txt("abc"), txt("ABD"), -1},
        {txt("ABC"), txt("abc"), 0},
        {txt("b"), num(5), 1},            // "b" after "5" as text
        {num(kInf), num(1), 1},           // non-finite: compared as texts, "Infinity" after "1"
        {txt("É"), txt("é"), 0},          // Unicode lower-casing
        // By UTF-16 code units: U+1F600 (surrogates D83D..) sorts before U+FF5E.
        {txt("\xF0\x9F\x98\x80"), txt("\xEF\xBD\x9E"), -1},
    };
    // Each pair is checked both ways, so the comparison must be antisymmetric.
    for (const Case& c : cases) {
        EXPECT_EQ(compareValues(c.a, c.b), c.sign) << describe(c.a) << " vs " << describe(c.b);
        EXPECT_EQ(compareValues(c.b, c.a), -c.sign) << describe(c.b) << " vs " << describe(c.a);
    }
    // An error operand throws rather than being ordered.
    EXPECT_THROW(compareValues(err("#N/A"), num(1)), FormulaError);
}

TEST(Coerce, ErrorValuesForEngineCodesAreShared) {
    // Both forms of a bare #VALUE! yield the same error object; one built with its own message
    // keeps that message.
    EXPECT_EQ(errorValue(ErrorCode::Value).errorPtr(), errorValue(FormulaError("#VALUE!")).errorPtr());
    CellValue own = errorValue(FormulaError("#VALUE!", "Bad column A1"));
    EXPECT_EQ(own.asError().message, "Bad column A1");
}

TEST(UnicodeText, LowerCompareAndUnits) {
    EXPECT_EQ(lowerText("ABC def"), "abc def");
    EXPECT_EQ(lowerText("ÀÉÎ"), "àéî");
    // U+1F600 takes two UTF-16 units, so "a", U+1F600, "b" has length 4, and slice(0, 3) ends just
    // after U+1F600.
    EXPECT_EQ(utf16Length("a\xF0\x9F\x98\x80" "b"), 4u);
    EXPECT_EQ(utf16Length("\xC3\xA9"), 1u);
    EXPECT_EQ(utf16Slice("a\xF0\x9F\x98\x80" "b", 0, 3), "a\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16Slice("a\xF0\x9F\x98\x80" "b", 2, 2), "\xEF\xBF\xBD" "b");  // starts on a trail surrogate
    EXPECT_EQ(utf16Slice("abc", 1, 100), "bc");
    EXPECT_EQ(utf16Slice("abc", 5, 1), "");
    // Found positions count UTF-16 units: U+1F600 fills 0 and 1 and "a" sits at 2, so "b" is at 3.
    // An empty needle searched from past the end returns the length.
    EXPECT_EQ(utf16Find("\xF0\x9F\x98\x80" "ab", "b", 0), 3u);
    EXPECT_EQ(utf16Find("abc", "", 10), 3u);
    EXPECT_EQ(utf16Find("abc", "d", 0), std::string::npos);
    EXPECT_LT(compareUtf16("a", "ab"), 0);
    EXPECT_EQ(compareUtf16("é", "é"), 0);
    EXPECT_GT(compareUtf16("\xEF\xBD\x9E", "\xF0\x9F\x98\x80"), 0);
}

TEST(Colors, CloseWithinEightPerChannel) {
    using O = std::optional<std::string>;
    struct Case { O a, b; bool close; };
    // Channels may differ by up to 8: 0xFF and 0xF7 differ by 8 and are close, while 0xF6 differs
    // by 9 and is not. The "#" is optional, 8-digit values keep their last six digits, and two
    // absent colours count as close.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, true},
        {O("#FF0000"), std::nullopt, false},
        {O("#FF0000"), O("#F70808"), true},
        {O("#FF0000"), O("#F60000"), false},
        {O("#ff0000"), O("#FFFF0000"), true},  // 8 digits: the last 6 count
        {O("#00FF0000"), O("#FF0000"), true},
        {O("FF0000"), O("#FF0000"), true},
        {O("#F00"), O("#FF0000"), false},      // unreadable colour text matches nothing
        {O("#GG0000"), O("#GG0000"), false},
    };
    // Each pair is checked both ways, so closeness must be symmetric.
    for (const Case& c : cases) {
        EXPECT_EQ(colorsClose(c.a, c.b), c.close) << c.a.value_or("none") << " / " << c.b.value_or("none");
        EXPECT_EQ(colorsClose(c.b, c.a), c.close);
    }
}
