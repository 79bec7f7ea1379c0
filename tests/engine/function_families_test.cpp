// The wider function library, family by family: tables of formulas and
// results over small typed workbooks, errors, blanks, text-numbers and limits.
#include <gtest/gtest.h>

#include "engine/formula/functions.h"
#include "engine/formula/serial_date.h"
#include "engine/recalc/recalc.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

using Case = FormulaCase;

// A column of mixed values: numbers, a text-number, text, a boolean, a blank and an error.
const Inputs kColumn = {{"A1", "4"},  {"A2", "=\"7\""}, {"A3", "x"},  {"A4", "=TRUE"},
                        {"A6", "1"},  {"A7", "9"},      {"A8", "4"},  {"C1", "=1/0"}};

// A small price list, sorted by its first column.
const Inputs kTable = {{"D1", "1"},    {"E1", "apple"},  {"F1", "0.5"},  {"D2", "3"}, {"E2", "Banana"},
                       {"F2", "0.25"}, {"D3", "5"},      {"E3", "cherry"}, {"F3", "3"}, {"D4", "7"},
                       {"E4", "date"}, {"F4", "2"}};

}  // namespace

// Cells come from kColumn. A1 is 4, so IFS takes its second test and SWITCH its second pair. XOR
// is TRUE when the count of TRUE values is odd: TRUE, TRUE and A4's TRUE make three, and A6:A8
// holds 1, 9 and 4, three nonzero numbers. ISEVEN(-2.5) truncates to -2, and ISODD reads A2's text
// 7 as a number.
TEST(FunctionFamilies, LogicalAndInformation) {
    expectAll({{"TRUE()", "boolean:TRUE"},
               {"FALSE()", "boolean:FALSE"},
               {"IFNA(NA(),\"none\")", "text:\"none\""},
               {"IFNA(C1,1)", "error:#DIV/0!"},  // only #N/A is replaced
               {"IFS(A1>5,\"big\",A1>3,\"mid\")", "text:\"mid\""},
               {"IFS(A1>5,\"big\")", "error:#N/A"},
               {"SWITCH(A1,1,\"one\",4,\"four\")", "text:\"four\""},
               {"SWITCH(A1,1,\"one\",\"other\")", "text:\"other\""},
               {"SWITCH(A1,\"4\",\"text\")", "error:#N/A"},  // a text 4 is not the number 4
               {"XOR(TRUE,TRUE,A4)", "boolean:TRUE"},
               {"ISBLANK(A5)", "boolean:TRUE"},
               {"ISBLANK(A3)", "boolean:FALSE"},
               {"ISERROR(C1)", "boolean:TRUE"},
               {"ISERR(NA())", "boolean:FALSE"},
               {"ISNA(NA())", "boolean:TRUE"},
               {"ISNUMBER(A2)", "boolean:FALSE"},
               {"ISTEXT(A2)", "boolean:TRUE"},
               {"ISNONTEXT(A5)", "boolean:TRUE"},
               {"ISLOGICAL(A4)", "boolean:TRUE"},
               {"ISEVEN(-2.5)", "boolean:TRUE"},
               {"ISODD(A2)", "boolean:TRUE"},
               {"ISREF(A1:A3)", "boolean:TRUE"},
               {"ISREF(1)", "boolean:FALSE"},
               {"ERROR.TYPE(C1)", "number:2"},
               {"ERROR.TYPE(1)", "error:#N/A"},
               {"TYPE(A3)", "number:2"},
               {"TYPE(A1:A3)", "number:64"},
               {"XOR(A6:A8)", "boolean:TRUE"},  // ranges: their numbers and booleans
               {"XOR(A1:A8,C1)", "error:#DIV/0!"}},
              kColumn);
}

// LOG10(A2*100/7) converts A2's text 7 for arithmetic, giving 100 and then 2. MOD takes the
// divisor's sign, while QUOTIENT truncates toward zero. PRODUCT(A1:A8) multiplies only the numbers
// 4, 1, 9 and 4 to 144, passing over the text-number, the text and the boolean in the range.
TEST(FunctionFamilies, Maths) {
    expectAll({{"ROUND(SIN(PI()/2),10)", "number:1"},
               {"ROUND(COS(0)+TAN(0)+ATAN2(1,1)*4/PI(),10)", "number:2"},
               {"ATAN2(0,0)", "error:#DIV/0!"},
               {"SQRT(-1)", "error:#NUM!"},
               {"LN(0)", "error:#NUM!"},
               {"LOG(8,2)", "number:3"},
               {"LOG10(A2*100/7)", "number:2"},
               {"POWER(2,10)", "number:1024"},
               {"POWER(0,-1)", "error:#DIV/0!"},
               {"INT(-2.5)", "number:-3"},
               {"TRUNC(-2.56,1)", "number:-2.5"},
               {"MOD(-3,2)", "number:1"},
               {"MOD(3,-2)", "number:-1"},
               {"MOD(1,0)", "error:#DIV/0!"},
               {"QUOTIENT(-7,2)", "number:-3"},
               {"ROUNDUP(2.001,2)", "number:2.01"},
               {"ROUNDUP(-2.001,2)", "number:-2.01"},
               {"ROUNDDOWN(2.675,2)", "number:2.67"},
               {"ROUNDDOWN(1234,-2)", "number:1200"},
               {"ROUNDUP(0.1*3,1)", "number:0.3"},  // binary noise does not round up
               {"MROUND(10,3)", "number:9"},
               {"MROUND(-10,3)", "error:#NUM!"},
               {"CEILING(2.1,0.5)", "number:2.5"},
               {"CEILING(-2.1,-1)", "number:-3"},
               {"CEILING(2,-1)", "error:#NUM!"},
               {"FLOOR(2.9,0.5)", "number:2.5"},
               {"FLOOR(1,0)", "error:#DIV/0!"},
               {"CEILING.MATH(-2.1)", "number:-2"},
               {"FLOOR.MATH(-2.1,1,1)", "number:-2"},
               {"EVEN(1.2)", "number:2"},
               {"ODD(-1.2)", "number:-3"},
               {"SIGN(-0.1)", "number:-1"},
               {"DEGREES(PI())", "number:180"},
               {"FACT(5)", "number:120"},
               {"FACT(-1)", "error:#NUM!"},
               {"COMBIN(5,2)", "number:10"},
               {"GCD(12,18)", "number:6"},
               {"LCM(4,6)", "number:12"},
               {"PRODUCT(A1:A8)", "number:144"},  // numbers only in ranges
               {"PRODUCT(A2,2)", "number:2"},     // text in a cell is passed over
               {"PRODUCT(\"7\",2)", "number:14"},  // a text-number written directly counts
               {"SUMSQ(3,4)", "number:25"},
               {"SUMSQ(A1:A3,C1)", "error:#DIV/0!"}},
              kColumn);
}

