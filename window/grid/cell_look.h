// What one cell looks like when drawn: its displayed text, alignment, font,
// colours (dark-appearance substitutions, banded rows, the view colour
// scale), borders, rotation and wrap; and how far unwrapped text spills
// over empty neighbours. Plain records, colours as "#RRGGBB" texts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/format/display_colors.h"
#include "engine/model/workbook.h"
#include "window/grid/geometry.h"

namespace qz::grid {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// The view colour scale prepared for one frame: its rectangle, colours and
// the range of the numbers in it.
struct ScaleFrame {
    CellRange rect;
    std::vector<std::string> colors;
    std::optional<NumericRange> range;
};
std::optional<ScaleFrame> prepareScale(const Sheet& sheet, const CellRange& rect, int stops);
// The scale colour of a cell, when it holds a finite number inside the rectangle.
std::optional<std::string> scaleColorAt(const ScaleFrame& scale, const Sheet& sheet, int row, int col);

// Where and how the frame is drawn, for the colour rules.
struct LookContext {
    bool dark = false;
    bool bandedRows = false;
    std::string headerText;      // --grid-header-text
    std::string bandColor;       // --grid-band
    std::string gridBackground;  // --grid-bg
    const ScaleFrame* scale = nullptr;
};

struct CellLook {
    std::string text;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Middle;
    std::string fontName = "Calibri";
    double fontSize = 11;  // points, unzoomed
    bool bold = false, italic = false, underline = false, strike = false;
    std::optional<std::string> textColor;   // none: the window's text colour
    std::optional<std::string> background;  // none: nothing painted
    Border border;
    double rotation = 0;  // 0 horizontal, 255 stacked, else vertical
    bool wrap = false;
    std::optional<std::string> fontColor;  // the stored font colour (before substitutions)
    std::optional<std::string> fill;       // the effective fill (before substitutions)
    std::optional<double> number;          // a number value: refitted to the cell's width when drawn
    std::string numFmt;
};

CellLook cellLook(const Workbook& wb, const Sheet& sheet, int row, int col, const LookContext& context, bool frozen);

// Spill of unwrapped text over neighbouring columns of the same row: how
// many pixels it extends beyond its own box, and on which side.
struct Spill {
    int left = 0, right = 0;
    bool operator==(const Spill&) const = default;
};
// Estimated drawn width of a text in pixels at a font size (points) and zoom.
double estimatedTextWidth(const std::string& text, double fontSizePt, double zoom);
// `c1`…`c2` are the cell's (or merge's) columns; `ownWidth` its width.
Spill spillOf(const Sheet& sheet, const Axis& cols, int row, int c1, int c2, double textWidth, HAlign align);

}  // namespace qz::grid
