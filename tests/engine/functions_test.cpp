// The built-in functions, each rule as a table of formulas and results over
// small typed workbooks.
#include <gtest/gtest.h>

#include "engine/formula/functions.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

using Case = FormulaCase;

// A1 = 5, A2 = text 7, A3 = TRUE, A4 = text x, A5 empty; C1 holds #DIV/0!.
const Inputs kMixed = {{"A1", "5"}, {"A2", "=\"7\""}, {"A3", "=TRUE"}, {"A4", "x"}, {"C1", "=1/0"}};

}  // namespace

// With A1=5, text "7" in A2 and TRUE in A3, a range sums 5+7+1=13 and counts 3, while the text x
// and the empty A5 are skipped. AVERAGE is 13/3. A literal "abc" adds nothing and raises no error.
// An empty range sums to 0, but MAX and MIN give #VALUE! and AVERAGE gives #DIV/0!. COUNT and
// COUNTA skip or count the error cell C1, yet a direct 1/0 argument still fails.
TEST(Functions, AggregatesOverMixedValues) {
    expectAll({{"SUM(A1:A5)", "number:13"},
               {"SUM(A5:A1)", "number:13"},
               {"COUNT(A1:A5)", "number:3"},
               {"COUNTA(A1:A5)", "number:4"},
               {"AVERAGE(A1:A5)", "number:4.333333333333333"},
               {"avg(A1:A5)", "number:4.333333333333333"},
               {"MAX(A1:A5)", "number:7"},
               {"MIN(A1:A5)", "number:1"},
               {"SUM(1,\"2\",TRUE,\"abc\")", "number:4"},
               {"SUM()", "number:0"},
               {"SUM(B1:B3)", "number:0"},
               {"MAX(B1:B3)", "error:#VALUE!"},
               {"MIN(B1:B3)", "error:#VALUE!"},
               {"AVERAGE(B1:B3)", "error:#DIV/0!"},
               {"SUM(A1,C1)", "error:#DIV/0!"},
               {"MAX(C1,A1)", "error:#DIV/0!"},
               {"AVERAGE(A1:C1)", "error:#DIV/0!"},
               {"COUNT(A1,C1)", "number:1"},
               {"COUNTA(C1,A5)", "number:1"},
               {"COUNT(1/0)", "error:#DIV/0!"},
               {"SUM(A1:A1,10)", "number:15"}},
              kMixed);
}

// Only the chosen branch or the fallback is evaluated, so a 1/0 in the branch not taken does no
// harm. IF with no else gives FALSE, and IF with one argument gives TRUE. IFERROR with no fallback
// gives 0. It catches the #NAME? of an unknown function but not its own empty call.
TEST(Functions, IfAndIfErrorEvaluateOnlyWhatTheyNeed) {
    // The texts "false", "0" and a single space all count as false, while "abc" counts as true. An
    // empty cell is false, and an error condition is passed through.
    expectAll({{"IF(\"abc\",1,2)", "number:1"},
               {"IF(0,1)", "boolean:FALSE"},
               {"IF(1)", "boolean:TRUE"},
               {"IF(\"false\",1,2)", "number:2"},
               {"IF(\"0\",1,2)", "number:2"},
               {"IF(\" \",1,2)", "number:2"},
               {"IF(A5,1,2)", "number:2"},
               {"IF(C1,1,2)", "error:#DIV/0!"},
               {"IF(TRUE,1,1/0)", "number:1"},
               {"IF(FALSE,1/0,2)", "number:2"},
               {"IFERROR(1/0,\"x\")", "text:\"x\""},
               {"IFERROR(1/0)", "number:0"},
               {"IFERROR(C1,7)", "number:7"},
               {"IFERROR(A4*1,9)", "number:9"},
               {"IFERROR(5,1/0)", "number:5"},
               {"IFERROR()", "error:#VALUE!"},
               {"IFERROR(FOO(1),3)", "number:3"}},
              kMixed);
}