// Criteria match case-blind, so x picks rows 1, 3 and 4, but B4's abc is not a number. SUMIFS
// gives 10+30 = 40 and AVERAGEIF averages those two to 20; with C>1 only row 3 adds a number, 30.
// COUNTBLANK finds column D's four cells empty, and SUMPRODUCT(B1:B3,C1:C3) is 10+40+90 = 140.
TEST(FunctionFamilies, ConditionalAndArrayAggregates) {
    const Inputs data = {{"A1", "x"}, {"B1", "10"}, {"C1", "1"},  {"A2", "y"}, {"B2", "20"}, {"C2", "2"},
                         {"A3", "x"}, {"B3", "30"}, {"C3", "3"},  {"A4", "X"}, {"B4", "abc"}, {"C4", "4"}};
    expectAll({{"SUMIFS(B1:B4,A1:A4,\"x\")", "number:40"},
               {"SUMIFS(B1:B4,A1:A4,\"x\",C1:C4,\">1\")", "number:30"},
               {"SUMIFS(B1:B4,A1:A3,\"x\")", "error:#VALUE!"},  // ranges of another shape
               {"COUNTIFS(A1:A4,\"x\",C1:C4,\"<4\")", "number:2"},
               {"AVERAGEIF(A1:A4,\"x\",B1:B4)", "number:20"},
               {"AVERAGEIF(A1:A4,\"z\",B1:B4)", "error:#DIV/0!"},
               {"AVERAGEIFS(B1:B4,C1:C4,\">=2\")", "number:25"},
               {"MAXIFS(B1:B4,A1:A4,\"x\")", "number:30"},
               {"MINIFS(B1:B4,A1:A4,\"z\")", "number:0"},
               {"COUNTBLANK(A1:D4)", "number:4"},
               {"SUMPRODUCT(B1:B3,C1:C3)", "number:140"},
               {"SUMPRODUCT((A1:A4=\"x\")*C1:C4)", "number:8"},  // comparisons case-blind, element by element
               {"SUMPRODUCT(B1:B4)", "number:60"},              // text counts as 0
               {"SUMPRODUCT(B1:B3,C1:C2)", "error:#VALUE!"},
               {"SUBTOTAL(9,B1:B4)", "number:60"},
               {"SUBTOTAL(109,B1:B4)", "number:60"},
               {"SUBTOTAL(1,C1:C4)", "number:2.5"},
               {"SUBTOTAL(3,A1:B4)", "number:8"},
               {"SUBTOTAL(12,B1:B4)", "error:#VALUE!"}},
              data);
    // AGGREGATE: options 2, 3, 6 and 7 pass over errors; the others fail with them.
    const Inputs withError = {{"A1", "5"}, {"A2", "=1/0"}, {"A3", "1"}, {"A4", "3"}, {"A5", "3"}};
    // Each case evaluates alone over A1:A5. A2 is an error, so the values that survive are 5, 1, 3
    // and 3: option 6 sums them to 12, the median is 3, and LARGE with k=9 runs out of values. The
    // .EXC forms need p of at least 1/(n+1) = 0.2, so 0.1 fails; QUARTILE.EXC 1 sits at position
    // 1.25, between 1 and 3, giving 1.5. Dividing by (A1:A5<4) turns 5 into #DIV/0!, which option
    // 6 drops and option 4 returns.
    for (const Case& c : std::vector<Case>{{"AGGREGATE(9,6,A1:A5)", "number:12"},
                                           {"AGGREGATE(9,4,A1:A5)", "error:#DIV/0!"},
                                           {"AGGREGATE(4,3,A1:A5)", "number:5"},
                                           {"AGGREGATE(12,6,A1:A5)", "number:3"},
                                           {"AGGREGATE(13,6,A1:A5)", "number:3"},
                                           {"AGGREGATE(14,6,A1:A5,2)", "number:3"},
                                           {"AGGREGATE(15,6,A1:A5,1)", "number:1"},
                                           {"AGGREGATE(16,6,A1:A5,0.5)", "number:3"},
                                           {"AGGREGATE(17,6,A1:A5,4)", "number:5"},
                                           {"AGGREGATE(14,6,A1:A5,9)", "error:#NUM!"},
                                           {"AGGREGATE(18,6,A1:A5,0.5)", "number:3"},
                                           {"AGGREGATE(18,6,A1:A5,0.1)", "error:#NUM!"},
                                           {"AGGREGATE(19,6,A1:A5,1)", "number:1.5"},
                                           {"AGGREGATE(19,6,A1:A5,4)", "error:#NUM!"},
                                           {"AGGREGATE(14,6,A1:A5/(A1:A5<4),1)", "number:3"},
                                           {"AGGREGATE(14,4,A1:A5/(A1:A5<4),1)", "error:#DIV/0!"},
                                           {"AGGREGATE(9,8,A1:A5)", "error:#VALUE!"},
                                           {"AGGREGATE(20,6,A1:A5)", "error:#VALUE!"}})
        EXPECT_EQ(result(c.formula, withError), c.expected) << "=" << c.formula;
    // MODE's tie goes to the value seen first, in AGGREGATE as in MODE.SNGL.
    EXPECT_EQ(result("AGGREGATE(13,0,A1:A4)", {{"A1", "7"}, {"A2", "2"}, {"A3", "2"}, {"A4", "7"}}), "number:7");
    // A subtotal inside a subtotal's range is not counted twice.
    EXPECT_EQ(result("SUBTOTAL(9,A1:A3)", {{"A1", "1"}, {"A2", "2"}, {"A3", "=SUBTOTAL(9,A1:A2)"}}), "number:3");
}

// AGGREGATE's options: 0–3 leave nested totals out, 4–7 count them; odd
// options pass over hidden rows.
TEST(FunctionFamilies, AggregateOptionsSkipNestedTotalsAndHiddenRows) {
    // A2 (10) sits in a hidden row and A3 holds a nested total of 11. Option 0 drops the total but
    // keeps the hidden row, 1+10+100 = 111; option 1 drops both, 101; option 4 keeps both, 122;
    // option 5 drops only the hidden row, 112. COUNT under option 7 sees 1, 11 and 100, which is
    // 3.
    Workbook wb = typeInto({{"A1", "1"}, {"A2", "10"}, {"A3", "=SUBTOTAL(9,A1:A2)"}, {"A4", "100"}});
    // Indexed by row number, so row 2 is replaced; the value's last field marks it hidden.
    wb.mutSheet(0).rows.mut()[2] = RowFormat{2, 15, true};
    const std::vector<Case> cases = {{"AGGREGATE(9,0,A1:A4)", "number:111"}, {"AGGREGATE(9,1,A1:A4)", "number:101"},
                                     {"AGGREGATE(9,4,A1:A4)", "number:122"}, {"AGGREGATE(9,5,A1:A4)", "number:112"},
                                     {"AGGREGATE(2,7,A1:A4)", "number:3"}};
    // Every case goes into the same workbook, in B10 downward, outside the range it reads, so one
    // recalculation computes them all and none reads another.
    for (std::size_t i = 0; i < cases.size(); ++i)
        setCellInput(wb.mutSheet(0), 10 + static_cast<int>(i), 2, std::string("=") + cases[i].formula);
    recalculate(wb);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(describe(valueAt(wb, "B" + std::to_string(10 + i))), cases[i].expected) << cases[i].formula;
}

