// Chart data read from references, and the Quick chart plan for a table.
#include <gtest/gtest.h>

#include "engine/edits/charts.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

namespace {

// "cat=v1,v2|..." with "-" for a gap.
std::string pointsText(const ChartData& d) {
    std::string out;
    for (const ChartPoint& p : d.points) {
        if (!out.empty()) out += "|";
        out += p.category + "=";
        for (std::size_t i = 0; i < p.values.size(); ++i)
            out += (i ? "," : "") + (p.values[i] ? numberToText(*p.values[i]) : std::string("-"));
    }
    return out;
}

SheetChart chartOf(std::vector<ChartSeries> series) {
    SheetChart c;
    c.id = "chart1";
    c.type = ChartType::Column;
    c.series = std::move(series);
    return c;
}

ChartSeries series(std::optional<std::string> title, std::optional<std::string> cat, std::optional<std::string> val) {
    ChartSeries s;
    s.titleRef = std::move(title);
    s.catRef = std::move(cat);
    s.valRef = std::move(val);
    return s;
}

}  // namespace

// The third argument in these cases is the title, category and value references, in that order.
TEST(ChartData, ReferencesResolveToPoints) {
    Book b;
    b.wb.sheets.push_back(Cow<Sheet>(newSheet("It's data")));
    // The index is rebuilt after the push and before any case resolves the quoted name 'It''s
    // data'.
    b.wb.rebuildSheetIndex();
    // Names and fees on Sheet1; a second table on the quoted sheet.
    b.put("A1", "Name");
    b.put("B1", "Fee");
    b.put("A2", "Ann");
    b.put("B2", "10");
    b.put("A3", "Bo");
    // Row 3, column 2 is B3; the text value is stored directly rather than going through put.
    ensureCell(b.s(), 3, 2).value = CellValue::text("12.5");  // numeric text still counts
    b.put("A4", "Cy");
    b.put("B4", "n/a");  // text is a gap
    // B5 holds TRUE, which the first case expects to read as 1; B6 holds an error, which counts as
    // a gap.
    ensureCell(b.s(), 5, 2).value = CellValue::boolean(true);
    ensureCell(b.s(), 6, 2).value = CellValue::errorCode("#DIV/0!");
    // The third argument picks the second sheet, "It's data", for A1, A2 and B1.
    b.put("A1", "5", 1);
    b.put("A2", "6", 1);
    b.put("B1", "x", 1);

    struct Case {
        const char* name;
        std::vector<ChartSeries> series;
        const char* points;
        const char* names;
    } cases[] = {
        {"one series with categories", {series("B1", "A2:A7", "B2:B7")}, "Ann=10|Bo=12.5|Cy=-|4=1", "Fee"},
        {"absolute refs and sheet prefix", {series("Sheet1!$B$1", "Sheet1!$A$2:$A$3", "Sheet1!$B$2:$B$3")},
         "Ann=10|Bo=12.5", "Fee"},
        {"quoted sheet with doubled quote", {series(std::nullopt, std::nullopt, "'It''s data'!A1:A2")}, "1=5|2=6",
         "Series 1"},
        {"deleted sheet draws empty", {series("Gone!A1", "Gone!A1:A3", "Gone!B1:B3")}, "", "Series 1"},
        {"#REF! gives nothing", {series(std::nullopt, "#REF!", "Sheet1!#REF!")}, "", "Series 1"},
        {"categories from a later series when the first has none",
         {series(std::nullopt, std::nullopt, "B2:B3"), series("A1", "A2:A3", "B3:B4")}, "Ann=10,12.5|Bo=12.5,-",
         "Series 1;Name"},
        {"rows beyond the values keep named categories", {series(std::nullopt, "A2:A4", "B2")}, "Ann=10|Bo=-|Cy=-",
         "Series 1"},
        {"a rectangle reads row by row, unnamed gaps dropped", {series(std::nullopt, std::nullopt, "A1:B2 ")}, "4=10",
         "Series 1"},
        {"garbage reference", {series("!!", "A", "1:2")}, "", "Series 1"},
    };
    // Every case reads the same book, and unprefixed references resolve against Sheet1, the sheet
    // b.sheet() returns.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case, A2:A7 and B2:B7 pair up by row. Rows 2 to 4 take their names, and
        // B4's "n/a" prints "-". Row 5 has no name, so its category is its position 4, and TRUE
        // reads 1. Rows 6 and 7 hold an error or nothing and have no name, so they are dropped.
        ChartData d = chartData(b.wb, b.sheet(), chartOf(c.series));
        EXPECT_EQ(pointsText(d), c.points);
        std::string names;
        // A series with no title reference is named "Series" plus its 1-based position, as "Series
        // 1;Name" shows; the second series there takes its name from A1.
        for (const auto& s : d.series) names += (names.empty() ? "" : ";") + s.name;
        EXPECT_EQ(names, c.names);
    }
}

