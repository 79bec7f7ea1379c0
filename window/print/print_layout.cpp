/*
 * Computes print geometry with no drawing. paperInches and printableArea turn a page setup into
 * sizes. printScale picks one shrink factor for the whole sheet. splitIntoPages greedily packs
 * column widths or row heights into runs that each fit a page, and planPages crosses the column
 * bands with the row runs to make pages. planSheetPages feeds it the sheet's sizes out to
 * printedCorner, which also reaches every chart.
 */
#include "window/print/print_layout.h"

#include <algorithm>
#include <numeric>

#include "engine/edits/query.h"
#include "files/xlsx/charts.h"
#include "window/grid/geometry.h"

namespace qz {

namespace {

// Room lost to rounding when a scale was chosen to make content fit exactly.
constexpr double kFitSlack = 1e-6;

}  // namespace

PaperInches paperInches(const PageSetup& setup) {
    PaperInches p{8.5, 11};
    if (setup.size == PaperSize::Legal) p = {8.5, 14};
    else if (setup.size == PaperSize::A4) p = {8.27, 11.69};
    // Landscape only swaps the two sides. Example: A4 becomes 11.69 by 8.27.
    if (setup.orientation == PageOrientation::Landscape) std::swap(p.width, p.height);
    return p;
}

PrintArea printableArea(const PageSetup& setup) {
    const PaperInches p = paperInches(setup);
    const PageMargins& m = setup.margins;
    // Margins are in inches. Example: letter portrait with 0.75 on every side gives (8.5 − 1.5) ×
    // 96 = 672 by (11 − 1.5) × 96 = 912 pixels.
    return {std::max(1.0, (p.width - m.left - m.right) * kPrintPixelsPerInch),
            std::max(1.0, (p.height - m.top - m.bottom) * kPrintPixelsPerInch)};
}

double printScale(double contentWidth, double contentHeight, const PageSetup& setup) {
    // Empty content returns 1 so that nothing is divided by zero.
    if (setup.fit == PrintFit::Actual || contentWidth <= 0 || contentHeight <= 0) return 1;
    const PrintArea area = printableArea(setup);
    // Capped at 1 so content is never enlarged. Example: content 1344 pixels wide on a 672-pixel
    // area gives 0.5.
    double scale = std::min(1.0, area.width / contentWidth);
    if (setup.fit == PrintFit::Page) scale = std::min(scale, area.height / contentHeight);
    return scale;
}

std::vector<PrintSpan> splitIntoPages(const std::vector<int>& sizes, double room) {
    std::vector<PrintSpan> runs;
    double used = 0;
    for (int i = 1; i <= static_cast<int>(sizes.size()); ++i) {
        const double size = sizes[static_cast<std::size_t>(i - 1)];
        // A run is closed only when the next item would overflow it. used > 0 lets an oversized
        // first item sit alone in its run. Example: sizes 64, 64, 64 with room 130 give {1,2} and
        // {3,3}.
        if (runs.empty() || (used > 0 && used + size > room * (1 + kFitSlack))) {
            runs.push_back({i, i});
            used = size;
        } else {
            runs.back().last = i;
            used += size;
        }
    }
    return runs;
}

PrintPlan planPages(const std::vector<int>& colSizes, const std::vector<int>& rowSizes, const PageSetup& setup) {
    PrintPlan plan;
    const double width = grid::kRowHeaderWidth + std::accumulate(colSizes.begin(), colSizes.end(), 0.0);
    const double height = grid::kColumnHeaderHeight + std::accumulate(rowSizes.begin(), rowSizes.end(), 0.0);
    plan.scale = printScale(width, height, setup);
    const int lastCol = static_cast<int>(colSizes.size()), lastRow = static_cast<int>(rowSizes.size());
    // With no columns or no rows the single page holds the empty span {1,0}.
    if (setup.fit == PrintFit::Page || lastCol == 0 || lastRow == 0) {
        plan.pages.push_back({{1, lastRow}, {1, lastCol}});
        return plan;
    }
    const PrintArea area = printableArea(setup);
    // The room is the page converted back to unscaled sheet pixels, less the headers every page
    // repeats. Example: at scale 0.5, an area of 672 holds 1344 sheet pixels minus the header
    // width.
    const auto bands = splitIntoPages(colSizes, area.width / plan.scale - grid::kRowHeaderWidth);
    const auto runs = splitIntoPages(rowSizes, area.height / plan.scale - grid::kColumnHeaderHeight);
    // Column bands are the outer loop, so pages run down the rows first and then across.
    for (const PrintSpan& cols : bands)
        for (const PrintSpan& rows : runs) plan.pages.push_back({rows, cols});
    return plan;
}

PageSetup effectivePageSetup(const Sheet& sheet) { return sheet.pageSetup.value_or(PageSetup{}); }

CellAddress printedCorner(const Sheet& sheet) {
    const CellRange used = usedRange(sheet, 1, 1);
    CellAddress corner{used.r2, used.c2};
    for (const SheetChart& chart : *sheet.charts) {
        // Anchors count from 0: the `to` cell is the last one the box reaches into.
        corner.row = std::clamp(chart.to.row + 1, corner.row, kMaxSheetRow);
        corner.col = std::clamp(chart.to.col + 1, corner.col, kMaxSheetCol);
    }
    return corner;
}

PrintPlan planSheetPages(const Sheet& sheet, const PageSetup& setup) {
    const CellAddress corner = printedCorner(sheet);
    std::vector<int> cols, rows;
    cols.reserve(static_cast<std::size_t>(corner.col));
    rows.reserve(static_cast<std::size_t>(corner.row));
    // Unzoomed sizes for every column and row from 1 up to the corner.
    for (int c = 1; c <= corner.col; ++c) cols.push_back(grid::columnPixels(grid::columnWidthChars(sheet, c)));
    for (int r = 1; r <= corner.row; ++r) rows.push_back(grid::rowPixels(grid::rowHeightPoints(sheet, r)));
    return planPages(cols, rows, setup);
}

}  // namespace qz