// A1:A8 offers only the numbers 4, 1, 9 and 4, sorted as 1, 4, 4, 9. The median and the mode are
// 4, and LARGE with k=5 runs out. QUARTILE 1 sits 0.75 of the way from 1 to 4, giving 3.25;
// PERCENTILE.EXC 0.25 sits at position 1.25, giving 1.75; QUARTILE.EXC 3 sits at 3.75, between 4
// and 9, giving 7.75. In MODE(A7,A1,A7,A1), 9 and 4 tie and 9 came first.
TEST(FunctionFamilies, Statistics) {
    expectAll({{"MEDIAN(A1:A8)", "number:4"},
               {"MEDIAN(1,2,3,10)", "number:2.5"},
               {"MEDIAN(A3:A5)", "error:#NUM!"},
               {"MODE(A1:A8)", "number:4"},
               {"MODE(1,2,3)", "error:#N/A"},
               {"LARGE(A1:A8,1)", "number:9"},
               {"SMALL(A1:A8,2)", "number:4"},
               {"LARGE(A1:A8,5)", "error:#NUM!"},
               {"STDEV(2,4,4,4,5,5,7,9)", "number:2.138089935299395"},
               {"STDEV.P(2,4,4,4,5,5,7,9)", "number:2"},
               {"VAR.S(1,2,3,4)", "number:1.6666666666666667"},
               {"VARP(1,2,3,4)", "number:1.25"},
               {"STDEV(1)", "error:#DIV/0!"},
               {"RANK(4,A1:A8)", "number:2"},
               {"RANK(4,A1:A8,1)", "number:2"},
               {"RANK(5,A1:A8)", "error:#N/A"},
               {"PERCENTILE(A1:A8,0.5)", "number:4"},
               {"QUARTILE(A1:A8,1)", "number:3.25"},
               {"QUARTILE(A1:A8,5)", "error:#NUM!"},
               {"PERCENTILE.EXC(A1:A8,0.5)", "number:4"},
               {"PERCENTILE.EXC(A1:A8,0.25)", "number:1.75"},
               {"PERCENTILE.EXC(A1:A8,0.1)", "error:#NUM!"},
               {"QUARTILE.EXC(A1:A8,3)", "number:7.75"},
               {"QUARTILE.EXC(A1:A8,0)", "error:#NUM!"},
               {"MODE(A7,A1,A7,A1)", "number:9"},
               {"ROUND(CORREL(A6:A8,A6:A8),12)", "number:1"},
               {"ROUND(FORECAST(4,A6:A8,A6:A8),12)", "number:4"},
               {"STDEV(A1:A3,C1)", "error:#DIV/0!"}},
              kColumn);
}

// B1 is empty. TEXTJOIN with TRUE drops it, with FALSE it leaves an empty piece between two
// dashes, and TEXT reads it as 0. MID counts characters, so each accented letter in A3 takes one
// position. SUBSTITUTE's fourth argument replaces only that occurrence, and a REPLACE that starts
// past the end appends.
TEST(FunctionFamilies, Text) {
    const Inputs cells = {{"A2", "2.5"}, {"A3", "héllo wörld"}, {"A4", "=TRUE"}, {"C9", "=1/0"}};
    expectAll({{"CONCATENATE(\"a\",A2,A4)", "text:\"a2.5TRUE\""},
               {"CONCAT(A2:A4,\"!\")", "text:\"2.5héllo wörldTRUE!\""},
               {"TEXTJOIN(\"-\",TRUE,A2,B1,\"z\")", "text:\"2.5-z\""},
               {"TEXTJOIN(\"-\",FALSE,A2,B1,\"z\")", "text:\"2.5--z\""},
               {"TEXT(A2,\"0.00\")", "text:\"2.50\""},
               {"TEXT(\"1234.5\",\"#,##0\")", "text:\"1,235\""},
               {"TEXT(45000,\"yyyy-mm-dd\")", "text:\"2023-03-15\""},
               {"TEXT(45000,\"dddd d mmmm\")", "text:\"Wednesday 15 March\""},
               {"TEXT(A4,\"-@-\")", "text:\"-TRUE-\""},
               {"TEXT(B1,\"0.0\")", "text:\"0.0\""},
               {"TEXT(C9,\"0\")", "error:#DIV/0!"},
               {"VALUE(\"12.5\")", "number:12.5"},
               {"VALUE(\"abc\")", "error:#VALUE!"},
               {"MID(A3,2,4)", "text:\"éllo\""},
               {"MID(A3,0,1)", "error:#VALUE!"},
               {"MID(A3,50,1)", "text:\"\""},
               {"UPPER(A3)", "text:\"HÉLLO WÖRLD\""},
               {"LOWER(\"ÀB\")", "text:\"àb\""},
               {"PROPER(A3)", "text:\"Héllo Wörld\""},
               {"PROPER(\"o'neil 2nd\")", "text:\"O'Neil 2Nd\""},
               {"TRIM(\"  a   b  \")", "text:\"a b\""},
               {"CLEAN(\"a\"&CHAR(10)&\"b\")", "text:\"ab\""},
               {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\")", "text:\"a+b+c\""},
               {"SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", "text:\"a-b+c\""},
               {"SUBSTITUTE(\"abc\",\"\",\"x\")", "text:\"abc\""},
               {"REPLACE(\"abcdef\",2,3,\"X\")", "text:\"aXef\""},
               {"REPLACE(\"abc\",9,1,\"X\")", "text:\"abcX\""},
               {"REPT(\"ab\",3)", "text:\"ababab\""},
               {"REPT(\"ab\",-1)", "error:#VALUE!"},
               {"EXACT(\"a\",\"A\")", "boolean:FALSE"},
               {"CHAR(65)&CHAR(128)", "text:\"A€\""},
               {"CHAR(0)", "error:#VALUE!"},
               {"CODE(\"A\")", "number:65"},
               {"CODE(\"\")", "error:#VALUE!"}},
              cells);
}

// TEXT reads dates in the workbook's own date system.
TEST(FunctionFamilies, TextOfDatesIn1904Workbooks) {
    // The flag is set on the base workbook that typeInto fills, so the typed formulas are computed
    // in the 1904 system; the [h] format shows 1.5 days as 36 hours rather than wrapping at 24.
    Workbook wb = newWorkbook();
    wb.date1904 = true;
    wb = typeInto({{"A1", "=TEXT(0,\"yyyy-mm-dd\")"}, {"A2", "=TEXT(1.5,\"[h]:mm\")"}}, wb);
    recalculate(wb);
    EXPECT_EQ(describe(valueAt(wb, "A1")), "text:\"1904-01-01\"");
    EXPECT_EQ(describe(valueAt(wb, "A2")), "text:\"36:00\"");
}

// Date functions read and give serials of the workbook's date system: in a
// 1904 workbook day 0 is 1904-01-01, and a day before it is #NUM!.
TEST(FunctionFamilies, DateFunctionsIn1904Workbooks) {
    struct Case {
        const char* formula;
        const char* expected;
    };
    // Serial 42369 is the same day as the text given to DATEVALUE, so DATEDIF from day 0 counts
    // 116 whole years. EDATE adds a month of 31 days, and EOMONTH lands 30 days on. From 42369 to
    // 42375 there are five weekdays, and A1's holiday at 42370 removes one, leaving 4.
    const Case cases[] = {
        {"DATE(1904,1,1)", "number:0"},
        {"DATE(2020,1,1)", "number:42369"},
        {"DATE(1903,12,31)", "error:#NUM!"},
        {"YEAR(0)&\"-\"&MONTH(0)&\"-\"&DAY(0)", "text:\"1904-1-1\""},
        {"YEAR(42369)", "number:2020"},
        {"WEEKDAY(0)", "number:6"},  // 1904-01-01 was a Friday
        {"EDATE(42369,1)", "number:42400"},
        {"EOMONTH(42369,0)", "number:42399"},
        {"DATEVALUE(\"2020-01-01\")", "number:42369"},
        {"YEAR(\"2020-01-01\")", "number:2020"},  // a date in text is the same day in either system
        {"DAYS(42400,42369)", "number:31"},
        {"WORKDAY(42369,1)", "number:42370"},  // Wednesday 1 January 2020 to Thursday
        {"NETWORKDAYS(42369,42375,A1)", "number:4"},  // A1 holds Thursday 2 January as a holiday
        {"DATEDIF(0,42369,\"y\")", "number:116"},
    };
    Workbook wb = newWorkbook();
    wb.date1904 = true;
    Inputs inputs{{"A1", "42370"}};
    // Each case goes into column B, row i+1, of one workbook whose A1 holds the holiday, and all
    // of them are computed by the single recalculation below.
    for (std::size_t i = 0; i < std::size(cases); ++i) inputs.push_back({"B" + std::to_string(i + 1), std::string("=") + cases[i].formula});
    wb = typeInto(inputs, wb);
    recalculate(wb);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(describe(valueAt(wb, "B" + std::to_string(i + 1))), cases[i].expected) << cases[i].formula;
}

