/*
 * Exercises the number-format engine through its public calls, comparing the produced text
 * character for character, leading and trailing spaces included. formatValue is the display path,
 * fed a CellValue and a code string. formatColor, builtinFormat, stepDecimals and fitNumberText
 * are checked against the same kinds of codes, and formatAsText runs beside formatValue so the two
 * rule sets can be compared row by row. Most tests are tables of value, code and expected text run
 * through expectTable, which wraps each value as a number cell. Two tests check robustness rather
 * than output: random codes must never throw, and the cached path must match a fresh compileFormat
 * plus formatNumber from several threads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/format/compiled_format.h"
#include "engine/format/fit_width.h"
#include "engine/format/numfmt.h"

using namespace qz;

namespace {

// One table row: the double to format, the code applied to it, and the exact text expected, with
// any padding spaces counted.
struct Case {
    double value;
    const char* code;
    const char* expected;
};

// Every row runs even after a failure, because EXPECT_EQ does not stop the loop; the streamed
// value and code name the failing row in the log.
void expectTable(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(formatValue(CellValue::number(c.value), c.code), c.expected)
            << "value " << c.value << " code " << c.code;
}

const char* kAccounting = R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))";

}  // namespace

// Values that are not numbers bypass the pattern. Text, booleans and errors print their own text,
// and null and empty text print nothing. Non-finite numbers print fixed words under every code in
// the loop, including a date code and the empty code.
TEST(FormatValue, ValuesThatAreNotNumbers) {
    EXPECT_EQ(formatValue(CellValue::null(), "0.00"), "");
    EXPECT_EQ(formatValue(CellValue::text(""), "0.00"), "");
    EXPECT_EQ(formatValue(CellValue::text("12"), "0.00"), "12");  // text is shown as it is
    // Even a code with a fourth, text section leaves text unchanged in the display; the last test
    // shows formatAsText applying such a section.
    EXPECT_EQ(formatValue(CellValue::text("abc"), R"(0;-0;0;"x"@)"), "abc");
    EXPECT_EQ(formatValue(CellValue::boolean(true), "0"), "TRUE");
    EXPECT_EQ(formatValue(CellValue::boolean(false), "General"), "FALSE");
    EXPECT_EQ(formatValue(CellValue::errorCode("#DIV/0!"), "0.00"), "#DIV/0!");
    // Only the code of an error is printed; the message given to FormulaError does not appear.
    EXPECT_EQ(formatValue(CellValue::error(FormulaError("#SPILL!", "spilled")), "General"), "#SPILL!");
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* code : {"General", "0.00", "0%", "m/d/yy", ""}) {
        EXPECT_EQ(formatValue(CellValue::number(inf), code), "Infinity");
        EXPECT_EQ(formatValue(CellValue::number(-inf), code), "-Infinity");
        EXPECT_EQ(formatValue(CellValue::number(std::nan("")), code), "NaN");
    }
}

TEST(FormatValue, GeneralForm) {
    // Plain notation keeps up to ten significant digits (1/3 gives 0.3333333333, 0.1+0.2 gives
    // 0.3). A two-decimal mantissa with exponent is used from 10^11 upward (99999999999 stays
    // plain, 1e11 gives 1.00E+11) and below 10^-6 (0.000001 stays plain, 0.0000001 gives 1.00E-7).
    // Negative zero prints 0, the code matches in any case with surrounding spaces ignored, and @
    // or an empty code act as General. In 999500000000 the mantissa rounds from 9.995 to 10.00, so
    // the exponent moves up to give 1.00E+12.
    expectTable({
        {0, "General", "0"},
        {-0.0, "General", "0"},
        {5, "@", "5"},
        {5, "", "5"},
        {7.25, "  gEnErAl ", "7.25"},
        {12345678901, "General", "12345678901"},
        {99999999999, "General", "99999999999"},
        {-99999999999, "General", "-99999999999"},
        {123456789012, "General", "1.23E+11"},
        {1e11, "General", "1.00E+11"},
        {-4567000000000, "General", "-4.57E+12"},
        {0.0000001, "General", "1.00E-7"},
        {-0.0000001, "General", "-1.00E-7"},
        {0.000001, "General", "0.000001"},
        {-0.5, "General", "-0.5"},
        {1.0 / 3, "General", "0.3333333333"},
        {2.0 / 3, "General", "0.6666666667"},
        {0.1 + 0.2, "General", "0.3"},
        {1234567.891, "General", "1234567.891"},
        {0.00001234567891234, "General", "0.00001234567891"},
        // Ten significant digits of a value at or above 10^10 need an exponent:
        // the value is shown in full instead.
        {12345678901.5, "General", "12345678901.5"},
        // Ties at the last digit round up, on the exact binary value.
        {1234567890.5, "General", "1234567891"},
        {122500000000, "General", "1.23E+11"},
        {999500000000, "General", "1.00E+12"},
        {1.7976931348623157e308, "General", "1.80E+308"},
        {5e-324, "General", "4.94E-324"},
    });
}

TEST(FormatValue, PatternFillerDigitsAndRounding) {
    // 0 always prints a digit and # only a significant one, so 3 under 0.0# gives 3.0 but under
    // #.## gives 3 with no trailing point. Rounding is half away from zero on the stored double:
    // 2.5 and -2.5 give 3 and -3, while 1.005 is stored below the half. A negative that rounds to
    // zero keeps its minus (-0.4 gives -0). Integer digits are never cut: 1e20 prints all 21
    // digits, and 9007199254740993.0 is stored as the nearest double 9007199254740992, which is
    // what prints.
    expectTable({
        {1234.5, "#,##0.00", "1,234.50"},
        {1234.5, "0", "1235"},
        {2.5, "0", "3"},
        {-2.5, "0", "-3"},
        {0.125, "0.00", "0.13"},
        {1.005, "0.00", "1.00"},  // 1.005 × 100 lies just below the half
        {0.999, "0.00", "1.00"},
        {7, "00", "07"},
        {5, "0,000,000", "0,000,005"},
        {2.5, "0.0#", "2.5"},
        {3, "0.0#", "3.0"},
        {3.14159, "0.0##", "3.142"},
        {3, "#.##", "3"},
        {0.5, "#.00", "0.50"},  // one integer digit is always shown
        {0.5, ".00", "0.50"},
        {-0.4, "0", "-0"},
        {1e20, "#,##0", "100,000,000,000,000,000,000"},
        {123456789.123, "0.000", "123456789.123"},
        {0.999999999999, "0.000000000000", "0.999999999999"},
        {1234567.25, "#,##0.0000000000", "1,234,567.2500000000"},
        {9007199254740993.0, "0.0", "9007199254740992.0"},
    });
    // Whole doubles of any size show all their digits.
    std::string huge = formatValue(CellValue::number(1e300), "0.00");
    // 1e300 as a double has 301 integer digits; with .00 that makes 304 characters.
    EXPECT_EQ(huge.size(), 304u);
    // The digits are the exact decimal expansion of the stored double, not a 1 followed by zeros.
    EXPECT_EQ(huge.substr(0, 20), "10000000000000000525");
    EXPECT_EQ(huge.substr(huge.size() - 3), ".00");
    // Sign, 301 digits, the point and 22 decimals: 1 + 301 + 1 + 22 = 325.
    EXPECT_EQ(formatValue(CellValue::number(-1e300), "0.0000000000000000000000").size(), 325u);
}

// Sections split at semicolons outside quotes, and a negative value takes the second section. Sign
// handling: 0;(0) prints (5) with no minus, 0;0 and 0;-0 both print -5 with a single minus, and a
// one-section code gets a minus in front (-$1,234.50). Negative zero picks the zero section.
// Colour, locale and condition brackets are dropped from the output, and a code that is only a tag
// prints the General form. A code with no digit placeholders, such as Total, prints its literal
// for both signs.
TEST(FormatValue, SignsSectionsAndLiterals) {
    // \( and \) are literal parentheses, and _) in the positive section pads with a space as wide
    // as ')'. So 1234.5 prints '$1,234.50 ' and lines up with '($1,234.50)'.
    const char* dollars = R"("$"#,##0.00_);\("$"#,##0.00\))";
    expectTable({
        {-1234, "#,##0_);(#,##0)", "(1,234)"},
        {1234, "#,##0_);(#,##0)", "1,234 "},
        {-5, "0;0", "-5"},
        {-5, "0;-0", "-5"},
        {-5, "0;(0)", "(5)"},
        {-1234.5, dollars, "($1,234.50)"},
        {1234.5, dollars, "$1,234.50 "},
        {-1234.5, R"("$"#,##0.00)", "-$1,234.50"},
        {5, "Total", "Total"},
        {-5, "Total", "Total"},
        {0, R"(0;-0;"zero")", "zero"},
        {-0.0, R"(0;"neg";"zero")", "zero"},
        {-5, R"("a;b"0;"c;d"0)", "-c;d5"},
        {5, R"(0 "#0 items")", "5 #0 items"},
        {5, R"(0\ \k\g)", "5 kg"},
        {5, R"(\00)", "05"},
        {5, "* 0", " 5"},
        {5, "0_)", "5 "},
        {5, "[Red]0", "5"},
        {5, "[$-409]0.0", "5.0"},
        {5, "[>100]0.0", "5.0"},  // a condition's digits are no pattern
        {5, "[Red]", "5"},        // nothing left: the General form
        {5, "[Red]General", "5"},
        {-5, "[Blue]General", "-5"},
        {-5, "General;(General)", "(5)"},
        {1.5, R"(General" kg")", "1.5 kg"},
    });
}

// A % multiplies by 100 before rounding: 0.785 becomes 78.5 and rounds to 79%. Each comma after
// the last digit placeholder divides by 1000, also before rounding. Under #,##0, 1234567 is
// 1234.567 and prints 1,235; under 0.0,, it is 1.234567 and prints 1.2; and -1500 becomes -1.5,
// which rounds away from zero to -2. Under 0, the comma only scales, so 1235 has no grouping.
TEST(FormatValue, PercentThousandsAndScaling) {
    expectTable({
        {0.05, "0%", "5%"},
        {0.785, "0%", "79%"},
        {1.05, "0%", "105%"},
        {-0.05, "0%", "-5%"},
        {0.1234, "0.00%", "12.34%"},
        {0.5, R"(0%" done")", "50 done%"},  // one "%" closes the text
        {0.05, "%", "5%"},
        {1234567, "#,##0,", "1,235"},
        {1234567, "0.0,,", "1.2"},
        {1234567, R"(#,##0,,"M")", "1M"},
        {-1500, "#,##0,", "-2"},
        {1234567, "0,", "1235"},
    });
}

TEST(FormatValue, SpacePlaceholders) {
    expectTable({
        {2.25, "0.0?", "2.25"},
        {2.5, "0.0?", "2.5 "},
        {3, "0.??", "3.  "},
        {5, "??0", "  5"},
        {1234.5, kAccounting, " $ 1,234.50 "},
        {-1234.5, kAccounting, " $ (1,234.50)"},
        {0, kAccounting, " $ -   "},
    });
}

// In fraction codes, the ? or digits after the slash bound the denominator: 1.5 under # ?/? gives
// 1 1/2, and 3/2 when there is no whole part. A written denominator is kept without reducing, so
// 1.25 under # ?/8 gives 1 2/8. Two-digit denominators turn 3.14159 into 3 14/99, 14/99 being
// about 0.14141. A zero fraction or zero whole part leaves spaces in its place (2 gives '2    ',
// 0.5 gives ' 1/2'), and 1e12 falls back to the General form.
TEST(FormatValue, ScientificAndFractions) {
    // E+ always writes the exponent sign, and e- writes only a minus (12345 under 0.0e-0 gives
    // 1.2e4). The exponent takes at least as many digits as zeros follow it, and more when needed
    // (1e100 gives E+100). A mantissa that rounds to 10 moves up an exponent: 999.96 gives 1.0E+3.
    // With ##0 before the point the exponent is a multiple of three, so 12345 prints 12.3E+3.
    expectTable({
        {12345, "0.00E+00", "1.23E+04"},
        {0.00012345, "0.00E+00", "1.23E-04"},
        {-12345, "0.00E+00", "-1.23E+04"},
        {-0.00001, "0.00E+00", "-1.00E-05"},
        {0, "0.00E+00", "0.00E+00"},
        {1e100, "0.00E+00", "1.00E+100"},
        {999.96, "0.0E+0", "1.0E+3"},
        {12345, "##0.0E+0", "12.3E+3"},
        {123456, "##0.0E+0", "123.5E+3"},
        {12345, "0.0e-0", "1.2e4"},
        {1.5, "# ?/?", "1 1/2"},
        {0.5, "# ?/?", " 1/2"},
        {2, "# ?/?", "2    "},
        {1.5, "?/?", "3/2"},
        {0.75, "# ?/4", " 3/4"},
        {1.25, "# ?/8", "1 2/8"},
        {-1.5, "# ?/?", "-1 1/2"},
        {3.14159, "# ?\?/?\?", "3 14/99"},
        {3.25, "# ?\?/?\?", "3  1/4 "},
        {1e12, "?/?", "1.00E+12"},  // too large for a fraction
    });
}

// Serial days map to dates: day 0 prints 1899-12-30 and day 1 prints 1899-12-31. Day 60 prints
// 2/28/00 and day 61 prints 3/1/00, so no February 29 of 1900 is shown. Negative serials count
// back too (-1 gives 1899-12-29), and the fraction is the time of day, 0.75 being 18:00.
TEST(FormatValue, DatesAndTimes) {
    // One second as a fraction of a day, used to build values that sit just below or above a whole
    // second.
    const double second = 1.0 / 86400;
    // m means minutes next to h or s, so 1.5 under mm:ss gives 00:00: the day 1.5 has no minutes
    // or seconds past noon. The display limits names, so mmmm and mmmmm give Jan and dddd gives
    // 01, where formatAsText later gives full names. Brackets give elapsed totals: 1.5 days is 36
    // hours or 2160 minutes. -5 under m/d/yy;@ prints as -5, not a date.
    expectTable({
        {45292.5, "m/d/yy h:mm", "1/1/24 12:00"},
        {45300, "d-mmm-yy", "9-Jan-24"},
        {0.75, "h:mm AM/PM", "6:00 PM"},
        {1.5, "mm:ss", "00:00"},
        {45292, "m/d/yy", "1/1/24"},
        {61, "m/d/yy", "3/1/00"},
        {60, "m/d/yy", "2/28/00"},
        {1, "yyyy-mm-dd", "1899-12-31"},
        {2, "yyyy-mm-dd", "1900-01-01"},
        {0, "yyyy-mm-dd", "1899-12-30"},
        {-1, "yyyy-mm-dd", "1899-12-29"},
        {0.5, "h:mm AM/PM", "12:00 PM"},
        {0, "h:mm AM/PM", "12:00 AM"},
        {0.5, "h:mm", "12:00"},
        {0.75, "hh:mm am/pm", "06:00 PM"},
        {45292, "mmmm", "Jan"},
        {45292, "mmmmm yyyy", "Jan 2024"},
        {45292, "dddd", "01"},
        {45292, "ddd d", "01 1"},
        {45292, "yyy/yy", "2024/24"},
        {45658.25, "dd/mm/yyyy hh:mm:ss", "01/01/2025 06:00:00"},
        {45292.25, R"(yyyy\-mm\-dd "at" h)", "2024-01-01 at 6"},
        {0.25, R"(h\h m\m)", "6h 0m"},
        {0.75, "h A/P", "6 PM"},
        {0.75, "h:mm a/p", "6:00 PM"},
        {45292, "[$-409]m/d/yy", "1/1/24"},
        {45292, "[Red]m/d/yy", "1/1/24"},
        {1.5, "[h]:mm", "36:00"},
        {1.5, "[mm]:ss", "2160:00"},
        {1.5 * second, "mm:ss.0", "00:01.5"},
        {0.5 + 59.7 * second, "h:mm:ss", "12:00:59"},    // milliseconds are dropped
        {0.5 + 59.9996 * second, "h:mm:ss", "12:01:00"}, // ... after rounding to a millisecond
        {-5, "m/d/yy;@", "-5"},
        {1e20, "m/d/yy", "1.00E+20"},  // no calendar date that far out
    });
}

// A workbook in the 1904 date system counts its serial days from 1904-01-01:
// calendar fields move by 1462 days, times of day and elapsed times do not.
TEST(FormatValue, DatesOfThe1904System) {
    // Each row holds both expected texts, so one value and code are formatted under each date
    // system in turn.
    struct Case { double value; const char* code; const char* in1900; const char* in1904; };
    for (const Case& c : std::vector<Case>{
             {0, "yyyy-mm-dd", "1899-12-30", "1904-01-01"},
             {43830, "m/d/yy", "12/31/19", "1/1/24"},
             {43830.75, "d-mmm-yy h:mm AM/PM", "31-Dec-19 6:00 PM", "1-Jan-24 6:00 PM"},
             {1.5, "[h]:mm", "36:00", "36:00"},
             {0.5, "h:mm", "12:00", "12:00"},
             {43830, "#,##0.00", "43,830.00", "43,830.00"},
             {1e20, "m/d/yy", "1.00E+20", "1.00E+20"},
         }) {
        EXPECT_EQ(formatValue(CellValue::number(c.value), c.code), c.in1900) << c.code;
        // Passing true selects the 1904 system. Number patterns, times of day and [h] totals print
        // as in the 1900 system, and 1e20 still falls back to scientific.
        EXPECT_EQ(formatValue(CellValue::number(c.value), c.code, true), c.in1904) << c.code;
    }
}

TEST(FormatColor, TagOfTheChosenSection) {
    // formatColor reads the tag of the section the value selects: -5 picks the second section's
    // [Red], 5 picks an untagged first section and gets nullopt, and 0 picks the third. Names
    // match in any case; an unknown name gives no colour.
    auto color = [](double v, const char* code) { return formatColor(CellValue::number(v), code); };
    EXPECT_EQ(color(-5, "0;[Red]-0"), "#FF0000");
    EXPECT_EQ(color(5, "0;[Red]-0"), std::nullopt);
    EXPECT_EQ(color(0, "[Blue]0;[Red]0;[Green]0"), "#00FF00");
    EXPECT_EQ(color(5, "[BLUE]0"), "#0000FF");
    EXPECT_EQ(color(5, "[magenta]General"), "#FF00FF");
    EXPECT_EQ(color(45292, "[Cyan]m/d/yy"), "#00FFFF");
    EXPECT_EQ(color(5, R"("[Red]"0)"), std::nullopt);  // quoted text is no tag
    EXPECT_EQ(color(5, "[Orange]0"), std::nullopt);
    // Builtin format 8 carries [Red] only in its negative section, as its table check below shows.
    EXPECT_EQ(color(-5, builtinFormat(8)->c_str()), "#FF0000");
    // Text and NaN values get no colour even when the code carries a tag.
    EXPECT_EQ(formatColor(CellValue::text("x"), "[Red]@"), std::nullopt);
    EXPECT_EQ(formatColor(CellValue::number(std::nan("")), "[Red]0"), std::nullopt);
}

TEST(BuiltinFormat, TableAndRendering) {
    // builtinFormat maps numeric ids to code strings and gives nullopt for ids outside its table;
    // the loop below checks a negative id, gaps and 164.
    EXPECT_EQ(builtinFormat(0), "General");
    EXPECT_EQ(builtinFormat(4), "#,##0.00");
    EXPECT_EQ(builtinFormat(5), R"("$"#,##0_);\("$"#,##0\))");
    EXPECT_EQ(builtinFormat(6), R"("$"#,##0_);[Red]\("$"#,##0\))");
    EXPECT_EQ(builtinFormat(8), R"("$"#,##0.00_);[Red]\("$"#,##0.00\))");
    EXPECT_EQ(builtinFormat(22), "m/d/yy h:mm");
    EXPECT_EQ(builtinFormat(38), "#,##0_);[Red](#,##0)");
    EXPECT_EQ(builtinFormat(47), "mm:ss.0");
    for (int id : {-1, 12, 13, 23, 36, 41, 44, 46, 48, 49, 164})
        EXPECT_EQ(builtinFormat(id), std::nullopt) << id;
    // Each row renders a value with a builtin code, and the dereference below needs every listed
    // id to be in the table. Ids 14 to 22 are date and time forms: 20 and 21 print 24-hour time,
    // 18 and 19 use AM/PM.
    struct Rendered {
        int id;
        double value;
        const char* expected;
    };
    for (const Rendered& r : {Rendered{1, 2.5, "3"}, Rendered{3, 1234567, "1,234,567"}, Rendered{5, -1234, "($1,234)"},
                              Rendered{6, 1234, "$1,234 "}, Rendered{9, 0.5, "50%"}, Rendered{10, 0.5, "50.00%"},
                              Rendered{11, 12345, "1.23E+04"}, Rendered{14, 45292, "1/1/24"},
                              Rendered{15, 45292, "1-Jan-24"}, Rendered{16, 45292, "1-Jan"},
                              Rendered{17, 45292, "Jan-24"}, Rendered{18, 0.75, "6:00 PM"},
                              Rendered{19, 0.75, "6:00:00 PM"}, Rendered{20, 0.75, "18:00"},
                              Rendered{21, 0.75, "18:00:00"}, Rendered{22, 45292.75, "1/1/24 18:00"},
                              Rendered{40, -1234.5, "(1,234.50)"}, Rendered{45, 0.75, "00:00"}}) {
        EXPECT_EQ(formatValue(CellValue::number(r.value), *builtinFormat(r.id)), r.expected) << "id " << r.id;
    }
}

// Without a type, text is read as a number where possible (00123 gives 123, 1e3 gives 1000, spaces
// alone give 0), other text stays text, and empty text is null whatever the type. s, str and
// inlineStr keep text as written, padding included. b is true for TRUE in any case or 1, and false
// for anything else, yes included. e wraps the text as a FormulaError.
TEST(ValueFromFile, TypedByCellType) {
    auto number = [](double d) { return CellValue::number(d); };
    struct FileCase {
        const char* text;
        std::optional<std::string_view> type;
        CellValue expected;
    };
    for (const FileCase& c : std::vector<FileCase>{
             {"00123", std::nullopt, number(123)},
             {"1e3", std::nullopt, number(1000)},
             {"3.5", "n", number(3.5)},
             {"-0.25", std::nullopt, number(-0.25)},
             {"  ", std::nullopt, number(0)},
             {"abc", std::nullopt, CellValue::text("abc")},
             {"", std::nullopt, CellValue::null()},
             {"", "s", CellValue::null()},
             {"", "b", CellValue::null()},
             {"12", "s", CellValue::text("12")},
             {" padded ", "str", CellValue::text(" padded ")},
             {"7", "inlineStr", CellValue::text("7")},
             {"TRUE", "b", CellValue::boolean(true)},
             {"1", "b", CellValue::boolean(true)},
             {"tRuE", "b", CellValue::boolean(true)},
             {"0", "b", CellValue::boolean(false)},
             {"yes", "b", CellValue::boolean(false)},
             {"#N/A", "e", CellValue::error(FormulaError("#N/A"))},
             {"#SPILL!", "e", CellValue::error(FormulaError("#SPILL!"))},
         }) {
        CellValue got = valueFromFile(c.text, c.type);
        // describe prints the value actually produced, so a failing row shows both sides.
        EXPECT_TRUE(got.identical(c.expected)) << c.text << " / " << c.type.value_or("(none)") << " gave "
                                               << describe(got);
    }
}

// stepDecimals returns the new code and an id. Decimals are added or dropped after the last digit
// and before a % or exponent, in every section and outside quotes and brackets. General, empty and
// @ become 0.0 going up and 0 going down, the down case paired with id 1. Every other row expects
// 164. Codes with no decimals to drop, dates and pure literals come back unchanged.
TEST(StepDecimals, BothDirections) {
    struct StepCase {
        const char* code;
        int direction;
        const char* expected;
        int id;
    };
    for (const StepCase& c : std::vector<StepCase>{
             {"General", 1, "0.0", 164},
             {"general", -1, "0", 1},
             {"", 1, "0.0", 164},
             {"@", -1, "0", 1},
             {"#,##0.00", 1, "#,##0.000", 164},
             {"#,##0.00", -1, "#,##0.0", 164},
             {"0.0", -1, "0", 164},
             {"0", -1, "0", 164},
             {"0", 1, "0.0", 164},
             {"0%", 1, "0.0%", 164},
             {"0.00%", -1, "0.0%", 164},
             {"0.00E+00", 1, "0.000E+00", 164},
             {"m/d/yy", 1, "m/d/yy", 164},
             {"Total", -1, "Total", 164},
             // Every section steps, so negative values keep the same decimals.
             {"#,##0.00_);(#,##0.00)", 1, "#,##0.000_);(#,##0.000)", 164},
             {R"("$"#,##0_);[Red]\("$"#,##0\))", 1, R"("$"#,##0.0_);[Red]\("$"#,##0.0\))", 164},
             // Digits in quoted text or tags are no pattern.
             {R"("Q4 2020 "0)", 1, R"("Q4 2020 "0.0)", 164},
             {"[$-F800]0.0", -1, "[$-F800]0", 164},
         }) {
        auto [code, id] = stepDecimals(c.code, c.direction);
        EXPECT_EQ(code, c.expected) << c.code << " " << c.direction;
        EXPECT_EQ(id, c.id) << c.code << " " << c.direction;
    }
}

// Codes from files can be anything; formatting must always give some text.
TEST(FormatValue, NeverFailsOnGarbageCodes) {
    // A fixed seed gives the same random codes on every run, so a code printed by a failure can be
    // reproduced.
    std::mt19937 rng(20240601);
    // The alphabet mixes placeholders, section and quote characters, tags, date letters and
    // General's letters, so random codes combine real tokens in broken orders.
    const std::string alphabet = "#0?,.;%Ee+-/\\\"[]_*@$ ()hmsdyAMPGeneralRdBu:123\x01\xff";
    const std::vector<double> values = {0, -0.0, 1, -1, 0.5, -1234.5678, 1e300, -1e300, 1e-300, 5e-324,
                                        45292.75, 2958465, std::numeric_limits<double>::max(),
                                        std::numeric_limits<double>::infinity(), std::nan("")};
    for (int round = 0; round < 4000; ++round) {
        std::string code;
        // Lengths run from 0 to 23, so the empty code is tried too.
        std::size_t length = rng() % 24;
        for (std::size_t k = 0; k < length; ++k) code += alphabet[rng() % alphabet.size()];
        // Every value meets every code, including signed zeros, the largest and smallest doubles,
        // infinity and NaN.
        for (double v : values) {
            EXPECT_NO_THROW({
                formatValue(CellValue::number(v), code);
                formatColor(CellValue::number(v), code);
            }) << code;
        }
        // Odd rounds step up and even rounds step down.
        EXPECT_NO_THROW(stepDecimals(code, round % 2 ? 1 : -1)) << code;
    }
    // Very long patterns.
    std::string longCode = "0." + std::string(400, '0') + "E+" + std::string(50, '0');
    EXPECT_NO_THROW(formatValue(CellValue::number(1.5), longCode));
    // 1.5 rounds to 2 and is padded with zeros to fill the 300 placeholders.
    EXPECT_EQ(formatValue(CellValue::number(1.5), std::string(300, '0')).size(), 300u);
    // 0.5 keeps its digit, and the remaining 39 of the 40 decimal places are zeros.
    EXPECT_EQ(formatValue(CellValue::number(0.5), "0." + std::string(40, '0')), "0.5" + std::string(39, '0'));
}

// The shared cache must give what a fresh compile gives, from many threads
// and past its bound.
TEST(FormatCache, AgreesWithFreshCompileAcrossThreads) {
    std::vector<std::string> codes;
    // Each code carries its index in a quoted literal, so the 5000 codes are all distinct and
    // overflow the cache; k % 7 varies the decimals from none to six.
    for (int k = 0; k < 5000; ++k) codes.push_back("0." + std::string(static_cast<std::size_t>(k % 7), '0') + "\"#" +
                                                   std::to_string(k) + "\"");
    codes.push_back("#,##0.00");
    codes.push_back("m/d/yy h:mm");
    std::vector<std::thread> threads;
    // One counter per thread, so threads never write the same element.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Thread t takes k = t, t+3, t+6 and so on up to twice the code count. Threads 0 and 3
            // walk the same indices, so the same code is formatted concurrently, and each code is
            // visited in both halves of the range.
            for (std::size_t k = static_cast<std::size_t>(t); k < codes.size() * 2; k += 3) {
                const std::string& code = codes[k % codes.size()];
                // The value changes with k, starting at -900, so both negative and positive
                // numbers are compared.
                double v = static_cast<double>(k) * 1.37 - 900;
                // formatNumber over a freshly compiled format is the uncached result that the
                // shared cache must match.
                if (formatValue(CellValue::number(v), code) != formatNumber(compileFormat(code), v)) ++mismatches[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(FitNumberText, NarrowCellsNeverShowACutNumber) {
    // One width unit per character, so `available` counts characters.
    const TextWidth chars = [](std::string_view t) { return static_cast<double>(t.size()); };
    struct Fit {
        double value;
        const char* code;
        double available;
        const char* expected;
    };
    // Only General output is shortened. Decimals are dropped first (-1234567.5 in 8 gives
    // -1234568), then scientific with a shorter mantissa is tried (7 gives -1.2E+6, 5 gives
    // -1E+6), and when nothing fits the cell is filled with # up to the available count (4 gives
    // ####). Explicit number, date, percent and sectioned codes go straight to #. In 99999.96 at
    // width 5, dropping the decimals gives 100000, six characters, so 1E+5 is used.
    const std::vector<Fit> cases = {
        {-1234567.5, "General", 10, "-1234567.5"},  // fits: unchanged
        {-1234567.5, "General", 8, "-1234568"},
        {-1234567.5, "General", 7, "-1.2E+6"},
        {-1234567.5, "General", 5, "-1E+6"},
        {-1234567.5, "General", 4, "####"},
        {8.333333333, "General", 5, "8.333"},
        {8.333333333, "", 1, "8"},
        {8.6, "General", 1, "9"},
        {123456789012, "General", 7, "1.2E+11"},
        {123456789012, "General", 5, "1E+11"},
        {123456789, "General", 8, "1.235E+8"},  // whole numbers go straight to scientific
        {0.000123456, "General", 6, "0.0001"},
        {0.000123456, "General", 5, "1E-4"},     // rounding to zero would lose the value
        {99999.96, "General", 5, "1E+5"},        // fewer decimals carry past the width
        {1234.5, "#,##0.00", 7, "#######"},     // an explicit format is never shortened
        {1234.5, "#,##0.00", 8, "1,234.50"},
        {45292, "m/d/yy", 5, "#####"},
        {0.5, "0%", 2, "##"},
        {-5, "0;(0)", 2, "##"},
        {-5, "0;(0)", 3, "(5)"},
    };
    // The width function counts bytes, which equals characters for these ASCII results.
    for (const Fit& c : cases)
        EXPECT_EQ(fitNumberText(c.value, c.code, c.available, chars), c.expected)
            << c.value << " under " << c.code << " in " << c.available;
}

// TEXT follows the writers where the cell display keeps its own rules; each
// row shows both, so a change to either one shows here.
TEST(FormatAsText, WriterRulesBesideTheDisplay) {
    const double noon = 45292.5;  // 2024-01-01 12:00, a Monday
    // Each row has one value and code with two expectations: text for formatAsText and display for
    // formatValue.
    struct Row { CellValue value; const char* code; const char* text; const char* display; };
    // Where the columns differ, text gives full weekday and month names, a one-letter month for
    // mmmmm, a/p in the case written, and M and y as fields, while the display prints those two
    // letters literally. Text rounds seconds to the shown decimals (6.009 gives 6.01, 5:59:59.6
    // gives 06:00:00) where the display cuts them. Text also honours [<10] conditions, uses six
    // significant digits in General (1.12346E+11), applies @ sections and literals to text, treats
    // a comma before the digits as a literal and takes each % as another factor of 100.
    for (const Row& r : std::vector<Row>{
             {CellValue::number(noon), "dddd, mmmm d", "Monday, January 1", "01, Jan 1"},
             {CellValue::number(noon), "ddd mmmmm yy", "Mon J 24", "01 Jan 24"},
             {CellValue::number(noon), "d-m-y", "1-1-24", "1-1-y"},
             {CellValue::number(noon), "H:M:S", "12:0:0", "12:M:0"},
             {CellValue::number(0.75), "h:mm a/p", "6:00 p", "6:00 PM"},
             {CellValue::number(0.75), "h:mm A/P", "6:00 P", "6:00 PM"},
             {CellValue::number(noon + 6.009 / 86400), "h:m:s.00", "12:0:6.01", "12:0:6.00"},
             {CellValue::number(0.25 - 0.4 / 86400), "hh:mm:ss", "06:00:00", "05:59:59"},
             {CellValue::number(3.14159), "[h]:m:s.000", "75:23:53.376", "75:23:53.376"},
             {CellValue::number(3.14159), "[s].000", "271433.376", "271433.000"},
             {CellValue::number(3.14159), R"([h]" h="h)", "75 h=75", "75 h=3"},
             {CellValue::number(3.14159), R"(s" s, "[m]" min")", "53 s, 4523 min", "53 s, 4523 min"},
             {CellValue::number(-0.0854630), "[h]:mm:ss", "-2:03:04", "-2:56:55"},
             {CellValue::number(10), R"([<10]0" low")", "10", "10 low"},
             {CellValue::number(9), R"([<10]0" low")", "9 low", "9 low"},
             {CellValue::number(10), R"([< 10]0" low";0" high")", "10 high", "10 low"},
             {CellValue::number(5), R"([>=10]0" big";[<0]0" neg";0" small")", "5 small", "5 big"},
             {CellValue::number(112345900000), "General", "1.12346E+11", "1.12E+11"},
             {CellValue::number(1e-9), "General", "0.000000001", "1.00E-9"},
             {CellValue::number(-1e-10), "General", "-1E-10", "-1.00E-10"},
             {CellValue::number(1.2345678912), "General", "1.234567891", "1.234567891"},
             {CellValue::text("jello"), "-@-", "-jello-", "jello"},
             {CellValue::text("jello"), R"("h""I")", "hI", "jello"},
             {CellValue::text("jello"), R"(\h\i)", "hi", "jello"},
             {CellValue::text("x"), R"(0;-0;0;"<"@">")", "<x>", "x"},
             {CellValue::text("x"), "0.00", "x", "x"},
             {CellValue::boolean(true), "[@]", "TRUE", "TRUE"},
             {CellValue::boolean(false), "-@-", "-FALSE-", "FALSE"},
             {CellValue::number(1234.5), "#,##0.00", "1,234.50", "1,234.50"},
             {CellValue::number(1234567), ",#", ",1234567", "1,234,567"},
             {CellValue::number(-1234567), ",0", "-,1234567", "-1,234,567"},
             {CellValue::number(1234567), "#,##.#", "1,234,567.", "1,234,567"},
             {CellValue::number(123.45), "0,0.00%%", "1,234,500.00%%", "12,345.00%"},
             {CellValue::number(0.5), R"(0"%")", "1%", "50%"},  // a quoted sign does not scale
         }) {
        EXPECT_EQ(formatAsText(r.value, r.code), r.text) << r.code;
        EXPECT_EQ(formatValue(r.value, r.code), r.display) << r.code;
    }
    // The 1904 system moves calendar fields, weekday names included.
    EXPECT_EQ(formatAsText(CellValue::number(17816.607951388887), "dddd d-m-yy h:mm:ss", true),
              "Saturday 11-10-52 14:35:27");
}
