// Whole-workbook recalculation: on-demand order, cycles, depth, sharing of
// unchanged cells with earlier copies, and the match report.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/formula/parser.h"
#include "engine/recalc/pass.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

std::string at(const Workbook& wb, const std::string& key) { return describe(valueAt(wb, key)); }

// A column of `rows` cells, A1 = 1 and An = A(n-1) + 1, typed bottom-up so the
// pass enters at the bottom and every cell recurses towards the top.
Workbook bottomUpChain(int rows, const std::string& first = "1") {
    Workbook wb = newWorkbook();
    Sheet& sh = wb.mutSheet(0);
    for (int r = rows; r >= 1; --r)
        setCellInput(sh, r, 1, r == 1 ? first : "=A" + std::to_string(r - 1) + "+1");
    return wb;
}

}  // namespace

TEST(Recalc, CyclesEndInValueErrorWhereTheChainReentersItsFirstCell) {
    struct Case { Inputs inputs; std::vector<std::pair<const char*, const char*>> expected; };
    const std::vector<Case> cases = {
        {{{"A1", "=B1+1"}, {"B1", "=A1+1"}}, {{"A1", "error:#VALUE!"}, {"B1", "error:#VALUE!"}}},
        {{{"A1", "=IFERROR(B1,5)"}, {"B1", "=A1"}}, {{"A1", "number:5"}, {"B1", "error:#VALUE!"}}},
        // Entered the other way round the pass enters at B1: B1 is marked #VALUE! while
        // A1 computes, then overwritten by its own result.
        {{{"B1", "=A1"}, {"A1", "=IFERROR(B1,5)"}}, {{"A1", "number:5"}, {"B1", "number:5"}}},
        {{{"A1", "=A1"}}, {{"A1", "error:#VALUE!"}}},
        {{{"A1", "=IF(TRUE,1,A1)"}}, {{"A1", "number:1"}}},  // the branch not taken is never read
        {{{"A1", "=SUM(A1:A3)"}, {"A2", "4"}}, {{"A1", "error:#VALUE!"}}},
        {{{"Data!A1", "=Sheet1!A1+1"}, {"A1", "=Data!A1"}},
         {{"Data!A1", "error:#VALUE!"}, {"A1", "error:#VALUE!"}}},
    };
    for (const Case& c : cases) {
        Workbook wb = computed(c.inputs);
        for (const auto& [key, want] : c.expected) EXPECT_EQ(at(wb, key), want) << key;
    }
}

TEST(Recalc, NullResultsStoreZeroAndFormulasReadCurrentResults) {
    Workbook wb = computed({{"A1", "=Z99"}, {"A2", "=IFERROR(1/0)"}, {"A3", "=A4*2"}, {"A4", "=A5+1"}, {"A5", "1"}});
    EXPECT_EQ(at(wb, "A1"), "number:0");
    EXPECT_EQ(at(wb, "A2"), "number:0");
    EXPECT_EQ(at(wb, "A3"), "number:4");
    EXPECT_EQ(at(wb, "A4"), "number:2");
}

TEST(Recalc, UnparsableFormulaKeepsItsParseErrorAndOthersGoOn) {
    // Small, and large enough for formulas to be parsed on several threads before the pass.
    for (int padding : {0, 45000}) {
        SCOPED_TRACE(padding);
        Inputs in = {{"A1", "=1+"}, {"A2", "=A1"}, {"A3", "=IFERROR(A1,7)"}, {"A4", "=2"}};
        for (int r = 1; r <= padding; ++r) in.emplace_back("C" + std::to_string(r), r % 2 ? "=1+" : "=D1*2");
        Workbook wb = computed(in);
        EXPECT_EQ(at(wb, "A1"), "error:#VALUE!");
        EXPECT_EQ(valueAt(wb, "A1").asError().message, "Unexpected end of formula");
        EXPECT_EQ(valueAt(wb, "A2").asError().message, "Unexpected end of formula");  // the error travels whole
        EXPECT_EQ(at(wb, "A3"), "number:7");
        EXPECT_EQ(at(wb, "A4"), "number:2");
        if (padding == 0) continue;
        EXPECT_EQ(valueAt(wb, "C44999").asError().message, "Unexpected end of formula");
        EXPECT_EQ(at(wb, "C45000"), "number:0");
    }
}