// kTable's keys are 1, 3, 5 and 7 in column D. An approximate VLOOKUP of 6 stops at 5 and returns
// F3's 3, while 0 lies below the first key. HLOOKUP matches BANANA to E2 case-blind and reads the
// next row, cherry. ROWS*10+COLUMNS is 4*10+3 = 43, and ROW() and COLUMN() show each formula sits
// in Z1000. XLOOKUP for the missing 4 falls back to 3 (Banana) or 5 (cherry), depending on the
// match mode.
TEST(FunctionFamilies, LookupAndReference) {
    expectAll({{"VLOOKUP(5,D1:F4,2,FALSE)", "text:\"cherry\""},
               {"VLOOKUP(6,D1:F4,3)", "number:3"},  // sorted: the last key not above
               {"VLOOKUP(6,D1:F4,3,FALSE)", "error:#N/A"},
               {"VLOOKUP(0,D1:F4,2)", "error:#N/A"},
               {"VLOOKUP(5,D1:F4,4,FALSE)", "error:#REF!"},
               {"VLOOKUP(5,D1:F4,0,FALSE)", "error:#VALUE!"},
               {"VLOOKUP(\"5\",D1:F4,2,FALSE)", "error:#N/A"},  // a text 5 is not the number 5
               {"HLOOKUP(\"BANANA\",E2:F3,2,FALSE)", "text:\"cherry\""},
               {"MATCH(\"CH*\",E1:E4,0)", "number:3"},
               {"MATCH(4,D1:D4)", "number:2"},
               {"MATCH(8,D1:D4,1)", "number:4"},
               {"MATCH(\"zz\",E1:E4,0)", "error:#N/A"},
               {"INDEX(D1:F4,3,2)", "text:\"cherry\""},
               {"INDEX(E1:E4,4)", "text:\"date\""},
               {"INDEX(D1:F1,3)", "number:0.5"},
               {"INDEX(D1:F4,5,1)", "error:#REF!"},
               {"INDEX(F1:F4,MATCH(\"date\",E1:E4,0))", "number:2"},
               {"CHOOSE(2,\"a\",\"b\")", "text:\"b\""},
               {"CHOOSE(3,\"a\",\"b\")", "error:#VALUE!"},
               {"ROW(D3)", "number:3"},
               {"COLUMN(E1:F4)", "number:5"},
               {"ROWS(D1:F4)*10+COLUMNS(D1:F4)", "number:43"},
               {"ROW()", "number:1000"},
               {"COLUMN()", "number:26"},
               {"HYPERLINK(\"http://x\",\"go\")", "text:\"go\""},
               {"XLOOKUP(\"BANANA\",E1:E4,F1:F4)", "number:0.25"},
               {"XLOOKUP(4,D1:D4,E1:E4)", "error:#N/A"},
               {"XLOOKUP(4,D1:D4,E1:E4,\"none\")", "text:\"none\""},
               {"XLOOKUP(4,D1:D4,E1:E4,,-1)", "text:\"Banana\""},  // else the next smaller
               {"XLOOKUP(4,D1:D4,E1:E4,,1)", "text:\"cherry\""},   // else the next larger
               {"XLOOKUP(\"d*\",E1:E4,D1:D4,,2)", "number:7"},
               {"XLOOKUP(1,D1:D4,E1:E3)", "error:#VALUE!"},
               {"XLOOKUP(\"x\",D1:F1,D4:F4)", "error:#N/A"}},
              kTable);
    // Exact lookups probe an index built once per recalculation: the first of
    // equal keys wins, texts ignore case, -0 is 0, and an edit is seen at once.
    const Inputs dup = {{"A1", "k"}, {"B1", "1"}, {"A2", "K"}, {"B2", "2"}, {"A3", "0"}, {"B3", "3"},
                        {"C1", "=VLOOKUP(\"K\",A1:B3,2,FALSE)"}, {"C2", "=MATCH(-0,A1:A3,0)"},
                        {"C3", "=XLOOKUP(\"k\",A1:A3,B1:B3)"}, {"C4", "=VLOOKUP(TRUE,A1:B3,2,FALSE)"}};
    // A1's k and A2's K are equal keys case-blind, and A3 holds 0. The exact lookups return B1's
    // 1, MATCH finds -0 at position 3, and TRUE matches no key.
    Workbook wb = computed(dup);
    EXPECT_EQ(describe(valueAt(wb, "C1")), "number:1");
    EXPECT_EQ(describe(valueAt(wb, "C2")), "number:3");
    EXPECT_EQ(describe(valueAt(wb, "C3")), "number:1");
    EXPECT_EQ(describe(valueAt(wb, "C4")), "error:#N/A");
    // Changing A1 (row 1, column 1) removes the first k, so after commitEdit the lookups find A2
    // and return 2.
    setCellInput(wb.mutSheet(0), 1, 1, "z");
    commitEdit(wb);
    EXPECT_EQ(describe(valueAt(wb, "C1")), "number:2");
    EXPECT_EQ(describe(valueAt(wb, "C3")), "number:2");
}

// Serial 45351 falls on a Thursday, so WEEKDAY gives 5 counting Sunday as 1 and 4 under type 2,
// which starts at Monday; serial 1 is a Sunday. TIME(12,30,0) is 12.5/24 of a day. 0.75 of a day
// is 18 hours, so HOUR*100+MINUTE is 1800.
TEST(FunctionFamilies, DatesAndTimes) {
    expectAll({{"DATE(2024,2,29)", "number:45351"},
               {"DATE(2024,14,1)", "number:45689"},  // months past December roll into the next year
               {"DATE(1900,2,29)", "number:60"},     // the system's own leap day
               {"DATE(1900,3,1)", "number:61"},
               {"DATE(99,1,1)", "number:36161"},     // short years count from 1900
               {"DATE(-1,1,1)", "error:#NUM!"},
               {"YEAR(45351)*10000+MONTH(45351)*100+DAY(45351)", "number:20240229"},
               {"DAY(60)", "number:29"},
               {"YEAR(\"2024-02-29\")", "number:2024"},
               {"MONTH(-1)", "error:#NUM!"},
               {"TIME(12,30,0)", "number:0.5208333333333334"},
               {"HOUR(0.75)*100+MINUTE(0.75)", "number:1800"},
               {"SECOND(TIME(1,2,3))", "number:3"},
               {"WEEKDAY(45351)", "number:5"},
               {"WEEKDAY(45351,2)", "number:4"},
               {"WEEKDAY(1)", "number:1"},
               {"EDATE(DATE(2024,1,31),1)", "number:45351"},  // clipped to the month's end
               {"EOMONTH(DATE(2024,1,15),1)", "number:45351"},
               {"EOMONTH(DATE(2024,3,15),-1)", "number:45351"},
               {"DAYS(DATE(2024,3,1),DATE(2024,2,1))", "number:29"}});
    // serialFromIso returns an optional serial. A time part adds a fraction of a day, here half a
    // day, and the zero day maps to 0.
    EXPECT_EQ(serialFromIso("2024-02-29T12:00:00"), 45351.5);
    EXPECT_EQ(serialFromIso("1899-12-30"), 0.0);
    // A month of 13 and a two-digit year are both refused, giving an empty result.
    EXPECT_FALSE(serialFromIso("2024-13-01"));
    EXPECT_FALSE(serialFromIso("24-01-01"));
}

