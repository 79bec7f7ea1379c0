// The plain records a sheet holds besides its cells: addresses and ranges,
// column and row formats, conditional formats, list validations, charts and
// page setup.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/model/cell_style.h"
#include "engine/model/geometry.h"

namespace qz {

struct ColumnFormat {
    int min = 1, max = 1;
    double width = 8.43;
    bool hidden = false;
    std::optional<int> styleId;
    bool operator==(const ColumnFormat&) const = default;
};

struct RowFormat {
    int row = 1;
    double height = 15;
    bool hidden = false;
    std::optional<int> styleId;
    bool customHeight = false;
    bool operator==(const RowFormat&) const = default;
};

// ---- conditional formats, validations, charts, page setup -----------------

struct DxfStyle {
    std::optional<std::string> fontColor;
    std::optional<bool> bold, italic, strike;
    std::optional<double> fontSize;
    std::optional<std::string> fill;
    std::optional<Border> border;
    bool operator==(const DxfStyle&) const = default;
};

// Rule kinds the model evaluates and writes; other kinds (expressions,
// colour scales, ...) keep their part's own markup.
enum class RuleType : unsigned char { CellIs, Top10, Other };

struct ConditionalFormat {
    RuleType type = RuleType::Other;
    std::optional<std::string> op;  // the rule's "operator"
    std::optional<std::string> formula;
    std::optional<double> rank;
    bool percent = false;
    bool bottom = false;
    double priority = 0;
    bool stopIfTrue = false;
    DxfStyle dxf;
    std::vector<CellRange> ranges;
    bool operator==(const ConditionalFormat&) const = default;
};

struct ListValidation {
    int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
    std::string type = "list";
    std::string source;
    bool allowBlank = true;
    bool operator==(const ListValidation&) const = default;
};

struct ChartSeries {
    int idx = 0;
    std::optional<std::string> titleRef, catRef, valRef, color;
    bool operator==(const ChartSeries&) const = default;
};

struct ChartAnchor {
    int col = 0, row = 0;  // 0-based, as in drawing parts
    double colOffPx = 0, rowOffPx = 0;
    bool operator==(const ChartAnchor&) const = default;
};

// Chart kinds the model draws and writes; other charts read as Unknown and
// keep their parts as written.
enum class ChartType : unsigned char { Column, Bar, Line, Unknown };

struct SheetChart {
    std::string id;
    ChartType type = ChartType::Unknown;
    std::optional<std::string> grouping;
    std::vector<ChartSeries> series;
    ChartAnchor from, to;
    std::optional<std::string> drawingPath;
    std::optional<int> anchorIndex;
    bool dirtyAnchor = false;
    bool operator==(const SheetChart&) const = default;
};

struct PageMargins {
    double top = 0.5, bottom = 0.5, left = 0.5, right = 0.5;
    bool operator==(const PageMargins&) const = default;
};

enum class PaperSize : unsigned char { Letter, Legal, A4 };
enum class PageOrientation : unsigned char { Portrait, Landscape };
// Fit to the page's width (as many pages down as needed), to one page, or
// print at actual size.
enum class PrintFit : unsigned char { Width, Page, Actual };

struct PageSetup {
    PaperSize size = PaperSize::Letter;
    PageOrientation orientation = PageOrientation::Portrait;
    PageMargins margins;
    PrintFit fit = PrintFit::Width;
    bool printGridlines = false;
    std::string header, footer;
    bool operator==(const PageSetup&) const = default;
};

}  // namespace qz