TEST(Recalc, LongChainTypedBottomUpComputes) {
    Workbook wb = bottomUpChain(100000);
    MatchReport r = recalculate(wb);
    EXPECT_EQ(r.total + r.skipped, 99999);  // every formula counted once
    EXPECT_EQ(at(wb, "A100000"), "number:100000");
    EXPECT_EQ(at(wb, "A50000"), "number:50000");
}

TEST(Recalc, CycleThroughALongChainFailsEveryCell) {
    Workbook wb = newWorkbook();
    Sheet& sh = wb.mutSheet(0);
    const int rows = 100000;
    setCellInput(sh, 1, 1, "=A" + std::to_string(rows) + "+1");
    for (int r = 2; r <= rows; ++r) setCellInput(sh, r, 1, "=A" + std::to_string(r - 1) + "+1");
    recalculate(wb);
    for (const char* key : {"A1", "A2", "A777", "A100000"}) EXPECT_EQ(at(wb, key), "error:#VALUE!") << key;
}

TEST(Recalc, ChainPastTheDepthLimitFailsAtTheLimitAndThePassGoesOn) {
    const int rows = static_cast<int>(kMaxChainDepth) + 10;
    Workbook wb = bottomUpChain(rows);
    recalculate(wb);
    // The pass enters at the bottom; the cell entered at the limit fails and
    // the cells above it in the chain receive its error.
    const CellValue failed = valueAt(wb, "A10");
    ASSERT_TRUE(failed.isError());
    EXPECT_EQ(failed.asError().code, "#VALUE!");
    EXPECT_EQ(failed.asError().message, kFormulaDepthMessage);
    EXPECT_EQ(valueAt(wb, "A" + std::to_string(rows)).asError().message, kFormulaDepthMessage);
    // Cells below it are computed later in the pass from the top.
    EXPECT_EQ(at(wb, "A9"), "number:9");
}

TEST(Recalc, WritesOnlyChangedValuesSoCopiesStayShared) {
    Workbook wb = bottomUpChain(2000);
    setCellInput(wb.mutSheet(0), 1, 3, "text");
    recalculate(wb);
    Workbook copy = cloneWorkbook(wb);
    recalculate(copy);
    EXPECT_TRUE(copy.sheets[0].sharedWith(wb.sheets[0]));  // nothing changed: nothing detached

    Workbook edited = cloneWorkbook(wb);
    setCellInput(edited.mutSheet(0), 1, 3, "other text");  // a constant no formula reads
    recalculate(edited);
    EXPECT_EQ(at(edited, "A2000"), "number:2000");
    // The formula blocks were not written, so both workbooks hold the very same cells.
    EXPECT_EQ(edited.sheet(0).cells.find(1000, 1), wb.sheet(0).cells.find(1000, 1));
    EXPECT_NE(edited.sheet(0).cells.find(1, 3), wb.sheet(0).cells.find(1, 3));
    EXPECT_EQ(at(wb, "C1"), "text:\"text\"");
}

TEST(Recalc, ResultsEqualAFreshPassAfterAnEdit) {
    Workbook wb = computed({{"A1", "1"}, {"A2", "=A1*10"}, {"A3", "=SUM(A1:A2)"}, {"B1", "=COUNTIF(A1:A3,\">5\")"}});
    Workbook edited = cloneWorkbook(wb);
    setCellInput(edited.mutSheet(0), 1, 1, "3");
    recalculate(edited);
    Workbook fresh = computed({{"A1", "3"}, {"A2", "=A1*10"}, {"A3", "=SUM(A1:A2)"}, {"B1", "=COUNTIF(A1:A3,\">5\")"}});
    for (const char* key : {"A1", "A2", "A3", "B1"}) EXPECT_EQ(at(edited, key), at(fresh, key)) << key;
    EXPECT_EQ(at(wb, "A3"), "number:11");  // the earlier workbook keeps its values
}