// An omitted argument reads as blank. ROUND's digits become 0, so 2.5 rounds to 3. VLOOKUP's blank
// flag asks for an exact match, and 2 is not among the keys 1, 3, 5 and 7. MID's blank start is 0,
// which is below the first character.
TEST(FunctionFamilies, OmittedArgumentsAreBlank) {
    expectAll({{"IF(FALSE,1,)", "number:0"},  // a blank result shows as 0
               {"IF(TRUE,,2)", "number:0"},
               {"ROUND(2.5,)", "number:3"},
               {"SUM(1,,2)", "number:3"},
               {"VLOOKUP(2,D1:E4,2,)", "error:#N/A"},  // a blank match flag means an exact match
               {"CONCATENATE(\"a\",,\"b\")", "text:\"ab\""},
               {"MID(\"abc\",,1)", "error:#VALUE!"}},
              kTable);
}

// The _xlfn. prefix is set aside to bind the function, so an unknown name behind it still fails
// with #NAME?.
TEST(FunctionFamilies, PrefixedNamesBindAndKeepTheirPrefix) {
    expectAll({{"_xlfn.STDEV.S(1,2,3,4)", "number:1.2909944487358056"},
               {"_xlfn.CONCAT(\"a\",\"b\")", "text:\"ab\""},
               {"_xlfn.NOSUCH(1)", "error:#NAME?"}});
    // With no arguments, makeCall only binds. The call keeps the written name upper-cased with its
    // prefix, while the bound function carries the bare name.
    auto call = makeCall("_xlfn.IFS", {});
    ASSERT_NE(call->function, nullptr);
    EXPECT_EQ(call->function->name, "IFS");
    EXPECT_EQ(call->name, "_XLFN.IFS");
}

// findFunction returns a pointer to the function's entry, checked before isVolatile is read. With
// equal bounds RANDBETWEEN has only one choice, 3, and a lower bound above the upper gives #NUM!,
// so these results do not depend on chance. RAND is checked only for its range: at least 0 and
// below 1.
TEST(FunctionFamilies, VolatileRowsAreTheClockAndChance) {
    for (const char* name : {"TODAY", "NOW", "RAND", "RANDBETWEEN"}) {
        const FunctionInfo* f = findFunction(name);
        ASSERT_NE(f, nullptr) << name;
        EXPECT_TRUE(f->isVolatile) << name;
    }
    EXPECT_FALSE(findFunction("DATE")->isVolatile);
    EXPECT_EQ(result("RANDBETWEEN(3,3)"), "number:3");
    EXPECT_EQ(result("RANDBETWEEN(4,3)"), "error:#NUM!");
    EXPECT_EQ(result("AND(RAND()>=0,RAND()<1)"), "boolean:TRUE");
}

// valuesMatch treats a number and a text holding an ISO date as equal when the text names that
// serial's day. 45351 agrees with the text, while 45352 is one day later and does not.
TEST(FunctionFamilies, StoredIsoDatesMatchComputedSerials) {
    EXPECT_TRUE(valuesMatch(CellValue::number(45351), CellValue::text("2024-02-29")));
    EXPECT_TRUE(valuesMatch(CellValue::number(0), CellValue::text("1899-12-30")));
    EXPECT_FALSE(valuesMatch(CellValue::number(45352), CellValue::text("2024-02-29")));
}

// Full-width inputs are two's complement: ten hex f digits and ten binary ones both read as -1,
// and DEC2BIN(-1) writes the ten ones back. An eleventh digit is too long. DEC2HEX with 1 place
// cannot fit FF, and 512 lies outside what ten binary digits hold. DELTA and GESTEP compare
// against 0 when the second argument is omitted.
TEST(FunctionFamilies, EngineeringBases) {
    expectAll({{"HEX2DEC(\"FF\")", "number:255"},
               {"HEX2DEC(\"ffffffffff\")", "number:-1"},
               {"HEX2DEC(\"G1\")", "error:#NUM!"},
               {"HEX2DEC(\"12345678901\")", "error:#NUM!"},
               {"BIN2DEC(1010)", "number:10"},
               {"BIN2DEC(\"1111111111\")", "number:-1"},
               {"OCT2HEX(\"17\")", "text:\"F\""},
               {"DEC2HEX(255,4)", "text:\"00FF\""},
               {"DEC2HEX(255,1)", "error:#NUM!"},
               {"DEC2BIN(-1)", "text:\"1111111111\""},
               {"DEC2BIN(512)", "error:#NUM!"},
               {"DEC2OCT(\"8\")", "text:\"10\""},
               {"HEX2BIN(\"1F\",8)", "text:\"00011111\""},
               {"DELTA(2,2)", "number:1"},
               {"DELTA(1)", "number:0"},
               {"GESTEP(-1)", "number:0"}});
}

// SUMX2MY2 is (4-1)+(9-1) = 11, SUMX2PY2 is (4+1)+(9+1) = 15 and SUMXMY2 is 1+4 = 5; a one-cell
// second range does not pair with two cells. AVEDEV of 1 to 4 averages the deviations 1.5, 0.5,
// 0.5 and 1.5 to 1, and DEVSQ(D1:D3) is 1+0+1 = 2. The products of deviations of D and E sum to 4,
// divided by 3 for COVARIANCE.P and by 2 for COVARIANCE.S.
TEST(FunctionFamilies, HyperbolicSpreadAndPairs) {
    const Inputs cells = {{"A1", "2"}, {"A2", "3"}, {"B1", "1"}, {"B2", "1"}, {"C1", "4"}, {"C2", "=TRUE"},
                          {"C3", "x"}, {"D1", "1"}, {"D2", "2"}, {"D3", "3"}, {"E1", "2"}, {"E2", "4"}, {"E3", "6"}};
    expectAll({{"ROUND(SINH(1),6)", "number:1.175201"},
               {"ROUND(ACOSH(2),6)", "number:1.316958"},
               {"ACOSH(0.5)", "error:#NUM!"},
               {"ATANH(1)", "error:#NUM!"},
               {"TANH(0)", "number:0"},
               {"SUMX2MY2(A1:A2,B1:B2)", "number:11"},
               {"SUMX2PY2(A1:A2,B1:B2)", "number:15"},
               {"SUMXMY2(A1:A2,B1:B2)", "number:5"},
               {"SUMXMY2(A1:A2,B1)", "error:#N/A"},
               {"AVEDEV(1,2,3,4)", "number:1"},
               {"DEVSQ(D1:D3)", "number:2"},
               {"DEVSQ(C3)", "error:#NUM!"},
               {"AVERAGEA(C1:C4)", "number:1.6666666666666667"},  // 4, TRUE as 1, text as 0; the blank left out
               {"AVERAGE(C1:C4)", "number:2.5"},  // the basic set reads the boolean as 1, not the text
               {"MAXA(C2:C3)", "number:1"},
               {"MINA(C1:C3)", "number:0"},
               {"AVERAGEA(\"x\")", "error:#VALUE!"},
               {"ROUND(COVARIANCE.P(D1:D3,E1:E3),12)", "number:1.333333333333"},
               {"COVARIANCE.S(D1:D3,E1:E3)", "number:2"},
               {"ISO.CEILING(-2.5,2)", "number:-2"},
               {"FLOOR.PRECISE(-2.5,2)", "number:-4"},
               {"CEILING.PRECISE(4.1,-2)", "number:6"}},
              cells);
}