// A range argument reads only its first written corner. So B1:B2 sees 1 and B2:B1 sees 0. AND
// stops at the first false value and OR at the first true one, before the 1/0 is reached. The text
// "x" is true and the empty B9 is false.
TEST(Functions, AndOrNotShortCircuitAndReadFirstCorner) {
    // B1 is true and B2 is false.
    Inputs in = {{"B1", "1"}, {"B2", "0"}};
    expectAll({{"AND(B1:B2)", "boolean:TRUE"},
               {"AND(B2:B1)", "boolean:FALSE"},
               {"AND()", "boolean:TRUE"},
               {"OR()", "boolean:FALSE"},
               {"AND(TRUE,1/0)", "error:#DIV/0!"},
               {"AND(FALSE,1/0)", "boolean:FALSE"},
               {"OR(TRUE,1/0)", "boolean:TRUE"},
               {"OR(FALSE,1/0)", "error:#DIV/0!"},
               {"OR(0,\"x\")", "boolean:TRUE"},
               {"NOT(0)", "boolean:TRUE"},
               {"NOT(\"abc\")", "boolean:FALSE"},
               {"NOT(B9)", "boolean:TRUE"}},
              in);
}

// An omitted required argument gives #VALUE!, which IFERROR does not catch.
TEST(Functions, MissingArgumentIsAFailureIfErrorDoesNotCatch) {
    for (const char* f : {"LEN()", "NOT()", "ABS()", "LEFT()", "FIND(\"a\")", "IF()", "N()", "T()"})
        EXPECT_EQ(result(f), "error:#VALUE!") << f;
    // The message counts arguments from 1. It names the first one missing.
    EXPECT_EQ(errorMessage("LEN()"), "LEN needs argument 1");
    EXPECT_EQ(errorMessage("FIND(\"a\")"), "FIND needs argument 2");
    EXPECT_EQ(result("IFERROR(NOT(),5)"), "error:#VALUE!");
    // Surplus arguments are ignored.
    EXPECT_EQ(result("LEN(\"ab\",\"cde\")"), "number:2");
}

TEST(Functions, ShortCallsFailAsTheFunctionReadsThem) {
    // Checked once when the call is bound; the failure still comes where the
    // function would meet it: before any argument (a #VALUE! IFERROR catches),
    // or when the missing argument is read, after the written ones.
    expectAll({{"IFERROR(SUMIF(A1),7)", "number:7"},
               {"IFERROR(COUNTIF(A1),7)", "number:7"},
               {"IFERROR(CELL(),7)", "number:7"},
               {"IFERROR(COLORFUNCTION(A1),7)", "number:7"},
               {"IFERROR()", "error:#VALUE!"},
               {"FIND(1/0)", "error:#DIV/0!"},
               {"SEARCH(#N/A)", "error:#N/A"},
               {"IFERROR(FIND(\"a\"),7)", "error:#VALUE!"}},
              {});
    EXPECT_EQ(errorMessage("SEARCH()"), "SEARCH needs argument 1");
    // A call that fails before reading any argument has no argument to name, so the message is the
    // bare error.
    EXPECT_EQ(errorMessage("SUMIF(A1)"), "#VALUE!");
}

// A hint lists the arguments separated by commas. A part in brackets, or a bare "...", is
// optional. Every other non-empty part is required. For example, "a, [b], ..." requires 1, so
// minArgs may be 0 or 1. An empty hint requires 0.
TEST(Functions, EveryRowNeedsNoMoreArgumentsThanItsHintRequires) {
    for (const FunctionInfo& f : functionTable()) {
        std::size_t required = 0;
        std::size_t pos = 0;
        while (pos < f.args.size()) {
            // find gives npos after the last comma, and min clamps it to the end, so the last part
            // runs to the end of the string.
            std::size_t comma = std::min(f.args.find(',', pos), f.args.size());
            std::string_view part = f.args.substr(pos, comma - pos);
            while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
            if (!part.empty() && part.front() != '[' && part != "...") ++required;
            pos = comma + 1;
        }
        EXPECT_LE(f.minArgs, required) << f.name;
    }
}

