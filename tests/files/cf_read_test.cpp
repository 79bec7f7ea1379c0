// Conditional formats: reading rules and laying them over cell styles.
#include <gtest/gtest.h>

#include "engine/format/conditional_style.h"
#include "files/xlsx/conditional.h"
#include "files/xlsx/reader.h"
#include "tests/files/read_fixtures.h"

using namespace qz;
using namespace qz::test;

namespace {

// Sets type, operator, formula, fill and ranges; priority, rank, stopIfTrue and the rest keep
// their defaults.
ConditionalFormat rule(RuleType type, std::optional<std::string> op, std::optional<std::string> formula, std::string fill,
                       std::vector<CellRange> ranges) {
    ConditionalFormat r;
    r.type = type;
    r.op = std::move(op);
    r.formula = std::move(formula);
    r.dxf.fill = std::move(fill);
    r.ranges = std::move(ranges);
    return r;
}

// A workbook whose first sheet holds numbers in A1, A2, … and the given rules.
Workbook sheetWith(const std::vector<double>& column, std::vector<ConditionalFormat> rules) {
    Workbook wb = newWorkbook();
    Sheet& sh = wb.mutSheet(0);
    // Value i goes to row i+1 of column A.
    for (std::size_t i = 0; i < column.size(); ++i) sh.cells.ensure(int(i) + 1, 1).value = CellValue::number(column[i]);
    sh.cf.set(std::move(rules));
    return wb;
}

// Returns the rows from 1 to rows of column A that end up with a fill, whether from a rule or from
// a cell style.
std::vector<int> chosenRows(const Workbook& wb, int rows) {
    std::vector<int> out;
    for (int r = 1; r <= rows; ++r)
        if (effectiveFill(wb, wb.sheet(0), r, 1)) out.push_back(r);
    return out;
}

}  // namespace

TEST(Sqref, PiecesAsWritten) {
    EXPECT_EQ(parseSqref(" A1:B2  D4 C3:A1 bad E5:?? "),
              (std::vector<CellRange>{{1, 1, 2, 2}, {4, 4, 4, 4}, {3, 3, 1, 1}, {5, 5, 5, 5}}));
    EXPECT_TRUE(parseSqref("").empty());
}

TEST(ReadConditionalFormats, RulesSortedByPriorityWithTheirDxf) {
    std::string ws = worksheetXml(
        "<sheetData/>"
        "<conditionalFormatting sqref=\"A1:A10 C1\">"
        "<cfRule type=\"cellIs\" dxfId=\"1\" priority=\"3\" operator=\"greaterThan\"><formula> 100 </formula><formula>5</formula></cfRule>"
        "<cfRule type=\"top10\" dxfId=\"0\" priority=\"1\" rank=\"2\" percent=\"1\" bottom=\"true\" stopIfTrue=\"true\"/>"
        "</conditionalFormatting>"
        "<conditionalFormatting sqref=\"B1\"><cfRule type=\"colorScale\" priority=\"1\"/><cfRule type=\"expression\" dxfId=\"9\"/>"
        "</conditionalFormatting>");
    std::string st = std::string("<styleSheet xmlns=\"") + kMainNs +
                     "\"><dxfs><dxf><font><b/></font></dxf><dxf><fill><patternFill><bgColor rgb=\"FFFFC7CE\"/></patternFill></fill></dxf></dxfs></styleSheet>";
    Workbook wb = readXlsx(makePackage({{"S", ws}}, {{"xl/styles.xml", st}}), "cf.xlsx");
    // The two blocks merge into one list ordered by priority, with a missing priority counting as
    // 0; equal priorities keep document order.
    const auto& cf = wb.sheet(0).cf.get();
    ASSERT_EQ(cf.size(), 4u);
    EXPECT_EQ(cf[0].type, RuleType::Other);  // expression, priority 0 (absent)
    // dxfId 9 is past the two dxf entries, so the style is empty.
    EXPECT_EQ(cf[0].dxf, DxfStyle{});
    EXPECT_EQ(cf[0].ranges, (std::vector<CellRange>{{1, 2, 1, 2}}));
    EXPECT_EQ(cf[1].type, RuleType::Top10);
    EXPECT_EQ(cf[1].rank, 2);
    EXPECT_TRUE(cf[1].percent);
    EXPECT_FALSE(cf[1].bottom);  // only "1"
    EXPECT_TRUE(cf[1].stopIfTrue);
    // dxfId 0 is the first dxf, which holds the bold font.
    EXPECT_EQ(cf[1].dxf.bold, true);
    EXPECT_EQ(cf[2].type, RuleType::Other);  // colorScale, priority 1, after the top10 of the same priority
    EXPECT_EQ(cf[3].type, RuleType::CellIs);
    EXPECT_EQ(cf[3].op, "greaterThan");
    // Only the first formula element is kept, with its spaces trimmed.
    EXPECT_EQ(cf[3].formula, "100");
    EXPECT_EQ(cf[3].priority, 3);
    // The eight-digit bgColor keeps its last six digits, behind a #.
    EXPECT_EQ(cf[3].dxf.fill, "#FFC7CE");
    EXPECT_EQ(cf[3].ranges, (std::vector<CellRange>{{1, 1, 10, 1}, {1, 3, 1, 3}}));
}

