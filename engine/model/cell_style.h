// Cell styles: borders, the style record and its key, theme colours, and
// the partial styles formatting commands apply.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz {

// ---- styles ---------------------------------------------------------------

enum class BorderEdge : unsigned char { Left, Right, Top, Bottom };
inline constexpr BorderEdge kBorderEdges[] = {BorderEdge::Left, BorderEdge::Right, BorderEdge::Top, BorderEdge::Bottom};
std::string_view edgeName(BorderEdge edge);  // "left", "right", "top", "bottom"

// The file format's line styles; a name it does not define is Other and
// keeps its text, so it is written back as it came.
enum class BorderLine : unsigned char {
    Thin, Medium, Dashed, Dotted, Thick, Double, Hair, MediumDashed, DashDot, MediumDashDot, DashDotDot,
    MediumDashDotDot, SlantDashDot, Other
};

struct BorderSide {
    BorderLine style = BorderLine::Thin;
    std::string color;       // "#RRGGBB"
    std::string otherStyle;  // the style's name when Other
    bool operator==(const BorderSide&) const = default;
};
// The file format's name of a side's line style ("thin", "mediumDashed", ...).
std::string_view lineName(const BorderSide& side);
// A side of the named line style (Other with the name for names the format does not define).
BorderSide borderSide(std::string_view styleName, std::string color);

// Sides in the order they were added (styleKey compares the record as a whole,
// order included).
struct Border {
    std::vector<std::pair<BorderEdge, BorderSide>> sides;
    const BorderSide* get(BorderEdge side) const;
    void set(BorderEdge side, BorderSide value);  // replaces in place or appends
    void remove(BorderEdge side);
    bool empty() const { return sides.empty(); }
    bool operator==(const Border&) const = default;
};

// How a cell's text lines up. The file format has further values (fill,
// justify, distributed, ...); formats using them keep their part's own
// entry, and the model reads them as the default.
enum class HorizontalAlign : unsigned char { General, Left, Center, Right };
enum class VerticalAlign : unsigned char { Top, Center, Bottom };
// The file format's names ("general", "left", ...; "top", "center", "bottom").
std::string_view alignName(HorizontalAlign align);
std::string_view alignName(VerticalAlign align);
// The value of a name; nothing for names the model does not hold.
std::optional<HorizontalAlign> horizontalAlignNamed(std::string_view name);
std::optional<VerticalAlign> verticalAlignNamed(std::string_view name);

struct CellStyle {
    std::string fontName = "Calibri";
    double fontSize = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::string fontColor = "#000000";
    std::optional<std::string> fill;  // none: no fill
    HorizontalAlign hAlign = HorizontalAlign::General;
    VerticalAlign vAlign = VerticalAlign::Bottom;
    bool wrap = false;
    double textRotation = 0;
    Border border;
    int numFmtId = 0;
    std::string numFmt = "General";
    bool hidden = false;
    bool operator==(const CellStyle&) const = default;
};

const CellStyle& defaultCellStyle();

// Where style ids stand among the cell formats of the styles part a workbook
// was read from, when the reader folded formats written alike into one
// style: the part's format of each style read, and how many formats the part
// holds. Styles added since follow the part's own formats, in order.
struct StylePartIndex {
    std::vector<int> formatOf;
    int formats = 0;
    // The part's format index of a style id.
    int partIndex(int styleId) const {
        if (styleId < 0) return styleId;
        const auto id = static_cast<std::size_t>(styleId);
        return id < formatOf.size() ? formatOf[id] : formats + static_cast<int>(id - formatOf.size());
    }
    // How many styles a descendant of the part (its formats plus those saves
    // appended since) holding `count` formats already has.
    std::size_t stylesIn(int count) const {
        return formatOf.size() + static_cast<std::size_t>(std::max(0, count - formats));
    }
};
std::string styleKey(const CellStyle& style);

struct ThemeColors {
    std::string dk1 = "#000000", lt1 = "#FFFFFF", dk2 = "#5B5854", lt2 = "#C9C3BA";
    std::string accent1 = "#5CB1AB", accent2 = "#8FAD4B", accent3 = "#FFD84A", accent4 = "#F7825C",
                accent5 = "#958BBD", accent6 = "#A3917D";
    std::string hlink = "#0000FF", folHlink = "#FF00FF";
    bool operator==(const ThemeColors&) const = default;
};
const ThemeColors& defaultTheme();

// A partial style applied by formatting commands: only present fields change.
struct StylePatch {
    std::optional<std::string> fontName;
    std::optional<double> fontSize;
    std::optional<bool> bold, italic, underline, strike;
    std::optional<std::string> fontColor;
    std::optional<std::optional<std::string>> fill;  // set to nullopt-inside to clear
    std::optional<HorizontalAlign> hAlign;
    std::optional<VerticalAlign> vAlign;
    std::optional<bool> wrap;
    std::optional<double> textRotation;
    std::optional<Border> border;
    std::optional<int> numFmtId;
    std::optional<std::string> numFmt;
    std::optional<bool> hidden;
};
CellStyle applyPatch(CellStyle base, const StylePatch& patch);

}  // namespace qz
