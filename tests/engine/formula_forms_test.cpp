// Formula forms real files use: whole columns and rows, defined names. Each
// form is evaluated, moved by structural edits and renames, and kept as
// written where nothing touches it.
#include <gtest/gtest.h>

#include "engine/edits/refshift.h"
#include "engine/edits/sheets.h"
#include "engine/edits/structure.h"
#include "engine/formula/parser.h"
#include "engine/recalc/recalc.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

// A short ledger on Sheet1 with a far cell, and a second sheet.
const Inputs kLedger = {{"A1", "4"},        {"A2", "6"},       {"A3", "x"},      {"A5000", "10"},
                        {"B2", "1"},        {"C2", "2"},       {"D1", "apple"},  {"E1", "0.5"},
                        {"D2", "pear"},     {"E2", "0.75"},    {"Data!B1", "3"}, {"Data!B7", "4"},
                        {"Data!A3", "5"}};

// Types the inputs into a fresh workbook, then attaches the names as one shared, immutable list.
// The tests read that list back by position, so the order given here is the order checked.
Workbook withNames(const Inputs& inputs, std::vector<DefinedName> names) {
    Workbook wb = typeInto(inputs);
    wb.definedNames = std::make_shared<const DefinedNames>(std::move(names));
    return wb;
}

// Takes the workbook by value, so each call works on its own copy: the case loops write many
// formulas into the same cell without one case seeing another. The cell may carry a sheet, as in
// Data!Z1, and the whole copy is recalculated before its value is described.
std::string resultIn(Workbook wb, const std::string& cell, const std::string& formula) {
    Address a = splitAddress(cell);
    setCellInput(wb.mutSheet(sheetFor(wb, a.sheet)), a.row, a.col, "=" + formula);
    recalculate(wb);
    return describe(valueAt(wb, cell));
}

// Sheet is a 0-based index while row and column are 1-based, so (0, 1, 1) is A1. Precondition: the
// cell exists and holds a formula.
std::string formulaAt(const Workbook& wb, std::size_t sheet, int row, int col) {
    return wb.sheet(sheet).cells.find(row, col)->formulaText();
}

}  // namespace

// Whole spans reach every row or column of the grid, but only stored cells carry values: SUM(A:A)
// is 4+6+10 = 20 with x skipped, and COUNTBLANK(A:A) is 1048576 - 4. SUM(2:2) is 6+1+2+0.75 =
// 9.75, and adding row 1's 4 and 0.5 gives 14.25.
TEST(WholeLines, EvaluateOverWhatTheSheetHolds) {
    expectAll({{"SUM(A:A)", "number:20"},
               {"SUM($A:$B)", "number:21"},
               {"COUNTA(A:A)", "number:4"},
               {"COUNTBLANK(A:A)", "number:1048572"},
               {"SUM(2:2)", "number:9.75"},
               {"SUM($1:$2)", "number:14.25"},
               {"SUM(Data!B:B)", "number:7"},
               {"SUM(Data!3:3)", "number:5"},
               {"ROWS(A:A)", "number:1048576"},
               {"COLUMNS(1:1)", "number:16384"},
               {"VLOOKUP(\"pear\",D:E,2,FALSE)", "number:0.75"},
               {"VLOOKUP(\"pear\",D:E,2)", "number:0.75"},
               {"MATCH(10,A:A,0)", "number:5000"},
               {"INDEX(A:A,5000)", "number:10"},
               {"SUMPRODUCT((D:D=\"pear\")*E:E)", "number:0.75"},
               {"SUMIF(D:D,\"apple\",E:E)", "number:0.5"},
               {"SUMIFS(E:E,D:D,\"pear\")", "number:0.75"},
               {"COUNTIFS(A:A,\"\")", "number:1048572"},     // empty cells past the last stored row count
               {"COUNTIFS(A:A,\"<>x\",B:B,\"\")", "number:1048574"},
               {"COUNTIFS(A:A,10)", "number:1"},
               {"MAX(A:A)", "number:10"}},
              kLedger);
}