TEST(CellIs, Comparisons) {
    // The formula text is read as a constant and never evaluated. Numeric text compares as a
    // number, true equals 1 and 2 equals 2.0. A quoted "Done" does not match Done, and between
    // with one formula, a missing formula or an empty one never match.
    struct Case {
        CellValue value;
        std::optional<std::string> op, formula;
        bool match;
    } cases[] = {
        {CellValue::number(150), "greaterThan", "100", true},
        {CellValue::text("150"), "greaterThan", "100", true},
        {CellValue::text("abc"), "greaterThan", "100", false},
        {CellValue::number(100), "greaterThan", "100", false},
        {CellValue::number(100), "greaterThanOrEqual", "100", true},
        {CellValue::number(5), "lessThan", "B1", false},  // formulas are never evaluated
        {CellValue::boolean(true), "equal", "1", true},
        {CellValue::text("Done"), "equal", "Done", true},
        {CellValue::text("Done"), std::nullopt, "Done", true},  // equal by default
        {CellValue::text("Done"), "equal", "\"Done\"", false},
        {CellValue::number(2), "equal", "2.0", true},
        {CellValue::number(2), "notEqual", "3", true},
        {CellValue::text("x"), "notEqual", "3", false},
        {CellValue(), "equal", "", false},  // empty formula text is no formula
        {CellValue::number(5), "between", "1", false},
        {CellValue::number(5), "equal", std::nullopt, false},
    };
    // Failures print the value, operator and formula, with - for any that is absent.
    for (const auto& c : cases)
        EXPECT_EQ(cellIsMatches(c.value, c.op, c.formula), c.match) << describe(c.value) << " " << c.op.value_or("-") << " "
                                                                  << c.formula.value_or("-");
}