TEST(ChartData, ColoursFromSeriesElseThemeAccents) {
    Book b;
    // These are five series with no references, and only the second gets its own colour.
    std::vector<ChartSeries> list(5);
    list[1].color = "#123456";
    ChartData d = chartData(b.wb, b.sheet(), chartOf(list));
    ASSERT_EQ(d.series.size(), 5u);
    EXPECT_EQ(d.series[0].color, b.wb.theme.accent1);
    EXPECT_EQ(d.series[1].color, "#123456");
    EXPECT_EQ(d.series[3].color, b.wb.theme.accent4);
    // The fifth series expects accent1 again rather than a fifth accent.
    EXPECT_EQ(d.series[4].color, b.wb.theme.accent1);
    // With no value references there is nothing to plot, yet all five series still appear.
    EXPECT_TRUE(d.points.empty());
}

TEST(ChartData, HugeReferenceIsCutToTheFilledCells) {
    Book b;
    b.put("A3", "7");
    // The reference spans a whole column, but only A3 is stored, so a single point results, and
    // its category is its position, 3.
    ChartData d = chartData(b.wb, b.sheet(), chartOf({series(std::nullopt, std::nullopt, "A1:A1048576")}));
    EXPECT_EQ(pointsText(d), "3=7");
}

// Filled cells at the far corners leave nothing to cut: the data still costs
// the stored cells, never the 17 billion addresses between them.
TEST(ChartData, HugeReferencesCostTheirStoredCells) {
    Book b;
    b.put("A1", "5");
    b.put("XFD1048576", "6");
    b.put("A1048576", "Last");
    b.put("B1048576", "9");
    b.put("B2", "4");
    // The rectangle is read row by row at 16384 columns per row, so a cell's position is (row − 1)
    // × 16384 + column. B2 gives 16386, B1048576 gives 17179852802 and XFD1048576 gives
    // 17179869184. The text "Last" in A1048576 is an unnamed gap and is dropped.
    EXPECT_EQ(pointsText(chartData(b.wb, b.sheet(), chartOf({series(std::nullopt, std::nullopt, "A1:XFD1048576")}))),
              "1=5|16386=4|17179852802=9|17179869184=6");
    // Column A names the categories and column B holds the values. Row 1 takes "5" from A1 with an
    // empty B1. Row 2 has no name, so it shows its position with value 4. Row 1048576 is named
    // "Last" with 9. Every other row has neither a name nor a value and is dropped.
    EXPECT_EQ(pointsText(chartData(b.wb, b.sheet(),
                                   chartOf({series("$B$1", "Sheet1!$A$1:$A$1048576", "Sheet1!$B$1:$B$1048576")}))),
              "5=-|2=4|Last=9");
}

TEST(QuickChart, LooksLikeNumber) {
    // Accepted forms may carry a leading minus, a currency sign, thousands commas, a trailing
    // percent sign and surrounding spaces. A bare sign, a dangling or leading decimal point,
    // letters, exponents and a minus after the currency sign are rejected.
    for (const char* yes : {"12", "-$1,200.50", "3%", " 42 ", "1,000"}) EXPECT_TRUE(looksLikeNumber(yes)) << yes;
    for (const char* no : {"", "-", "$", "1.", ".5", "12a", "$-1", "1e3", ","}) EXPECT_FALSE(looksLikeNumber(no)) << no;
}

namespace {
// This fixture holds cells as A1-address and text pairs, plus the range handed to planQuickChart,
// written as first row, first column, last row, last column.
struct Table {
    std::vector<std::pair<std::string, std::string>> cells;
    CellRange range;
};
}  // namespace