// Going by these cases, lines from edge onward move by delta, and a negative delta deletes the
// -delta lines just before edge: inserting 1 at column 3 moves D to E but not B, and deleting with
// edge 3 and delta -1 removes column B.
TEST(WholeLines, FollowStructuralEdits) {
    struct Case { const char* formula; bool rows; long long edge, delta; const char* moved; };
    const Case cases[] = {
        {"SUM(A:A)", true, 1, 3, "SUM(A:A)"},           // rows come and go inside a whole column
        {"SUM(A:A)", false, 1, 2, "SUM(C:C)"},
        {"SUM($B:$D)", false, 3, 1, "SUM($B:$E)"},      // an insert inside widens it
        {"SUM(B:D)", false, 4, -1, "SUM(B:C)"},         // column C deleted
        {"SUM(B:B)+1", false, 3, -1, "SUM(#REF!)+1"},   // its only column deleted
        {"SUM(2:2)", true, 1, 1, "SUM(3:3)"},
        {"SUM(2:2)", false, 1, 5, "SUM(2:2)"},          // columns do not move whole rows
        {"SUM($3:$5)*2", true, 5, -1, "SUM($3:$4)*2"},
        {"VLOOKUP(1,IR:IS,2,FALSE)", false, 1, 1, "VLOOKUP(1,IS:IT,2,FALSE)"},
    };
    for (const Case& c : cases) {
        const std::string moved = c.rows ? shiftFormulaRows(c.formula, c.edge, c.delta)
                                         : shiftFormulaColumns(c.formula, c.edge, c.delta);
        EXPECT_EQ(moved, c.moved) << c.formula;
    }
    // Fill moves the relative part only; a sheet-qualified span follows its sheet's edits.
    EXPECT_EQ(shiftFormula("SUM(A:A)+SUM($A:$A)+SUM(1:1)", 2, 1), "SUM(B:B)+SUM($A:$A)+SUM(3:3)");
    // The last argument names the edited sheet. Data!B:B moves only when that sheet is Data, while
    // the bare B:B moves in both calls, so unqualified spans are taken to lie on the edited sheet.
    EXPECT_EQ(shiftFormulaColumns("Data!B:B+B:B", 1, 1, "Data"), "Data!C:C+C:C");
    EXPECT_EQ(shiftFormulaColumns("Data!B:B+B:B", 1, 1, "Other"), "Data!B:B+C:C");
    // Members of a shared formula move their relative spans as cells do.
    EXPECT_EQ(shiftSharedFormula("SUM(A:A)+SUM($B:C)+Data!2:$3", 1, 1, 3, 2), "SUM(B:B)+SUM($B:D)+Data!4:$3");
    // The arguments are the anchor's row and column, then the member's; the line above moves from
    // (1,1) to (3,2). Here the member sits one column left of its anchor, which would push A:A
    // before column A, so it becomes #REF!.
    EXPECT_EQ(shiftSharedFormula("SUM(A:A)", 1, 2, 1, 1), "SUM(#REF!)");
}

// Data!B1 holds 3 and lies in both spans, so the sum is 3 + 3 = 6; the new name has a blank in it,
// hence the quotes.
TEST(WholeLines, RenamingASheetRewritesItsSpans) {
    Workbook wb = typeInto({{"Data!B1", "3"}, {"A1", "=SUM(Data!B:B)+SUM(Data!1:1)"}});
    ASSERT_TRUE(renameSheet(wb, 1, "Q1 Data"));
    EXPECT_EQ(formulaAt(wb, 0, 1, 1), "SUM('Q1 Data'!B:B)+SUM('Q1 Data'!1:1)");
    recalculate(wb);
    EXPECT_EQ(describe(valueAt(wb, "A1")), "number:6");
}

// SUM(Fees) is 4+6 = 10 and INDEX(Fees,2) is 6; Doubled reads Rate to give 0.2; Column sums
// Data!B1 and Data!B7 to 7. Local is defined twice: the copy scoped to Data answers inside Data or
// as Data!Local, and the workbook-wide one answers elsewhere.
TEST(DefinedNames, EvaluateWhereUsed) {
    const Workbook wb = withNames(kLedger, {
        {"Rate", std::nullopt, "0.1"},
        {"Fees", std::nullopt, "Sheet1!$A$1:$A$2"},
        {"Doubled", std::nullopt, "Rate*2"},
        {"Loop", std::nullopt, "Loop+1"},
        {"Local", std::string("Data"), "Data!$B$1"},
        {"Local", std::nullopt, "100"},
        {"Broken", std::nullopt, "#REF!"},
        {"Column", std::nullopt, "Data!$B:$B"},
    });
    struct Case { const char* cell; const char* formula; const char* expected; };
    const Case cases[] = {
        {"Z1", "Rate*100", "number:10"},
        {"Z1", "rate*100", "number:10"},          // names ignore letter case
        {"Z1", "SUM(Fees)", "number:10"},
        {"Z1", "SUM(Fees,Rate)", "number:10.1"},
        {"Z1", "COUNT(Fees)", "number:2"},
        {"Z1", "INDEX(Fees,2)", "number:6"},
        {"Z1", "SUMPRODUCT(Fees*2)", "number:20"},
        {"Z1", "Doubled", "number:0.2"},
        {"Z1", "SUM(Column)", "number:7"},
        {"Z1", "Local", "number:100"},            // the workbook-wide one
        {"Data!Z1", "Local", "number:3"},         // the one local to Data
        {"Z1", "Data!Local", "number:3"},
        {"Z1", "Missing*2", "error:#NAME?"},
        {"Z1", "IFERROR(Missing,\"none\")", "text:\"none\""},
        {"Z1", "Loop", "error:#NAME?"},           // defined through itself
        {"Z1", "Broken", "error:#REF!"},
    };
    for (const Case& c : cases) EXPECT_EQ(resultIn(wb, c.cell, c.formula), c.expected) << c.formula << " in " << c.cell;
}

