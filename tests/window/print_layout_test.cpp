// Paper, print scale and the pages a sheet is split into.
#include <gtest/gtest.h>

#include "engine/model/workbook.h"
#include "window/grid/geometry.h"
#include "window/print/print_layout.h"

namespace qz {
namespace {

constexpr auto Letter = PaperSize::Letter, Legal = PaperSize::Legal, A4 = PaperSize::A4;
constexpr auto Portrait = PageOrientation::Portrait, Landscape = PageOrientation::Landscape;
constexpr auto Width = PrintFit::Width, Page = PrintFit::Page, Actual = PrintFit::Actual;

PageSetup setup(PaperSize size, PageOrientation orientation, PrintFit fit) {
    PageSetup s;
    s.size = size;
    s.orientation = orientation;
    s.fit = fit;
    return s;
}

TEST(PrintLayout, PaperInItsOrientation) {
    const struct {
        PaperSize size;
        PageOrientation orientation;
        PaperInches paper;
    } cases[] = {
        {Letter, Portrait, {8.5, 11}},
        {Legal, Portrait, {8.5, 14}},
        {A4, Portrait, {8.27, 11.69}},
        {A4, Landscape, {11.69, 8.27}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(paperInches(setup(k.size, k.orientation, Width)), k.paper) << static_cast<int>(k.size);
}

TEST(PrintLayout, ScaleShrinksToTheChosenFitAndNeverEnlarges) {
    const struct {
        PaperSize size;
        PageOrientation orientation;
        PrintFit fit;
        double width, height, scale;
    } cases[] = {
        {A4, Landscape, Page, 1500, 600, 1026.24 / 1500},  // width decides: 0.684
        {A4, Landscape, Page, 1000, 1000, 697.92 / 1000},  // height decides
        {Letter, Portrait, Width, 1500, 5000, 720.0 / 1500},  // height does not count
        {Letter, Portrait, Page, 700, 2000, 960.0 / 2000},
        {Letter, Portrait, Width, 300, 300, 1},  // small content stays actual size
        {Letter, Portrait, Actual, 5000, 5000, 1},
        {Letter, Portrait, Width, 0, 300, 1},
        {Legal, Landscape, Width, 1248, 100, 1},  // (14 - 1) × 96 fits exactly
    };
    for (const auto& k : cases)
        EXPECT_NEAR(printScale(k.width, k.height, setup(k.size, k.orientation, k.fit)), std::min(1.0, k.scale), 1e-9)
            << static_cast<int>(k.size) << " " << static_cast<int>(k.fit) << " " << k.width << "x" << k.height;
    EXPECT_NEAR(printScale(1500, 600, setup(A4, Landscape, Page)), 0.684, 0.001);
    PageSetup wide = setup(Letter, Portrait, Width);
    wide.margins = {6, 6, 5, 5};  // margins larger than the paper leave one pixel
    EXPECT_NEAR(printScale(100, 100, wide), 0.01, 1e-9);
}

TEST(PrintLayout, SplittingKeepsRunsWithinTheRoom) {
    using Spans = std::vector<PrintSpan>;
    const struct {
        std::vector<int> sizes;
        double room;
        Spans runs;
    } cases[] = {
        {{100, 100, 100}, 250, {{1, 2}, {3, 3}}},
        {{100, 100}, 200, {{1, 2}}},                     // an exact fit is one run
        {{300, 50, 50}, 200, {{1, 1}, {2, 3}}},          // too large alone: a run of its own
        {{100, 0, 100}, 100, {{1, 2}, {3, 3}}},          // hidden items ride along
        {{}, 100, {}},
    };
    for (const auto& k : cases) EXPECT_EQ(splitIntoPages(k.sizes, k.room), k.runs) << k.room;
}

TEST(PrintLayout, PagesGoDownThenAcrossWithHeadersOnEach) {
    const std::vector<int> cols20(20, 64), rows100(100, 20), cols30(30, 64), rows200(200, 20);
    using Pages = std::vector<PrintPage>;
    // Actual size on letter portrait: 720 - 46 leaves 10 columns, 960 - 24 leaves 46 rows.
    const PrintPlan actual = planPages(cols20, rows100, setup(Letter, Portrait, Actual));
    EXPECT_EQ(actual.scale, 1);
    EXPECT_EQ(actual.pages, (Pages{{{1, 46}, {1, 10}},
                                   {{47, 92}, {1, 10}},
                                   {{93, 100}, {1, 10}},
                                   {{1, 46}, {11, 20}},
                                   {{47, 92}, {11, 20}},
                                   {{93, 100}, {11, 20}}}));
    // Fit to width: one band of columns; at 720 / 1966 a page holds 129 rows of 20.
    const PrintPlan width = planPages(cols30, rows200, setup(Letter, Portrait, Width));
    EXPECT_NEAR(width.scale, 720.0 / 1966, 1e-12);
    EXPECT_EQ(width.pages, (Pages{{{1, 129}, {1, 30}}, {{130, 200}, {1, 30}}}));
    // A width that fits exactly at its scale stays one band.
    const PrintPlan exact = planPages(std::vector<int>(7, 97), rows100, setup(Letter, Portrait, Width));
    ASSERT_FALSE(exact.pages.empty());
    EXPECT_EQ(exact.pages.front().cols, (PrintSpan{1, 7}));
    // Fit to one page stays one page.
    const PrintPlan page = planPages(cols30, rows200, setup(Letter, Portrait, Page));
    EXPECT_EQ(page.pages, (Pages{{{1, 200}, {1, 30}}}));
    EXPECT_NEAR(page.scale, 960.0 / 4024, 1e-12);
}

TEST(PrintLayout, PrintedAreaRunsFromA1AndHoldsTheCharts) {
    Workbook wb = newWorkbook();
    Sheet& s = wb.mutSheet(0);
    EXPECT_EQ(printedCorner(s), (CellAddress{1, 1}));
    setCellInput(s, 5, 3, "x");
    EXPECT_EQ(printedCorner(s), (CellAddress{5, 3}));
    SheetChart chart;
    chart.from = {1, 2, 8, 16};
    chart.to = {9, 30, 8, 8};  // reaches into J31
    s.charts.mut().push_back(chart);
    EXPECT_EQ(printedCorner(s), (CellAddress{31, 10}));
    const PrintPlan plan = planSheetPages(s, setup(Letter, Portrait, Actual));
    ASSERT_FALSE(plan.pages.empty());
    EXPECT_EQ(plan.pages.back().rows.last, 31);
    EXPECT_EQ(plan.pages.back().cols.last, 10);
    EXPECT_EQ(effectivePageSetup(s), PageSetup{});
}

}  // namespace
}  // namespace qz