// An unknown name gives #NAME?, and its message is the name upper-cased. Lookup ignores case, and
// AVG shares the AVERAGE implementation.
TEST(Functions, UnknownNameFailsWithItsName) {
    EXPECT_EQ(result("FOO(1)"), "error:#NAME?");
    EXPECT_EQ(errorMessage("foo()"), "FOO");
    ASSERT_NE(findFunction("sumif"), nullptr);
    EXPECT_EQ(findFunction("sumif")->name, "SUMIF");
    EXPECT_EQ(findFunction("AVG")->impl, findFunction("AVERAGE")->impl);
    // Binding relies on the table being sorted by name, each name once.
    const auto table = functionTable();
    // The strict less-than also rules out duplicate names.
    for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
    // Every row binds to itself, however long the table grows.
    for (const FunctionInfo& f : table) EXPECT_EQ(findFunction(f.name), &f) << f.name;
}

// Counts below 0 fail even when they are fractional (-0.5). Other counts are truncated (1.9 gives
// 1, 0.5 gives 0). A count that is not a number acts as an omitted one, giving 1. LEN(1/3) is 18
// because 0.3333333333333333 has 16 threes. An emoji is two UTF-16 units. FIND clamps a start of 0
// up to 1 and lets an empty needle land at length+1. SEARCH ignores case, also for É, and matches
// * literally. T gives "" for a number or an error cell.
TEST(Functions, TextFunctionsCountUtf16Units) {
    expectAll({{"LEFT(\"abc\",5)", "text:\"abc\""},
               {"LEFT(\"abc\",-1)", "error:#VALUE!"},
               {"LEFT(\"abc\")", "text:\"a\""},
               {"LEFT(\"abc\",0)", "text:\"\""},
               {"LEFT(\"abc\",1.9)", "text:\"a\""},
               {"LEFT(\"abc\",\"x\")", "text:\"a\""},
               {"LEFT(12345,2)", "text:\"12\""},
               {"RIGHT(\"abc\",2)", "text:\"bc\""},
               {"RIGHT(\"abc\",9)", "text:\"abc\""},
               {"RIGHT(\"abc\",0.5)", "text:\"\""},
               {"RIGHT(\"abc\",-0.5)", "error:#VALUE!"},
               {"LEN(1/3)", "number:18"},
               {"LEN(TRUE)", "number:4"},
               {"LEN(A5)", "number:0"},
               {"LEN(C1)", "error:#DIV/0!"},
               {"FIND(\"b\",\"abcb\",3)", "number:4"},
               {"FIND(\"B\",\"abc\")", "error:#VALUE!"},
               {"FIND(\"c\",\"abc\",0)", "number:3"},
               {"FIND(\"\",\"abc\",2)", "number:2"},
               {"FIND(\"\",\"abc\",10)", "number:4"},
               {"FIND(\"a\",\"abc\",10)", "error:#VALUE!"},
               {"SEARCH(\"B\",\"abc\")", "number:2"},
               {"SEARCH(\"*\",\"a*b\")", "number:2"},
               {"SEARCH(\"É\",\"aé\")", "number:2"},
               {"LEN(\"😀a\")", "number:3"},
               {"FIND(\"a\",\"😀a\")", "number:3"},
               {"LEFT(\"é😀x\",3)", "text:\"é😀\""},
               {"RIGHT(\"é😀x\",3)", "text:\"😀x\""},
               // A cut through a surrogate pair keeps the count with U+FFFD.
               {"LEFT(\"😀a\",1)", "text:\"\xEF\xBF\xBD\""},
               {"RIGHT(\"a😀\",1)", "text:\"\xEF\xBF\xBD\""},
               {"T(A4)", "text:\"x\""},
               {"T(A1)", "text:\"\""},
               {"T(C1)", "text:\"\""}},
              kMixed);
}

