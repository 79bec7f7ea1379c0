// Charts and their places: reading chart parts (type, grouping, series
// references and colours), reading chart anchors from drawing parts, and the
// conversion between anchors and pixel rectangles on a sheet.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

inline constexpr double kEmuPerPixel = 9525;

// A chart part: id, type ("bar", "column" or "unknown"), grouping, series.
// Anchors and drawing fields are left unset.
SheetChart readChartPart(std::string_view text, const std::string& id, const ThemeColors& theme);

// The chart anchors of a drawing part. drawingRels maps relationship ids to
// targets; charts holds the package's chart parts by key ("chart3").
std::vector<SheetChart> readDrawingAnchors(std::string_view drawingText, const std::map<std::string, std::string>& drawingRels,
                                           const std::map<std::string, SheetChart>& charts, const std::string& drawingPath);

// ---- sheet geometry in unzoomed pixels ----------------------------------------

// A column of w characters is floor((256w + 18) / 256 × 7) pixels; a row of p
// points is p × 96 / 72 pixels, rounded. Hidden ones are 0; columns and rows
// without a record use the sheet's defaults.
double columnPixelWidth(const Sheet& sheet, int col);
double rowPixelHeight(const Sheet& sheet, int row);
// Sum of the widths of columns 1 … col − 1 / heights of rows 1 … row − 1.
double columnLeft(const Sheet& sheet, int col);
double rowTop(const Sheet& sheet, int row);

struct PixelRect {
    double x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};
struct AnchorPair {
    ChartAnchor from, to;
    bool operator==(const AnchorPair&) const = default;
};

// The rectangle between two anchors (at least 40 × 40 pixels).
PixelRect anchorRect(const Sheet& sheet, const ChartAnchor& from, const ChartAnchor& to);
// Anchors for a rectangle (w and h raised to at least 40).
AnchorPair rectToAnchors(const Sheet& sheet, double x, double y, double w, double h);

}  // namespace qz
