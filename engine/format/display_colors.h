// Colours the grid draws with: reading colour texts, contrast, colour scales
// and the dark-appearance substitutions for default fonts and fills. Plain
// functions over colour texts; the window converts the results.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0–255 as written
    bool operator==(const Rgb&) const = default;
};

// "#RGB", "#RRGGBB", "#AARRGGBB" (the "#" optional) or "rgb(r, g, b)".
std::optional<Rgb> parseColor(std::string_view text);

// WCAG 2 relative luminance; an unreadable colour counts as white (1).
double relativeLuminance(std::string_view color);
double contrastRatio(std::string_view a, std::string_view b);

// Text and background for the cell being edited: a light background becomes
// white, and a text colour without enough contrast becomes near-black or white.
struct ReadableColors {
    std::string text;
    std::string background;
    bool operator==(const ReadableColors&) const = default;
};
ReadableColors readableColors(std::optional<std::string_view> text, std::optional<std::string_view> background,
                              double minimum = 4.5);

// a + (b − a)·t per component, t clamped to 0…1, as upper-case "#RRGGBB";
// none when either colour is unreadable.
std::optional<std::string> mixColors(std::string_view a, std::string_view b, double t);

// The colour-scale colours offered by the window.
inline const std::vector<std::string> kTwoColorScale{"#F8696B", "#63BE7B"};
inline const std::vector<std::string> kThreeColorScale{"#F8696B", "#FFEB84", "#63BE7B"};

// The colour of v on a scale from min to max; none for a non-finite v or
// fewer than two colours.
std::optional<std::string> scaleColor(double v, double min, double max, const std::vector<std::string>& colors);

// Minimum and maximum of the finite numbers stored in a rectangle.
struct NumericRange {
    double min = 0, max = 0;
    bool operator==(const NumericRange&) const = default;
};
std::optional<NumericRange> numericRange(const Sheet& sheet, const CellRange& rect);

// A font colour the dark appearance may replace: none, black, or the theme's dk1.
bool isDefaultTextColor(std::optional<std::string_view> color, const ThemeColors& theme);
// A fill that only paints the page background: none, or the theme's lt1.
bool isBackgroundFill(std::optional<std::string_view> fill, const ThemeColors& theme);

// Where a cell is drawn, for displayFill.
struct FillPlace {
    bool bandedRow = false;
    bool frozenPane = false;
    std::string bandColor;
    std::string gridBackground;
    std::optional<std::string> scaleColor;  // a colour-scale colour for this cell
};
// The fill to paint; none means transparent.
std::optional<std::string> displayFill(std::optional<std::string_view> fill, const ThemeColors& theme,
                                       const FillPlace& place);
// The window's own colour behind the cell's text (the band or the grid
// background); none when the cell shows a fill of its own or a scale colour.
std::optional<std::string> themeBackgroundShown(std::optional<std::string_view> fill, const ThemeColors& theme,
                                                const FillPlace& place);

// The font colour to draw. None: the window's default text colour. Over a
// fill of the cell's own (themeBackground none) the author's colour stays.
// In the dark appearance, over the window's background, a default colour
// becomes the grid's header-text colour, and a colour too dark to read
// there (under 3:1) is lightened towards it until it reads (4.5:1).
std::optional<std::string> displayTextColor(std::optional<std::string_view> color, const ThemeColors& theme,
                                            bool darkAppearance, std::string_view headerTextColor,
                                            std::optional<std::string_view> themeBackground);

}  // namespace qz