TEST(Recalc, RemovedCellsAndGetComputed) {
    Workbook wb = typeInto({{"A1", "1"}, {"A2", "=A1+1"}, {"A3", "=A2+1"}, {"Data!B2", "=Sheet1!A3*2"}});
    wb.mutSheet(0).cells.erase(1, 1);
    RecalcPass pass(wb);
    EXPECT_EQ(describe(pass.getComputed("data", 2, 2)), "number:4");  // computed on demand, case ignored
    EXPECT_EQ(describe(pass.getComputed("Sheet1", 2, 1)), "number:1");
    EXPECT_THROW(pass.getComputed("Nope", 1, 1), FormulaError);
}

TEST(Recalc, CommitEditRecalculatesMarksDirtyAndReindexes) {
    Workbook wb = typeInto({{"A1", "2"}, {"A2", "=Renamed!A1"}, {"Data!A1", "9"}});
    wb.dirty = false;
    wb.mutSheet(1).name = "Renamed";
    commitEdit(wb);
    EXPECT_TRUE(wb.dirty);
    EXPECT_NE(wb.sheetByName("Renamed"), nullptr);
    EXPECT_EQ(at(wb, "A2"), "number:9");
    ASSERT_TRUE(wb.match);
    EXPECT_EQ(wb.match->skipped, 1);  // a typed formula has no stored result to compare
}

TEST(MatchReport, CountsMatchesMismatchesAndErrorsByLabel) {
    Workbook wb = typeInto({{"A1", "=0.1+0.2"},           // stored 0.30000000000000004: matches
                            {"A2", "=SUM(1,2)"},          // stored 4: mismatch
                            {"A3", "=1/0"},               // stored 5: an error where the file had none
                            {"A4", "=FOO(1)"},            // stored #NAME?: match
                            {"A5", "=B9"},                // nothing stored: skipped
                            {"A6", "=NOPE(1)"}});         // stored #REF!: a different error, mismatch
    Sheet& sh = wb.mutSheet(0);
    sh.cells.findMut(1, 1)->cached = CellValue::number(0.30000000000000004);
    sh.cells.findMut(2, 1)->cached = CellValue::number(4);
    sh.cells.findMut(3, 1)->cached = CellValue::number(5);
    sh.cells.findMut(4, 1)->cached = CellValue::errorCode("#NAME?");
    sh.cells.findMut(5, 1)->cached.reset();
    sh.cells.findMut(6, 1)->cached = CellValue::errorCode("#REF!");
    MatchReport r = recalculate(wb);
    EXPECT_EQ(r.total, 5);
    EXPECT_EQ(r.matched, 2);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.mismatched, 2);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_DOUBLE_EQ(r.percent, 40);
    EXPECT_EQ(r.byFunction.at("ARITH").total, 2);
    EXPECT_EQ(r.byFunction.at("ARITH").matched, 1);
    EXPECT_EQ(r.byFunction.at("SUM").total, 1);
    EXPECT_EQ(r.byFunction.at("FOO").matched, 1);
    EXPECT_FALSE(r.byFunction.count("REF"));  // the skipped formula's label counts nothing
    ASSERT_TRUE(wb.match);
    EXPECT_EQ(*wb.match, r);
    Workbook empty = newWorkbook();
    EXPECT_DOUBLE_EQ(recalculate(empty).percent, 100);
}