// With flows of -100, 60 and 60 at 10%, NPV discounts each value from period one: -100/1.1 +
// 60/1.21 + 60/1.331 = 3.7566. B1:B2 holds only positive flows, so IRR finds no rate. FV at a zero
// rate is simply 10 × 100; with type 1, payments fall at the start of each period, so 110 + 121 =
// 231. RATE is given PMT's own result back, so it returns 5% a year.
TEST(FunctionFamilies, Financial) {
    const Inputs flows = {{"A1", "-100"}, {"A2", "60"}, {"A3", "60"}, {"B1", "5"}, {"B2", "7"}};
    expectAll({{"ROUND(PMT(0.05/12,60,10000),6)", "number:-188.712336"},
               {"ROUND(FV(0.05/12,60,-100),6)", "number:6800.608284"},
               {"ROUND(PV(0.05/12,60,-100),6)", "number:5299.070632"},
               {"ROUND(NPER(0.01,-100,1000),6)", "number:10.588644"},
               {"ROUND(RATE(60,-188.7123364401099,10000)*12,9)", "number:0.05"},
               {"ROUND(NPV(0.1,A1:A2,A3),6)", "number:3.756574"},
               {"ROUND(IRR(A1:A3),9)", "number:0.130662386"},
               {"IRR(B1:B2)", "error:#NUM!"},
               {"FV(0,10,-100)", "number:1000"},
               {"ROUND(FV(0.1,2,-100,0,1),6)", "number:231"},
               {"PMT(0.1,0,100)", "error:#NUM!"}},
              flows);
}

// NUMBERVALUE takes the decimal and group separators as arguments, so with a comma as decimal and
// a point as group, 1.234,5 is 1234.5. Blanks are dropped, a trailing % divides by 100, group
// separators may stand anywhere, and a second decimal point fails. FIXED rounds half away from
// zero, and to the left for negative places; DOLLAR puts negatives in parentheses unless they
// round to zero.
TEST(FunctionFamilies, TextNumbersAndCodePoints) {
    expectAll({{"UNICHAR(9731)", "text:\"☃\""},
               {"UNICODE(\"☃x\")", "number:9731"},
               {"UNICHAR(0)", "error:#VALUE!"},
               {"UNICHAR(55296)", "error:#VALUE!"},
               {"NUMBERVALUE(\"1.234,5\",\",\",\".\")", "number:1234.5"},
               {"NUMBERVALUE(\" 12 %\")", "number:0.12"},
               {"NUMBERVALUE(\"1,2,3.4\")", "number:123.4"},
               {"NUMBERVALUE(\"1.2.3\")", "error:#VALUE!"},
               {"NUMBERVALUE(\"\")", "number:0"},
               {"FIXED(1234.567,1)", "text:\"1,234.6\""},
               {"FIXED(1234.567,-2)", "text:\"1,200\""},
               {"FIXED(-1234.567,2,TRUE)", "text:\"-1234.57\""},
               {"FIXED(2.5,0)", "text:\"3\""},
               {"DOLLAR(1234.5)", "text:\"$1,234.50\""},
               {"DOLLAR(-1234.5)", "text:\"($1,234.50)\""},
               {"DOLLAR(-0.001)", "text:\"$0.00\""}});
}

// 45298 is the Sunday six days after 45292. WEEKNUM type 1, whose weeks start on Sunday, puts it
// in week 2, while Monday-start type 2 and ISO type 21 keep it in week 1. DATEDIF from 45292 to
// 45366 spans 74 days: 2 whole months plus 14 days, and less than a year. Over 14 days from a
// Monday, two weekends leave 10 workdays, H1's holiday at 45293 removes one more, and reversing
// the two dates negates the count.
TEST(FunctionFamilies, CalendarsWeeksAndWorkdays) {
    // 45292 is Monday 2024-01-01; 44197 is Friday 2021-01-01, in ISO week 53 of 2020.
    const Inputs cells = {{"H1", "=DATE(2024,1,2)"}, {"H2", "x"}};
    // From 45292 to 182 days later, YEARFRAC basis 1 divides by the leap year's 366 days for
    // 0.49727, and basis 3 divides by 365; the default basis ignores which date comes first.
    // WORKDAY steps from a Friday over the weekend to the following Monday, 45299, and back again.
    // Under weekend code 7, one working day after that Friday is the Sunday, 45298. A seven-flag
    // mask with every flag set leaves no working day.
    expectAll({{"ISOWEEKNUM(44197)", "number:53"},
               {"ISOWEEKNUM(45292)", "number:1"},
               {"WEEKNUM(45298)", "number:2"},
               {"WEEKNUM(45298,2)", "number:1"},
               {"WEEKNUM(45298,21)", "number:1"},
               {"WEEKNUM(45298,9)", "error:#NUM!"},
               {"DATEVALUE(\"2024-03-15\")", "number:45366"},
               {"DATEVALUE(\"3/15/2024\")", "number:45366"},
               {"DATEVALUE(\"15-Mar-2024\")", "number:45366"},
               {"DATEVALUE(\"March 15, 2024 10:00\")", "number:45366"},
               {"DATEVALUE(\"2/30/2024\")", "error:#VALUE!"},
               {"DATEVALUE(5)", "error:#VALUE!"},
               {"TIMEVALUE(\"6:00 PM\")", "number:0.75"},
               {"TIMEVALUE(\"3/15/2024 12:00\")", "number:0.5"},
               {"TIMEVALUE(\"25:00 PM\")", "error:#VALUE!"},
               {"YEAR(\"15-Mar-2024\")", "number:2024"},
               {"DATEDIF(45292,45366,\"M\")", "number:2"},
               {"DATEDIF(45292,45366,\"D\")", "number:74"},
               {"DATEDIF(45292,45366,\"MD\")", "number:14"},
               {"DATEDIF(45292,45366,\"YD\")", "number:74"},
               {"DATEDIF(45292,45366,\"Y\")", "number:0"},
               {"DATEDIF(45366,45292,\"D\")", "error:#NUM!"},
               {"DATEDIF(45292,45366,\"W\")", "error:#NUM!"},
               {"DAYS360(DATE(2024,1,31),DATE(2024,3,31))", "number:60"},
               {"DAYS360(DATE(2024,2,29),DATE(2024,3,31))", "number:30"},
               {"DAYS360(DATE(2024,2,29),DATE(2024,3,31),TRUE)", "number:31"},
               {"YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),1)", "number:0.4972677595628415"},
               {"YEARFRAC(DATE(2024,7,1),DATE(2024,1,1))", "number:0.5"},
               {"YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),3)", "number:0.4986301369863014"},
               {"YEARFRAC(DATE(2024,1,1),DATE(2024,7,1),5)", "error:#NUM!"},
               {"NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,14))", "number:10"},
               {"NETWORKDAYS(DATE(2024,1,1),DATE(2024,1,14),H1)", "number:9"},
               {"NETWORKDAYS(DATE(2024,1,14),DATE(2024,1,1))", "number:-10"},
               {"NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,14),11)", "number:12"},
               {"NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,14),\"0000011\")", "number:10"},
               {"NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,14),\"1111111\")", "error:#VALUE!"},
               {"NETWORKDAYS.INTL(DATE(2024,1,1),DATE(2024,1,14),8)", "error:#NUM!"},
               {"WORKDAY(DATE(2024,1,5),1)", "number:45299"},
               {"WORKDAY(DATE(2024,1,8),-1)", "number:45296"},
               {"WORKDAY(DATE(2024,1,1),1,H1)", "number:45294"},
               {"WORKDAY.INTL(DATE(2024,1,5),1,7)", "number:45298"},
               {"WORKDAY(H2,1)", "error:#VALUE!"}},
              cells);
}