// ROUND breaks ties away from zero, so -0.5 gives -1. Negative digits round to the left of the
// point: 1234.5 at -2 gives 1200. 1.005 is stored just below the tie, so at 2 digits it gives 1. A
// non-numeric digit count acts as 0. ABS rejects an empty cell. N turns TRUE into 1 and an error
// cell into 0. CELL ignores the case of its info type and the $ signs. It reads the first written
// corner of a range, and without a reference it reads A1 here. An unsupported type gives #N/A.
TEST(Functions, MathAndInformation) {
    expectAll({{"ABS(-2)", "number:2"},
               {"ABS(\"-3\")", "number:3"},
               {"ABS(A5)", "error:#VALUE!"},
               {"ABS(\"x\")", "error:#VALUE!"},
               {"ROUND(2.5,0)", "number:3"},
               {"ROUND(-2.5,0)", "number:-3"},
               {"ROUND(-0.5,0)", "number:-1"},
               {"ROUND(1234.5,-2)", "number:1200"},
               {"ROUND(1.005,2)", "number:1"},
               {"ROUND(3.14159)", "number:3"},
               {"ROUND(1.5,\"x\")", "number:2"},
               {"ROUND(\"x\")", "error:#VALUE!"},
               {"N(A3)", "number:1"},
               {"N(A4)", "number:0"},
               {"N(C1)", "number:0"},
               {"N(1/0)", "error:#DIV/0!"},
               {"CELL(\"address\",C7)", "text:\"C7\""},
               {"CELL(\"ADDRESS\",$C$7)", "text:\"C7\""},
               {"CELL(\"row\")", "number:1"},
               {"CELL(\"col\",B2:D4)", "number:2"},
               {"CELL(\"column\",D4:B2)", "number:4"},
               {"CELL(\"contents\",A1)", "number:5"},
               {"CELL(\"contents\")", "number:5"},
               {"CELL(\"contents\",5)", "number:5"},
               {"CELL(\"filename\")", "text:\"Untitled.xlsx\""},
               {"CELL(\"width\",A1)", "error:#N/A"},
               {"CELL()", "error:#VALUE!"}},
              kMixed);
}

TEST(Functions, CellFilenameAsksTheWorkbookForTheTargetSheet) {
    Workbook wb = typeInto({{"Data!A1", "1"}, {"A1", "=CELL(\"filename\",Data!B2)"}, {"A2", "=CELL(\"filename\")"}});
    // The callback gets the sheet name of the target reference. Without a reference, that is the
    // formula's own sheet.
    wb.filenameForCellFn = [](const std::string& sheet) { return "/[book.xlsm]" + sheet; };
    recalculate(wb);
    EXPECT_EQ(describe(valueAt(wb, "A1")), "text:\"/[book.xlsm]Data\"");
    EXPECT_EQ(describe(valueAt(wb, "A2")), "text:\"/[book.xlsm]Sheet1\"");
}

// A matched criteria cell at offset k adds the cell at offset k from the start of the sum range,
// whatever the size of that range. x matches A1 and X matches A3, so B1+B3 gives 1+4=5, and
// starting at C5 gives C5+C7=10+40=50. An error in a matched sum cell adds nothing. Nope!B1 gives
// #REF! only when some row matches. An error criterion is passed through.
TEST(Functions, SumIfPairsCriteriaAndSumCellsByOffset) {
    Inputs in = {{"A1", "x"}, {"A2", "y"}, {"A3", "X"}, {"B1", "1"}, {"B2", "2"}, {"B3", "4"},
                 {"C5", "10"}, {"C6", "20"}, {"C7", "40"}, {"D1", "1"}, {"D2", "=1/0"}, {"D3", "3"}};
    expectAll({{"SUMIF(A1:A3,\"x\",B1)", "number:5"},
               {"SUMIF(A1:A3,\"x\",B1:B9)", "number:5"},
               {"SUMIF(A1:A3,\"x\",C5)", "number:50"},
               {"SUMIF(A3:A1,\"x\",B3:B1)", "number:5"},
               {"SUMIF(A1:A3,\"x\")", "number:0"},
               {"SUMIF(B1:B3,\">1\")", "number:6"},
               {"SUMIF(A1:A3,\"x\",D1:D3)", "number:4"},
               {"SUMIF(A1:A3,\"y\",D1:D3)", "number:0"},
               {"SUMIF(5,\">1\")", "number:5"},
               {"SUMIF(A1:A3,\"x\",7)", "number:0"},
               {"SUMIF(A1:A3,\"x\",Nope!B1)", "error:#REF!"},
               {"SUMIF(A1:A3,\"zzz\",Nope!B1)", "number:0"},
               {"SUMIF(A1:A3)", "error:#VALUE!"},
               {"SUMIF(A1:A3,D2)", "error:#DIV/0!"},
               {"SUMIF(A1:A3,Z5)", "number:0"}},
              in);
}