// Formulas typed since the file was read, and files saved without values,
// leave the percentage to the formulas that have a stored result.
TEST(MatchReport, FormulasWithoutStoredResultsAreSkipped) {
    Workbook wb = typeInto({{"A1", "=1+1"}, {"A2", "5"}, {"A3", "=A1"}});
    wb.mutSheet(0).cells.findMut(1, 1)->cached = CellValue::number(2);
    wb.mutSheet(0).cells.findMut(3, 1)->cached = CellValue::null();  // a value-less <v/>
    recalculate(wb);
    ASSERT_TRUE(wb.match);
    EXPECT_EQ(wb.match->total, 1);
    EXPECT_EQ(wb.match->skipped, 1);
    struct Case { const char* cell; const char* input; int total, skipped; };
    for (const Case& c : {Case{"A2", "=A1*3", 1, 2},  // over a constant: its typed value is no stored result
                          Case{"A4", "=A2", 1, 3}, Case{"A3", "", 1, 2}, Case{"A1", "7", 0, 2}}) {
        Workbook next = typeInto({{c.cell, c.input}}, cloneWorkbook(wb));
        commitEdit(next);  // recalculated from what the last pass learned
        ASSERT_TRUE(next.match);
        EXPECT_EQ(next.match->total, c.total) << c.cell << " " << c.input;
        EXPECT_EQ(next.match->skipped, c.skipped) << c.cell << " " << c.input;
        EXPECT_EQ(*next.match, recalculate(next)) << "the full pass agrees";
        wb = std::move(next);
    }
    EXPECT_DOUBLE_EQ(wb.match->percent, 100);
}

TEST(MatchReport, ValuesMatch) {
    auto n = [](double d) { return CellValue::number(d); };
    auto t = [](const char* s) { return CellValue::text(std::string(s)); };
    auto b = [](bool v) { return CellValue::boolean(v); };
    auto e = [](const char* c) { return CellValue::errorCode(c); };
    const double inf = std::numeric_limits<double>::infinity();
    struct Case { CellValue computed, stored; bool match; };
    const std::vector<Case> cases = {
        {n(0.3), n(0.30000000000000004), true}, {n(5), t("5"), true},       {n(1), b(true), true},
        {CellValue(), t(""), true},            {t(""), CellValue(), true}, {e("#N/A"), e("#N/A"), true},
        {e("#N/A"), e("#REF!"), false},        {e("#N/A"), n(5), false},   {n(5), e("#N/A"), false},
        {b(false), n(0), true},                {b(false), CellValue(), true}, {b(false), t(""), false},
        {b(true), t("abc"), true},             {b(true), t("0"), true},    {n(std::nan("")), b(false), true},
        {n(inf), n(-inf), true},               {n(inf), n(5), false},      {t("abc"), t("ABC"), false},
        {n(1e-7), n(0), true},                 {n(1e9), n(1e9 + 1), true}, {n(100), n(100.001), false},
        {n(5), t(" 5 "), true},                {n(5), t("x"), false},      {n(12), t("12"), true},
        {t("TRUE"), b(true), true},            {n(0), CellValue(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(valuesMatch(c.computed, c.stored), c.match) << describe(c.computed) << " / " << describe(c.stored);
}

TEST(MatchReport, ClassifyFormula) {
    struct Case { const char* text; const char* label; };
    const std::vector<Case> cases = {
        {"SUM(A1:A3)*2", "SUM"},      {"1+SUMIF(A:A,1)", "SUMIF"},   {"1+ROUND(A1,0)", "FUNC"},
        {"A1*2", "ARITH"},            {"A1", "REF"},                 {"  if (A1>1,2,3)", "IF"},
        {"_xlfn.X(1)", "FUNC"},       {"1+sum(A1)+countif(A1,1)", "SUM"},
        {"1+COUNTA(A1)", "COUNTA"},   {"1+MYSUM(A1)", "FUNC"},        {"1+X.Y(2)", "FUNC"},
        {"Sheet1!A1&\"x\"", "ARITH"}, {"-A1", "ARITH"},               {"TRUE", "REF"},
        {"2*CELL(\"row\")", "CELL"},  {"1+IFERROR(SUM(1),2)", "IFERROR"},
    };
    for (const Case& c : cases) EXPECT_EQ(classifyFormula(c.text), c.label) << c.text;
}

TEST(Recalc, SparseAndDenseSheetsReadAlike) {
    // Far-apart cells read through the store's own index, close ones through a dense table.
    for (const char* far : {"C3", "ZZ60000"}) {
        Workbook wb = computed({{"A1", "5"}, {"A2", "=A1*2"}, {far, "=A2+A1+B9"}, {"B1", "=SUM(A1:A2)"}});
        EXPECT_EQ(at(wb, far), "number:15") << far;
        EXPECT_EQ(at(wb, "B1"), "number:15") << far;
    }
}