// Distributions, rounded to nine places against independently computed values.
TEST(FunctionFamilies, Distributions) {
    // Each inverse receives the forward function's unrounded result, so NORM.INV, T.INV.2T,
    // CHISQ.INV.RT, GAMMA.INV and BETA.INV give back the argument they started from: 42, 2, 5, 2
    // and 2. The error rows check bounds: a zero standard deviation, a probability of 1, zero
    // degrees of freedom, an x outside BETA.DIST's bounds of 1 to 3, and GAMMALN at 0. GAMMALN(4)
    // is ln 3! = ln 6.
    expectAll({{"ROUND(NORM.S.DIST(1.96,TRUE),9)", "number:0.975002105"},
               {"ROUND(NORMSDIST(1.96),9)", "number:0.975002105"},
               {"ROUND(NORM.DIST(42,40,1.5,TRUE),9)", "number:0.90878878"},
               {"ROUND(NORM.DIST(42,40,1.5,FALSE),9)", "number:0.10934005"},
               {"NORM.DIST(42,40,0,TRUE)", "error:#NUM!"},
               {"ROUND(NORM.S.INV(0.975),9)", "number:1.959963985"},
               {"ROUND(NORM.INV(0.908788780274132,40,1.5),9)", "number:42"},
               {"NORM.S.INV(1)", "error:#NUM!"},
               {"ROUND(T.DIST(1.96,60,TRUE),9)", "number:0.972677535"},
               {"ROUND(T.DIST.2T(2,10),9)", "number:0.073388035"},
               {"ROUND(TDIST(2,10,2),9)", "number:0.073388035"},
               {"ROUND(T.INV.2T(0.073388034770740,10),9)", "number:2"},
               {"ROUND(T.INV(0.5,10),9)", "number:0"},
               {"T.DIST(1,0,TRUE)", "error:#NUM!"},
               {"ROUND(CHISQ.DIST.RT(5,3),9)", "number:0.171797144"},
               {"ROUND(CHISQ.INV.RT(0.171797144296733,3),9)", "number:5"},
               {"ROUND(GAMMA.DIST(2,3,2,TRUE),9)", "number:0.080301397"},
               {"ROUND(GAMMA.INV(0.080301397071394,3,2),9)", "number:2"},
               {"ROUND(BETA.DIST(2,8,10,TRUE,1,3),9)", "number:0.685470581"},
               {"ROUND(BETA.INV(0.6854705810546875,8,10,1,3),9)", "number:2"},
               {"BETA.DIST(4,8,10,TRUE,1,3)", "error:#NUM!"},
               {"ROUND(F.DIST(15.2069,6,4,TRUE),9)", "number:0.990000043"},
               {"ROUND(F.INV.RT(0.01,6,4),4)", "number:15.2069"},
               {"ROUND(EXPON.DIST(0.2,10,TRUE),9)", "number:0.864664717"},
               {"ROUND(WEIBULL.DIST(105,20,100,TRUE),9)", "number:0.92958139"},
               {"ROUND(LOGNORM.DIST(4,3.5,1.2,TRUE),9)", "number:0.039083556"},
               {"ROUND(CONFIDENCE.NORM(0.05,2.5,50),9)", "number:0.692951912"},
               {"ROUND(ERF(1),9)", "number:0.842700793"},
               {"ROUND(GAMMALN(4),9)", "number:1.791759469"},
               {"GAMMALN(0)", "error:#NUM!"}});
}

// With 10 trials at 0.5 each, exactly 6 successes is 210/1024 = 0.205078125, and at most 6 is
// 848/1024 = 0.828125. BINOM.INV gives the smallest count whose cumulative value reaches 0.75: at
// 5 it is only 638/1024, and at 6 it passes. Asking for 11 successes in 10 trials, or 5 in a
// sample of 4, fails with #NUM!.
TEST(FunctionFamilies, CountingDistributions) {
    expectAll({{"BINOM.DIST(6,10,0.5,FALSE)", "number:0.205078125"},
               {"BINOM.DIST(6,10,0.5,TRUE)", "number:0.828125"},
               {"BINOM.DIST(11,10,0.5,TRUE)", "error:#NUM!"},
               {"BINOM.INV(10,0.5,0.75)", "number:6"},
               {"ROUND(POISSON.DIST(2,5,TRUE),9)", "number:0.124652019"},
               {"ROUND(POISSON.DIST(2,5,FALSE),9)", "number:0.084224337"},
               {"ROUND(HYPGEOM.DIST(1,4,8,20,FALSE),9)", "number:0.363261094"},
               {"HYPGEOM.DIST(5,4,8,20,FALSE)", "error:#NUM!"},
               {"ROUND(NEGBINOM.DIST(10,5,0.25,FALSE),9)", "number:0.05504866"}});
}

// References made at run time read like written ones wherever ranges go.
TEST(FunctionFamilies, ReferencesMadeAtRunTime) {
    // OFFSET(A3,0,0,-2) extends upward over A2:A3, so 2+3 = 5, and OFFSET(A1,1,1,2,1) is B2:B3,
    // 50. INDIRECT reads C1's text A2 and C2's Data!B2, and R[1]C[1] is relative to Z1000, the
    // cell that holds the formula. SUM over 999 rows of every column adds the stored numbers
    // 1+2+3+10+20+30 = 66, since C1 and D1 hold text.
    const Inputs cells = {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"B1", "10"}, {"B2", "20"}, {"B3", "30"},
                          {"C1", "A2"}, {"C2", "Data!B2"}, {"Data!B2", "77"}, {"D1", "x"}};
    // XMATCH mode 1 takes the next larger value, 30 at position 3, and mode -1 the next smaller,
    // 20 at position 2; wildcard mode 2 matches a? against C1's A2. INDEX(TRANSPOSE(A1:B3),2,3)
    // reads row 2, the former B column, at its third place, 30. LOOKUP over A1:B3 searches the
    // first column and returns from the last.
    expectAll({{"SUM(OFFSET(A1,0,0,3))", "number:6"},
               {"SUM(OFFSET(A1,1,1,2,1))", "number:50"},
               {"OFFSET(A1,2,1)", "number:30"},
               {"SUM(OFFSET(A3,0,0,-2))", "number:5"},
               {"OFFSET(A1,-1,0)", "error:#REF!"},
               {"OFFSET(D1,0,0,0)", "error:#REF!"},
               {"OFFSET(5,0,0)", "error:#VALUE!"},
               {"INDIRECT(C1)", "number:2"},
               {"INDIRECT(C2)", "number:77"},
               {"SUM(INDIRECT(\"B1:B\"&A3))", "number:60"},
               {"INDIRECT(\"R2C2\",FALSE)", "number:20"},
               {"INDIRECT(\"R[1]C[1]\",FALSE)", "number:0"},  // the cell below-right of Z1000 is empty
               {"INDIRECT(\"nonsense!!\")", "error:#REF!"},
               {"COUNTA(INDIRECT(\"A1:B3\"))", "number:6"},
               {"VLOOKUP(2,OFFSET(A1,0,0,3,2),2,FALSE)", "number:20"},
               {"AGGREGATE(9,0,OFFSET(A1,0,0,3))", "number:6"},
               {"ADDRESS(2,3)", "text:\"$C$2\""},
               {"ADDRESS(2,3,4)", "text:\"C2\""},
               {"ADDRESS(2,3,2,FALSE)", "text:\"R2C[3]\""},
               {"ADDRESS(1,1,1,TRUE,\"My Sheet\")", "text:\"'My Sheet'!$A$1\""},
               {"ADDRESS(0,1)", "error:#VALUE!"},
               {"SUMPRODUCT(TRANSPOSE(A1:A3),TRANSPOSE(B1:B3))", "number:140"},
               {"INDEX(TRANSPOSE(A1:B3),2,3)", "number:30"},
               {"TRANSPOSE(B1:B3)", "number:10"},
               {"XMATCH(20,B1:B3)", "number:2"},
               {"XMATCH(25,B1:B3,1)", "number:3"},
               {"XMATCH(25,B1:B3,-1)", "number:2"},
               {"XMATCH(\"a?\",C1:C2,2)", "number:1"},
               {"XMATCH(99,B1:B3)", "error:#N/A"},
               {"LOOKUP(2.5,A1:A3,B1:B3)", "number:20"},
               {"LOOKUP(3,A1:B3)", "number:30"},
               {"LOOKUP(0,A1:A3,B1:B3)", "error:#N/A"},
               {"INDEX(OFFSET(A1,0,0,1048575,16383),1,1)", "error:#NUM!"},  // too large to hold as an array
               {"INDEX(OFFSET(A1,0,0,1048576,16384),1,1)", "number:1"},  // the whole sheet: read up to its stored cells
               {"SUM(OFFSET(A1,0,0,999,16384))", "number:66"}},  // summed over stored cells only
              cells);
}