TEST(QuickChart, DetectionTable) {
    // The range is A1:B6: a header row, then names with fees 200 to 600.
    Table nameFee{{{"A1", "Name"}, {"B1", "Fee"}}, {1, 1, 6, 2}};
    const char* names[] = {"Ann", "Bo", "Cy", "Di", "Ed"};
    for (int r = 2; r <= 6; ++r) {
        nameFee.cells.push_back({"A" + std::to_string(r), names[r - 2]});
        nameFee.cells.push_back({"B" + std::to_string(r), std::to_string(r * 100)});
    }
    // C1:C20 holds only the numbers 1 to 20, so the plan has no title or category reference.
    Table twenty{{}, {1, 3, 20, 3}};
    for (int r = 1; r <= 20; ++r) twenty.cells.push_back({"C" + std::to_string(r), std::to_string(r)});
    Table textOnly{{{"A1", "a"}, {"A2", "b"}, {"B1", "c"}, {"B2", "d"}}, {1, 1, 2, 2}};
    // The range is A1:C2. "$1,000" and "5%" count as numbers, giving one series per numeric
    // column, and both series share A2 as their category.
    Table twoSeries{{{"A1", "Q"}, {"B1", "In"}, {"C1", "Out"}, {"A2", "q1"}, {"B2", "$1,000"}, {"C2", "5%"}},
                    {1, 1, 2, 3}};
    Table titlesOnly{{{"A1", "Fee"}, {"B1", "Cost"}}, {1, 1, 1, 2}};
    // 2 of 3 non-empty numbers is under 70 %; 7 of 10 is enough.
    Table mostlyText{{{"A1", "1"}, {"A2", "2"}, {"A3", "x"}}, {1, 1, 3, 1}};
    Table seventy{{}, {1, 1, 10, 1}};
    for (int r = 1; r <= 10; ++r) seventy.cells.push_back({"A" + std::to_string(r), r <= 7 ? "9" : "t"});
    Table single{{{"A1", "5"}}, {1, 1, 1, 1}};

    struct Case {
        const char* name;
        Table table;
        std::optional<ChartType> type;  // none = no chart
        const char* series;  // title|val|cat;...
        const char* status;
    } cases[] = {
        {"title row and five names", nameFee, ChartType::Column, "'Sheet1'!B1|'Sheet1'!B2:B6|'Sheet1'!A2:A6",
         "A column chart is a clear way to compare these values."},
        {"twenty rows give a line", twenty, ChartType::Line, "-|'Sheet1'!C1:C20|-", "A line chart fits a longer series."},
        {"text only", textOnly, std::nullopt, "", "Select a table of labels and numbers, then try Quick Chart again."},
        {"two series side by side", twoSeries, ChartType::Column,
         "'Sheet1'!B1|'Sheet1'!B2:B2|'Sheet1'!A2:A2;'Sheet1'!C1|'Sheet1'!C2:C2|'Sheet1'!A2:A2",
         "A column chart compares each series side by side."},
        {"titles without data rows", titlesOnly, std::nullopt, "",
         "Select a table of labels and numbers, then try Quick Chart again."},
        {"mostly text is not numeric", mostlyText, std::nullopt, "",
         "Select a table of labels and numbers, then try Quick Chart again."},
        {"seventy percent is numeric", seventy, ChartType::Column, "-|'Sheet1'!A1:A10|-",
         "A column chart is a clear way to compare these values."},
        {"a single cell", single, std::nullopt, "", "Select a table of labels and numbers, then try Quick Chart again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Book b;
        for (const auto& [a1, text] : c.table.cells) b.put(a1, text);
        // The plan is built from the sheet and range alone. Its references use the quoted sheet
        // name, and even a single cell is written as a range such as B2:B2.
        QuickChartPlan plan = planQuickChart(b.sheet(), c.table.range);
        EXPECT_EQ(plan.status, c.status);
        // ASSERT ends the test when presence differs, because the lines after it dereference the
        // chart.
        ASSERT_EQ(plan.chart.has_value(), c.type.has_value());
        if (!plan.chart) continue;
        EXPECT_EQ(plan.chart->type, *c.type);
        std::string text;
        for (const ChartSeries& s : plan.chart->series)
            text += (text.empty() ? "" : ";") + s.titleRef.value_or("-") + "|" + s.valRef.value_or("-") + "|" +
                    s.catRef.value_or("-");
        EXPECT_EQ(text, c.series);
        // Colours come from quickChartColors by series position, and idx matches that position.
        for (std::size_t i = 0; i < plan.chart->series.size(); ++i) {
            EXPECT_EQ(plan.chart->series[i].color, quickChartColors()[i]);
            EXPECT_EQ(plan.chart->series[i].idx, static_cast<int>(i));
        }
    }
}

TEST(QuickChart, AnchoredBelowTheTableAndReadBack) {
    Book b;
    // The sheet is renamed and the index rebuilt, so the plan's references must carry the name
    // Fees to read back below.
    b.wb.sheets[0].mut().name = "Fees";
    b.wb.rebuildSheetIndex();
    b.put("C4", "Name");
    b.put("D4", "Fee");
    for (int r = 5; r <= 9; ++r) {
        b.put("C" + std::to_string(r), "n" + std::to_string(r));
        b.put("D" + std::to_string(r), std::to_string(r));
    }
    // One chart is already on the sheet, so the new chart expects the id "chart2".
    b.s().charts.mut().push_back(SheetChart{});
    // The range is C4:D9: a header row then five named rows.
    QuickChartPlan plan = planQuickChart(b.sheet(), {4, 3, 9, 4});
    ASSERT_TRUE(plan.chart);
    EXPECT_EQ(plan.chart->id, "chart2");
    // The anchors are compared as exact values; the table they sit below ends on row 9.
    EXPECT_EQ(plan.chart->from, (ChartAnchor{2, 9, 8, 16}));
    EXPECT_EQ(plan.chart->to, (ChartAnchor{8, 21, 8, 8}));
    // The plan's references read back as the table.
    ChartData d = chartData(b.wb, b.sheet(), *plan.chart);
    // Categories come from C5:C9, values from D5:D9, and the series name from the D4 header.
    EXPECT_EQ(pointsText(d), "n5=5|n6=6|n7=7|n8=8|n9=9");
    ASSERT_EQ(d.series.size(), 1u);
    EXPECT_EQ(d.series[0].name, "Fee");
}