TEST(Top10, ChoosesRankedCellsWithTies) {
    // Builds a one-column sheet of the values with a Top10 rule from A1 to the last value, and
    // returns the rows it fills.
    auto top = [](std::vector<double> values, double rank, bool percent = false, bool bottom = false) {
        ConditionalFormat r = rule(RuleType::Top10, std::nullopt, std::nullopt, "#FF0000", {{1, 1, int(values.size()), 1}});
        r.rank = rank;
        r.percent = percent;
        r.bottom = bottom;
        return chosenRows(sheetWith(values, {r}), int(values.size()));
    };
    EXPECT_EQ(top({5, 9, 9, 7}, 2), (std::vector<int>{2, 3}));
    // Ties at the cutoff are all taken: rank 2 over 9, 7, 7, 5 gives the 9 and both 7s, three
    // rows.
    EXPECT_EQ(top({9, 7, 7, 5}, 2), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(top({9, 7, 7, 5}, 2, false, true), (std::vector<int>{2, 3, 4}));  // bottom two: 5 and both 7s
    std::vector<double> quarter;
    for (int i = 1; i <= 25; ++i) quarter.push_back(i);
    EXPECT_EQ(top(quarter, 10, true), (std::vector<int>{23, 24, 25}));  // ceiling of 2.5
    // Rank 0 fills nothing.
    EXPECT_TRUE(top({1, 2}, 0).empty());
}

TEST(Top10, WholeSheetRangeDoesNotWalkEveryAddress) {
    // The range spans rows 1 to 1048576 and columns 1 to 16384, but only the three stored cells
    // may be ranked; rank 1 picks the 8 in row 2.
    ConditionalFormat r = rule(RuleType::Top10, std::nullopt, std::nullopt, "#FF0000", {{1, 1, 1048576, 16384}});
    r.rank = 1;
    Workbook wb = sheetWith({3, 8, 1}, {r});
    EXPECT_EQ(chosenRows(wb, 3), (std::vector<int>{2}));
}

TEST(EffectiveStyle, LaterRulesOverrideUnlessStopped) {
    // Both rules cover A1:A3, with green's corners given in reverse. A1 (1) matches both rules,
    // and A2 (-1) matches neither.
    ConditionalFormat red = rule(RuleType::CellIs, "greaterThan", "0", "#FF0000", {{1, 1, 3, 1}});
    red.priority = 1;
    red.dxf.bold = true;
    ConditionalFormat green = rule(RuleType::CellIs, "greaterThan", "0", "#00FF00", {{3, 1, 1, 1}});  // reversed corners
    green.priority = 2;
    green.dxf.border = Border{};
    green.dxf.border->set(BorderEdge::Top, {BorderLine::Thin, "#000000"});
    Workbook wb = sheetWith({1, -1}, {red, green});
    wb.styles.push_back(defaultCellStyle());
    wb.styles.back().border.set(BorderEdge::Left, {BorderLine::Thick, "#123456"});
    // A1 uses the new style 1, whose left border is thick.
    wb.mutSheet(0).cells.findMut(1, 1)->styleId = 1;

    // Green, the later priority, sets the fill, while red's bold survives because green leaves
    // bold unset.
    CellStyle s = effectiveStyle(wb, wb.sheet(0), 1, 1, 1);
    EXPECT_EQ(s.fill, "#00FF00");
    EXPECT_TRUE(s.bold);
    EXPECT_EQ(s.border.sides.size(), 2u);  // merged side by side
    EXPECT_EQ(effectiveFill(wb, wb.sheet(0), 2, 1), std::nullopt);

    auto stopped = wb.mutSheet(0).cf.get();
    // With stopIfTrue on red, a match on red ends the walk, so green no longer applies.
    stopped[0].stopIfTrue = true;
    wb.mutSheet(0).cf.set(stopped);
    EXPECT_EQ(effectiveFill(wb, wb.sheet(0), 1, 1), "#FF0000");
    // Out-of-table style ids fall back to the first entry; no cell → stored style only.
    EXPECT_EQ(effectiveStyle(wb, wb.sheet(0), 0, 1, 99), wb.styles[0]);
}

TEST(EffectiveStyle, EmptyCellsUseTheirColumnStyleAndRulesApplyWithoutSetUp) {
    Workbook wb = newWorkbook();
    CellStyle filled = defaultCellStyle();
    filled.fill = "#ABCDEF";
    wb.styles.push_back(filled);
    // Columns 2 to 3 take style 1, so empty B5 shows its fill, while D5, outside that range, has
    // none.
    wb.mutSheet(0).columns.set({ColumnFormat{2, 3, 10, false, 1}});
    EXPECT_EQ(effectiveFill(wb, wb.sheet(0), 5, 2), "#ABCDEF");
    EXPECT_EQ(effectiveFill(wb, wb.sheet(0), 5, 4), std::nullopt);

    Sheet& sh = wb.mutSheet(0);
    sh.cells.ensure(1, 1).value = CellValue::number(7);
    // Rules set directly on the sheet apply to A1 with no other set-up.
    sh.cf.set({rule(RuleType::CellIs, "equal", "7", "#00FF00", {{1, 1, 1, 1}})});
    EXPECT_EQ(effectiveStyleOf(wb, wb.sheet(0), 1, 1).fill, "#00FF00");
}