// OFFSET and INDIRECT are volatile: an edit to what they point at reaches them.
TEST(FunctionFamilies, RunTimeReferencesFollowEdits) {
    // B1 names A2, so C1 is 2*10 = 20 and C2 sums A1:A2. Writing 5 into row 2, column 1 (A2) and
    // committing must reach both, even though neither formula names A2 as written: C1 becomes 50
    // and C2 becomes 1+5 = 6.
    Workbook wb = computed({{"A1", "1"}, {"A2", "2"}, {"B1", "A2"}, {"C1", "=INDIRECT(B1)*10"}, {"C2", "=SUM(OFFSET(A1,0,0,2))"}});
    EXPECT_EQ(describe(valueAt(wb, "C1")), "number:20");
    setCellInput(wb.mutSheet(0), 2, 1, "5");
    commitEdit(wb);
    EXPECT_EQ(describe(valueAt(wb, "C1")), "number:50");
    EXPECT_EQ(describe(valueAt(wb, "C2")), "number:6");
}

TEST(FunctionFamilies, RanksAndHypothesisTests) {
    const Inputs cells = {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "4"}, {"A5", "5"},
                          {"B1", "2"}, {"B2", "4"}, {"B3", "6"}, {"B4", "8"}, {"B5", "10"},
                          {"C1", "1"}, {"C2", "4"}, {"C3", "4"}, {"C4", "9"},
                          {"D1", "10"}, {"D2", "20"}, {"E1", "15"}, {"E2", "15"}};
    expectAll({{"RANK.AVG(4,C1:C4)", "number:2.5"},
               {"RANK.AVG(9,C1:C4,1)", "number:4"},
               {"RANK.AVG(5,C1:C4)", "error:#N/A"},
               {"PERCENTRANK.INC(C1:C4,4)", "number:0.333"},
               {"PERCENTRANK.INC(C1:C4,6.5)", "number:0.833"},
               {"PERCENTRANK.INC(C1:C4,6.5,1)", "number:0.8"},
               {"PERCENTRANK.EXC(C1:C4,4)", "number:0.4"},
               {"PERCENTRANK.INC(C1:C4,10)", "error:#N/A"},
               {"ROUND(T.TEST(A1:A5,B1:B5,2,2),9)", "number:0.094349773"},
               {"ROUND(T.TEST(A1:A5,B1:B5,2,3),9)", "number:0.107531195"},
               {"ROUND(T.TEST(A1:A5,B1:B5,1,1),9)", "number:0.0066178"},
               {"T.TEST(A1:A5,B1:B5,3,1)", "error:#NUM!"},
               {"ROUND(F.TEST(A1:A5,B1:B5),9)", "number:0.208"},
               {"ROUND(CHISQ.TEST(D1:D2,E1:E2),9)", "number:0.067889155"},
               {"CHISQ.TEST(D1:D2,E1:E1)", "error:#N/A"},
               {"ROUND(Z.TEST(A1:A5,2),9)", "number:0.078649604"}},
              cells);
}

// Records under a header row, chosen by criteria rows: cells of one row join
// with AND, rows with OR.
TEST(FunctionFamilies, DatabaseFunctions) {
    // Age above 40 with kids 2 matches only cy, so DSUM gives 52; bob's 45 fails on kids, and the
    // header kids matches Kids case-blind. The name criteria ann or b* select ann and bob: 31+45 =
    // 76, an average of 38. The blank J2 admits all four records, but dee's age x is not a number,
    // so DCOUNT gives 3 and DCOUNTA 4. DVAR of 31, 45 and 52 is 228.67/2 = 114.33, and DGET over
    // two matches fails.
    const Inputs cells = {{"A1", "Name"},  {"B1", "Age"}, {"C1", "Kids"},  {"A2", "ann"},  {"B2", "31"}, {"C2", "2"},
                          {"A3", "bob"},   {"B3", "45"},  {"C3", "0"},     {"A4", "cy"},   {"B4", "52"}, {"C4", "2"},
                          {"A5", "dee"},   {"B5", "x"},   {"C5", "1"},
                          {"E1", "Age"},   {"F1", "kids"}, {"E2", ">40"},  {"F2", "2"},   // Age > 40 AND Kids = 2
                          {"H1", "Name"},  {"H2", "ann"},  {"H3", "b*"},                   // ann OR b…
                          {"J1", "Age"},   {"J2", ""}};                                    // a blank row admits all
    expectAll({{"DSUM(A1:C5,\"Age\",E1:F2)", "number:52"},
               {"DSUM(A1:C5,2,H1:H3)", "number:76"},
               {"DCOUNT(A1:C5,\"Age\",J1:J2)", "number:3"},
               {"DCOUNTA(A1:C5,\"Age\",J1:J2)", "number:4"},
               {"DCOUNT(A1:C5,,H1:H3)", "number:2"},
               {"DCOUNT(A1:C5,0,J1:J2)", "number:4"},
               {"DAVERAGE(A1:C5,\"age\",H1:H3)", "number:38"},
               {"DMAX(A1:C5,\"Age\",J1:J2)", "number:52"},
               {"DMIN(A1:C5,\"Kids\",J1:J2)", "number:0"},
               {"DGET(A1:C5,\"Name\",E1:F2)", "text:\"cy\""},
               {"DGET(A1:C5,\"Name\",H1:H3)", "error:#NUM!"},
               {"DSUM(A1:C5,\"Height\",J1:J2)", "error:#VALUE!"},
               {"DAVERAGE(A1:C5,\"Age\",E1:E1)", "error:#VALUE!"},
               {"DVAR(A1:C5,\"Age\",J1:J2)", "number:114.33333333333334"}},
              cells);
}
