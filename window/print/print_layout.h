// How a sheet goes onto paper, as plain arithmetic: the paper of a page
// setup, the printable area at 96 pixels per inch, the print scale, and the
// pages that carry the columns and rows at that scale. No widgets.
#pragma once

#include <vector>

#include "engine/model/workbook.h"

namespace qz {

inline constexpr double kPrintPixelsPerInch = 96;

struct PaperInches {
    double width = 8.5, height = 11;
    bool operator==(const PaperInches&) const = default;
};
// The setup's paper in its orientation (unknown sizes print on letter).
PaperInches paperInches(const PageSetup& setup);

// Paper less margins, in pixels at 96 per inch; never below 1.
struct PrintArea {
    double width = 1, height = 1;
};
PrintArea printableArea(const PageSetup& setup);

// The scale the content (row and column headers included) prints at:
// "actual" 1; "width" shrinks to the page width; "page" shrinks to fit both
// ways. Never enlarges.
double printScale(double contentWidth, double contentHeight, const PageSetup& setup);

// A run of columns or rows, both ends included.
struct PrintSpan {
    int first = 1, last = 0;
    bool operator==(const PrintSpan&) const = default;
};

// Items 1…n (sizes[0] is item 1) cut into runs each fitting `room` pixels;
// an item larger than the room gets a run of its own. No items, no runs.
std::vector<PrintSpan> splitIntoPages(const std::vector<int>& sizes, double room);

struct PrintPage {
    PrintSpan rows, cols;
    bool operator==(const PrintPage&) const = default;
};
struct PrintPlan {
    double scale = 1;
    std::vector<PrintPage> pages;  // down the rows first, then across
};

// Columns and rows of the printed area (unzoomed pixel sizes) laid onto
// pages: every page repeats the headers, so each holds what fits beside them
// at the scale. "page" keeps everything on one page.
PrintPlan planPages(const std::vector<int>& colSizes, const std::vector<int>& rowSizes, const PageSetup& setup);

// The setup a sheet prints with: its stored one, else the defaults.
PageSetup effectivePageSetup(const Sheet& sheet);

// The bottom-right cell of what prints: the used range seen from A1, grown
// to hold every chart where it stands.
CellAddress printedCorner(const Sheet& sheet);

// A sheet laid onto pages: columns and rows 1 … printedCorner at their
// unzoomed pixel sizes.
PrintPlan planSheetPages(const Sheet& sheet, const PageSetup& setup);

}  // namespace qz
