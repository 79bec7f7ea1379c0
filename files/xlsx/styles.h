// Reading the styles part and the theme part, and the colour rules shared by
// readers and the writer: theme slots, tints, the legacy indexed palette and
// hex normalisation. (Colour closeness is the engine's colorsClose,
// engine/formula/colors.h, shared with COLORFUNCTION.)
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/model/workbook.h"

namespace qz {

// What a colour element carries, straight from its attributes.
struct ColorSpec {
    std::optional<std::string> rgb;  // rgb, else val
    std::optional<std::string> theme, tint, indexed;
    bool autoColor = false;          // auto is "1" or "true"
};
ColorSpec colorSpecOf(pugi::xml_node colorElement);

// Colours of indexed values 0-63; 64 (system foreground) and 65 (system
// background) hold none.
const std::array<std::optional<std::string>, 66>& indexedPalette();

// Trim, drop one "#", drop the alpha of an 8-digit value, upper-case, "#" in front.
std::string normalizeHex(std::string_view text);
// Per-channel tint (negative darkens, positive lightens); 0 leaves the colour.
std::string applyTint(std::string_view colour, double tint);
// The colour of a theme index of a cell colour: 0 lt1, 1 dk1, 2 lt2, 3 dk2,
// 4-9 accents, 10 hlink, 11 folHlink, anything else dk1.
const std::string& themeIndexColor(const ThemeColors& theme, std::string_view index);
// A theme slot by its scheme name (dk1, lt1, dk2, lt2, accent1-6, hlink,
// folHlink), nothing for other names.
std::optional<std::string> themeSlotByName(const ThemeColors& theme, std::string_view name);

// The colour a spec stands for, or the fallback (no spec, auto, unknown).
std::optional<std::string> resolveColor(const ColorSpec* spec, const ThemeColors& theme,
                                        std::optional<std::string> fallback = std::string("#000000"));
// resolveColor of an element's spec, or of nothing when the element is null.
std::optional<std::string> readColor(pugi::xml_node colorElement, const ThemeColors& theme,
                                     std::optional<std::string> fallback = std::string("#000000"));

// The theme part's colour scheme over the default theme.
ThemeColors readTheme(std::string_view text);

// Distinct cell formats kept from one styles part. Spreadsheet programs stop
// at 64,000; every style costs memory and time in style lookups.
inline constexpr std::size_t kMaxCellStyles = 65536;

struct StylesRead {
    std::vector<CellStyle> styles;  // never empty
    std::vector<DxfStyle> dxfs;     // in dxfs order
    // Cell formats written alike (the same element text) are one style, and
    // formats past kMaxCellStyles distinct ones read as style 0: the style
    // of each of the part's cell formats, and the part's first format of
    // each style. Both empty when every format is its own style, so a
    // style id is its cellXfs index.
    std::vector<int> styleOfXf;
    std::vector<int> xfOfStyle;
};
StylesRead readStyles(std::string_view text, const ThemeColors& theme);
// Only the differential formats (dxfs) of a styles part.
std::vector<DxfStyle> readDxfs(std::string_view text, const ThemeColors& theme);

// Pieces of the styles part, for readers of other parts.
Border readBorder(pugi::xml_node border, const ThemeColors& theme);
std::optional<std::string> readFill(pugi::xml_node fill, const ThemeColors& theme);

}  // namespace qz