TEST(Functions, CountIfWithNumbersTextWildcardsAndEmptyCriteria) {
    // 1, 2, 3, text 3 and an empty cell.
    Inputs in = {{"A1", "1"}, {"A2", "2"}, {"A3", "3"}, {"A4", "=\"3\""}, {"A5", ""},
                 {"B1", "X-ray"}, {"B2", "box"}, {"C1", ""}};
    // Both "*" and ">2" count the text 3. "*" also matches the empty A5, but the empty cell C1 as
    // a criterion matches nothing. The number 3 and "=3" each match both 3s. The wildcards ? and *
    // ignore case.
    expectAll({{"COUNTIF(A1:A5,\">2\")", "number:2"},
               {"COUNTIF(A1:A5,\"*\")", "number:5"},
               {"COUNTIF(A1:A5,C1)", "number:0"},
               {"COUNTIF(A1:A5,\"\")", "number:1"},
               {"COUNTIF(A1:A5,3)", "number:2"},
               {"COUNTIF(A1:A5,\"=3\")", "number:2"},
               {"COUNTIF(A1:A5,\"<>3\")", "number:3"},
               {"COUNTIF(A1:A5,\"<=2\")", "number:3"},  // the empty cell collates before "2"
               {"COUNTIF(B1:B2,\"x*\")", "number:1"},
               {"COUNTIF(B1:B2,\"?o?\")", "number:1"},
               {"COUNTIF(B1:B2,\"*O*\")", "number:1"},
               {"COUNTIF(B1:B2,\"box\")", "number:1"},
               {"COUNTIF(B1:B2,\"BOX\")", "number:1"},
               {"COUNTIF(A1:A5)", "error:#VALUE!"},
               {"COUNTIF(A1:A5,1/0)", "error:#DIV/0!"}},
              in);
}

TEST(Functions, CountIfOrdersTextByCollationIgnoringCaseNotAccents) {
    Inputs in = {{"A1", "á"}, {"A2", "B"}, {"A3", "c"}, {"B1", "é"}, {"B2", "E"}};
    expectAll({{"COUNTIF(A1:A3,\"<b\")", "number:1"},   // á sorts before b, unlike its code point
               {"COUNTIF(A1:A3,\"<=b\")", "number:2"},  // B equals b at this strength
               {"COUNTIF(A1:A3,\">b\")", "number:1"},
               {"COUNTIF(B1:B2,\">e\")", "number:1"},   // the accent still counts
               {"COUNTIF(B1:B2,\">=e\")", "number:2"}},
              in);
}

// With no third argument, the values of the matching cells are summed. With FALSE, they are
// counted. The matching cells are B1 (red) and B2 (near red), so the default gives 1+2=3, while
// FALSE gives 2. A2, which has no fill, matches only B4, giving 4. A reference range is read at
// its first cell.
TEST(Functions, ColorFunctionMatchesDisplayedFills) {
    Workbook wb = typeInto({{"B1", "1"}, {"B2", "2"}, {"B3", "3"}, {"B4", "4"}, {"B5", ""}});
    // This interns a copy of the default style with only the fill changed and returns its style
    // id.
    auto styled = [&](const char* fill) {
        CellStyle s = defaultCellStyle();
        s.fill = fill;
        return internStyle(wb, s);
    };
    // #F80808 differs from #FF0000 by 7, 8 and 8, which is inside the tolerance. #F00000 differs
    // by 15 in red, which is outside it.
    const int red = styled("#FF0000"), nearRed = styled("#F80808"), farRed = styled("#F00000");
    Sheet& sh = wb.mutSheet(0);
    // A1 has no typed input, so its cell is created, while the B cells already exist and are
    // found.
    sh.cells.ensure(1, 1).styleId = red;       // A1: the reference
    sh.cells.findMut(1, 2)->styleId = red;     // B1
    sh.cells.findMut(2, 2)->styleId = nearRed; // B2: each channel within 8
    sh.cells.findMut(3, 2)->styleId = farRed;  // B3: red differs by 15
    sh.cells.findMut(5, 2)->styleId = red;     // B5: red but empty, skipped
    sh.columns.mut().push_back(ColumnFormat{5, 5, 10, false, red});  // column E red, no cells
    struct F { const char* formula; const char* expected; };
    const std::vector<F> cases = {
        {"COLORFUNCTION(A1,B1:B5)", "number:3"},
        {"COLORFUNCTION(A1,B5:B1,FALSE)", "number:2"},
        {"COLORFUNCTION(A2,B1:B5)", "number:4"},  // no fill matches no fill
        {"COLORFUNCTION(E9,B1:B5)", "number:3"},  // a bare address takes its column's style
        {"COLORFUNCTION(A1:A2,B1:B5)", "number:3"},
        {"COLORFUNCTION(1,B1:B5)", "error:#VALUE!"},
        {"COLORFUNCTION(A1)", "error:#VALUE!"},
        {"COLORFUNCTION(A1,5)", "error:#VALUE!"},
        {"COLORFUNCTION(sheet1!A1,B1:B5)", "error:#REF!"},  // exact sheet names only
        {"COLORFUNCTION(Sheet1!A1,Sheet1!B1:B5)", "number:3"},
    };
    // The formulas go in rows from 100 down in column A, clear of every referenced cell, and one
    // recalculation evaluates them all.
    for (std::size_t i = 0; i < cases.size(); ++i)
        setCellInput(wb.mutSheet(0), 100 + static_cast<int>(i), 1, std::string("=") + cases[i].formula);
    recalculate(wb);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(describe(wb.sheet(0).cells.find(100 + static_cast<int>(i), 1)->value), cases[i].expected)
            << cases[i].formula;
}