// insertRows(wb, 0, 1, 2) adds two rows at the top of sheet 0. Fees becomes $A$3:$A$4, Total
// follows B1 to B3, and B1's formula lands in B3, where it sums 1+2 = 3. deleteRows(wb, 0, 3, 2)
// then removes rows 3 and 4, all of Fees, which leaves #REF!.
TEST(DefinedNames, FollowStructuralEditsAndRenames) {
    Workbook wb = withNames({{"A1", "1"}, {"A2", "2"}, {"B1", "=SUM(Fees)"}},
                            {{"Fees", std::nullopt, "Sheet1!$A$1:$A$2"},
                             {"Total", std::string("Sheet1"), "Sheet1!$B$1"},
                             {"_xlnm.Print_Area", std::string("Sheet1"), "Sheet1!$A$1:$B$2"}});
    ASSERT_TRUE(insertRows(wb, 0, 1, 2));
    ASSERT_TRUE(renameSheet(wb, 0, "Costs 2026"));
    const auto& names = wb.definedNames->all();
    EXPECT_EQ(names[0].formula, "'Costs 2026'!$A$3:$A$4");
    EXPECT_EQ(names[1].sheet, "Costs 2026");
    EXPECT_EQ(names[1].formula, "'Costs 2026'!$B$3");
    EXPECT_EQ(names[2].formula, "'Costs 2026'!$A$1:$B$2");  // built-in: renamed, never shifted
    recalculate(wb);
    EXPECT_EQ(describe(valueAt(wb, "B3")), "number:3");
    deleteRows(wb, 0, 3, 2);
    EXPECT_EQ(wb.definedNames->all()[0].formula, "#REF!");
}

// The space operator intersects: A1:B2 with B1:B2 sums 2+4 = 6, the three-way one leaves only B2's
// 4, and A:A with 2:2 is A2's 3. The 3-D COUNTA finds the three B2 cells plus Mar!C3, giving 4.
TEST(ArraysSpansAndIntersections, Evaluate) {
    const Inputs inputs = {{"A1", "1"},      {"B1", "2"},      {"A2", "3"},      {"B2", "4"},
                           {"Jan!B2", "10"}, {"Feb!B2", "20"}, {"Mar!B2", "30"}, {"Mar!C3", "x"}};
    expectAll({{"SUM({1,2;3,4})", "number:10"},
               {"{5,6}+1", "number:6"},  // one value wanted: the first
               {"SUMPRODUCT({1,2}*{3,4})", "number:11"},
               {"MATCH(\"b\",{\"a\",\"b\",\"c\"},0)", "number:2"},
               {"INDEX({1,2;3,4},2,2)", "number:4"},
               {"COUNTA({1,\"x\",TRUE})", "number:3"},
               {"SUM({1,#N/A})", "error:#N/A"},
               {"SUM(A1:B2 B1:B2)", "number:6"},
               {"A1:B2 A2:B2 B1:B2", "number:4"},
               {"SUM(A:A 2:2)", "number:3"},
               {"SUM(A1 B2)", "error:#NULL!"},
               {"SUM(Jan:Mar!B2)", "number:60"},
               {"SUM(Mar:Jan!B2)", "number:60"},  // either way round
               {"COUNTA(Jan:Mar!B2:C3)", "number:4"},
               {"AVERAGE('Jan:Feb'!B2)", "number:15"},
               {"SUM(Jan:Nowhere!B2)", "error:#REF!"}},
              inputs);
}

// Fees[Fee] sums C3:C5 to 400, and the totals cell also holds 400, so #Data with #Totals gives
// 800. #All counts 4 headers, 3 filled cells in each data row and 2 in the totals row, for 15.
// From E4, row 4's Fee of 250 doubles to 500.
TEST(StructuredReferences, ReadTheTablesCells) {
    // Fees on Sheet1, B2:E6: a header row, three data rows, a totals row;
    // formulas go to its Calc column.
    const Inputs inputs = {{"B2", "Name"}, {"C2", "Fee"},  {"D2", "Paid"},  {"B3", "Ann"}, {"C3", "100"},
                           {"D3", "=TRUE"}, {"B4", "Bo"},   {"C4", "250"},   {"D4", "=FALSE"}, {"B5", "Cy"},
                           {"C5", "50"},   {"D5", "=TRUE"}, {"B6", "Total"}, {"C6", "400"}, {"E2", "Calc"}};
    Workbook wb = typeInto(inputs);
    // The box is top row, left column, bottom row, right column, so {2, 2, 6, 5} is B2:E6; the
    // column names follow in order.
    wb.tables = std::make_shared<const std::vector<TableDef>>(
        std::vector<TableDef>{{"Fees", "Sheet1", {2, 2, 6, 5}, 1, 1, {"Name", "Fee", "Paid", "Calc"}}});
    struct Case { const char* cell; const char* formula; const char* expected; };
    const Case cases[] = {
        {"F1", "SUM(Fees[Fee])", "number:400"},
        {"F1", "SUM(fees[fee])", "number:400"},  // letter case ignored
        {"F1", "COUNTA(Fees[#All])", "number:15"},
        {"F1", "COUNTA(Fees)", "number:9"},      // the data rows
        {"F1", "Fees[[#Headers],[Fee]]", "text:\"Fee\""},
        {"F1", "Fees[[#Totals],[Fee]]", "number:400"},
        {"F1", "SUM(Fees[[#Data],[#Totals],[Fee]])", "number:800"},
        {"F1", "COUNTA(Fees[[Name]:[Fee]])", "number:6"},
        {"F1", "SUMIFS(Fees[Fee],Fees[Paid],TRUE)", "number:150"},
        {"F1", "SUMPRODUCT((Fees[Paid]=TRUE)*Fees[Fee])", "number:150"},
        {"F1", "INDEX(Fees[Name],MATCH(250,Fees[Fee],0))", "text:\"Bo\""},
        {"E4", "Fees[[#This Row],[Fee]]*2", "number:500"},
        {"E4", "[@Fee]+[@[Fee]]", "number:500"},
        {"E4", "Fees[@Name]", "text:\"Bo\""},
        {"E6", "[@Fee]", "error:#VALUE!"},       // the totals row is no data row
        {"F1", "[@Fee]", "error:#REF!"},         // outside every table
        {"F1", "SUM(Fees[Rate])", "error:#REF!"},
        {"F1", "SUM(Nope[Fee])", "error:#REF!"},
    };
    for (const Case& c : cases) EXPECT_EQ(resultIn(wb, c.cell, c.formula), c.expected) << c.formula << " in " << c.cell;

    // Renaming the sheet keeps the table on it.
    ASSERT_TRUE(renameSheet(wb, 0, "Ledger"));
    EXPECT_EQ(resultIn(wb, "F1", "SUM(Fees[Fee])"), "number:400");
}

// Row 2, which holds 2, is hidden. Code 109 sums the visible 1 and 4 to 5, 103 counts A1 and A3
// and skips A4's own subtotal, and 101 averages 1 and 4 to 2.5.
TEST(HiddenRows, SubtotalAndAggregateLeaveThemOut) {
    Workbook wb = typeInto({{"A1", "1"}, {"A2", "2"}, {"A3", "4"}, {"A4", "=SUBTOTAL(9,A1:A3)"}});
    // Row formats are indexed by row number, so [2] is row 2.
    wb.mutSheet(0).rows.mut()[2].hidden = true;
    struct Case { const char* formula; const char* expected; };
    const Case cases[] = {
        {"SUBTOTAL(9,A1:A3)", "number:7"},
        {"SUBTOTAL(109,A1:A3)", "number:5"},
        {"SUBTOTAL(103,A:A)", "number:2"},        // the total in A4 is left out too
        {"SUBTOTAL(101,A1:A4)", "number:2.5"},
        {"AGGREGATE(9,5,A1:A3)", "number:5"},      // option 5: hidden rows left out
        {"AGGREGATE(9,4,A1:A3)", "number:7"},
    };
    for (const Case& c : cases) EXPECT_EQ(resultIn(wb, "C1", c.formula), c.expected) << c.formula;

}