// Ranges of the whole sheet (17 billion addresses, hours when walked one by
// one) cost what their stored cells cost, with the same results: empty cells
// count where a criterion matches them, merged cells read their first cell.
TEST(Functions, WholeSheetRangesWalkTheirStoredCells) {
    // The merge hides F2's own 6. E2, E3, F2 and F3 each read 3, so SUM is 5+2-4+3+12=18, COUNT is
    // 8 and COUNTA adds the text x to make 9. Data!A1 lies on another sheet, so the sheet-0 ranges
    // leave it out. Only the final SUM counts it.
    const Inputs sparse = {{"B1", "5"},          {"XFD1048576", "2"}, {"C7", "x"},   {"D9", "-4"},
                           {"Z100", "=1+2"},      {"E2", "3"},          {"F2", "6"},  {"Data!A1", "1"}};
    Workbook wb = typeInto(sparse);
    wb.mutSheet(0).merges.set({CellRange{2, 5, 3, 6}});  // E2:F3: E3 and F2, F3 read E2
    rebuildMergeMaster(wb.mutSheet(0));
    const std::string all = "B1:XFD1048576";
    // B through XFD is 16383 columns, and the range covers every one of the 1048576 rows.
    const double area = 1048576.0 * 16383;
    struct Case {
        std::string formula;
        double want;
    };
    for (const Case& c : std::vector<Case>{
             {"SUM(" + all + ")", 5 + 2 - 4 + 3 + 3 * 4},
             {"COUNT(" + all + ")", 8},
             {"COUNTA(" + all + ")", 9},
             {"MAX(" + all + ")", 5},
             {"MIN(" + all + ")", -4},
             {"COUNTIF(" + all + ",\"\")", area - 9},
             {"COUNTIF(" + all + ",\"<>x\")", area - 1},
             {"COUNTIF(" + all + ",\">2\")", 7},  // the text x compares above "2" too
             {"SUMIF(" + all + ",\">2\")", 5 + 3 + 3 * 4},
             // sum cells right of empty criteria cells: XFD1048576, D9, Z100, E2, E3
             {"SUMIF(A2:XFC1048576,\"\",B2:XFD1048576)", 2 - 4 + 3 + 3 + 3},
             {"SUM(Data!A1:XFD1048576)", 1},
         }) {
        // Each formula gets a fresh copy and goes in A1, which lies outside every tested range, so
        // no case sees another case's result.
        Workbook w = cloneWorkbook(wb);
        setCellInput(w.mutSheet(0), 1, 1, "=" + c.formula);
        recalculate(w);
        const CellValue v = w.sheet(0).cells.find(1, 1)->value;
        // ASSERT stops this case at once, because asNumber would be meaningless on a value that is
        // not a number.
        ASSERT_TRUE(v.isNumber()) << c.formula;
        EXPECT_DOUBLE_EQ(v.asNumber(), c.want) << c.formula;
    }
}
