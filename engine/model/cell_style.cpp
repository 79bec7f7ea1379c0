/*
 * Translates style enums to and from the file format's names, edits a Border's ordered side list,
 * builds a text key for a CellStyle, and applies StylePatch edits. kLineNames is indexed by
 * BorderLine value, so its order must follow the enum. Other lies past its end and keeps its name
 * in otherStyle. styleKey writes every field in a fixed order, with strings quoted and escaped.
 * Two styles get the same key when their fields, border side order included, match.
 */
#include "engine/model/cell_style.h"

#include <algorithm>
#include <sstream>

#include "engine/model/numeric_text.h"

namespace qz {

namespace {

// Position i must be the name of BorderLine value i; reordering either breaks both lineName and
// borderSide.
constexpr std::string_view kLineNames[] = {"thin",         "medium",        "dashed",     "dotted",
                                           "thick",        "double",        "hair",       "mediumDashed",
                                           "dashDot",      "mediumDashDot", "dashDotDot", "mediumDashDotDot",
                                           "slantDashDot"};

}  // namespace

std::string_view edgeName(BorderEdge edge) {
    switch (edge) {
        case BorderEdge::Left: return "left";
        case BorderEdge::Right: return "right";
        case BorderEdge::Top: return "top";
        // Bottom falls through to the shared return so the function returns on every path.
        case BorderEdge::Bottom: break;
    }
    return "bottom";
}

std::string_view lineName(const BorderSide& side) {
    const auto i = static_cast<std::size_t>(side.style);
    // Other's value is 13, equal to the table size, so its stored name is used.
    return i < std::size(kLineNames) ? kLineNames[i] : std::string_view(side.otherStyle);
}

// The match is exact and case-sensitive: "Thin" becomes Other holding "Thin".
BorderSide borderSide(std::string_view styleName, std::string color) {
    BorderSide s;
    s.color = std::move(color);
    for (std::size_t i = 0; i < std::size(kLineNames); ++i)
        if (kLineNames[i] == styleName) {
            s.style = static_cast<BorderLine>(i);
            return s;
        }
    s.style = BorderLine::Other;
    s.otherStyle = std::string(styleName);
    return s;
}

// The returned pointer points into sides, so a later set that appends or a remove can invalidate
// it.
const BorderSide* Border::get(BorderEdge side) const {
    for (const auto& [n, s] : sides)
        if (n == side) return &s;
    return nullptr;
}

// Replacing in place keeps the side's position, which styleKey includes.
void Border::set(BorderEdge side, BorderSide value) {
    for (auto& [n, s] : sides)
        if (n == side) {
            s = std::move(value);
            return;
        }
    sides.emplace_back(side, std::move(value));
}

// Removes every entry for that edge; an absent edge changes nothing.
void Border::remove(BorderEdge side) {
    sides.erase(std::remove_if(sides.begin(), sides.end(), [&](const auto& p) { return p.first == side; }), sides.end());
}

const CellStyle& defaultCellStyle() {
    static const CellStyle s;
    return s;
}

const ThemeColors& defaultTheme() {
    static const ThemeColors t;
    return t;
}

namespace {
// Escaping quote and backslash keeps a field such as a","b from reading as two fields: a"b is
// written "a\"b".
void putText(std::ostringstream& o, const std::string& s) {
    o << '"';
    for (char c : s) {
        if (c == '"' || c == '\\') o << '\\';
        o << c;
    }
    o << '"';
}
}  // namespace

std::string_view alignName(HorizontalAlign align) {
    switch (align) {
        case HorizontalAlign::Left: return "left";
        case HorizontalAlign::Center: return "center";
        case HorizontalAlign::Right: return "right";
        case HorizontalAlign::General: break;
    }
    return "general";
}

std::string_view alignName(VerticalAlign align) {
    switch (align) {
        case VerticalAlign::Top: return "top";
        case VerticalAlign::Center: return "center";
        case VerticalAlign::Bottom: break;
    }
    return "bottom";
}

// Names come from alignName, so both directions share one spelling. The match is case-sensitive.
std::optional<HorizontalAlign> horizontalAlignNamed(std::string_view name) {
    for (auto a : {HorizontalAlign::General, HorizontalAlign::Left, HorizontalAlign::Center, HorizontalAlign::Right})
        if (alignName(a) == name) return a;
    return std::nullopt;
}

std::optional<VerticalAlign> verticalAlignNamed(std::string_view name) {
    for (auto a : {VerticalAlign::Top, VerticalAlign::Center, VerticalAlign::Bottom})
        if (alignName(a) == name) return a;
    return std::nullopt;
}

// Bools print as 1 or 0. An absent fill prints null, which differs from an empty fill "".
std::string styleKey(const CellStyle& s) {
    std::ostringstream o;
    o << '[';
    putText(o, s.fontName);
    o << ',' << numberToText(s.fontSize) << ',' << s.bold << ',' << s.italic << ',' << s.underline << ',' << s.strike
      << ',';
    putText(o, s.fontColor);
    o << ',';
    if (s.fill) putText(o, *s.fill);
    else o << "null";
    o << ',';
    putText(o, std::string(alignName(s.hAlign)));
    o << ',';
    putText(o, std::string(alignName(s.vAlign)));
    o << ',' << s.wrap << ',' << numberToText(s.textRotation) << ",{";
    for (std::size_t i = 0; i < s.border.sides.size(); ++i) {
        if (i) o << ',';
        putText(o, std::string(edgeName(s.border.sides[i].first)));
        o << ":{";
        putText(o, std::string(lineName(s.border.sides[i].second)));
        o << ',';
        putText(o, s.border.sides[i].second.color);
        o << '}';
    }
    o << "}," << s.numFmtId << ',';
    putText(o, s.numFmt);
    o << ',' << s.hidden << ']';
    return o.str();
}

// Only present fields change. A fill holding an empty inner optional clears the fill, and a border
// replaces the whole Border rather than merging sides.
CellStyle applyPatch(CellStyle base, const StylePatch& p) {
    if (p.fontName) base.fontName = *p.fontName;
    if (p.fontSize) base.fontSize = *p.fontSize;
    if (p.bold) base.bold = *p.bold;
    if (p.italic) base.italic = *p.italic;
    if (p.underline) base.underline = *p.underline;
    if (p.strike) base.strike = *p.strike;
    if (p.fontColor) base.fontColor = *p.fontColor;
    if (p.fill) base.fill = *p.fill;
    if (p.hAlign) base.hAlign = *p.hAlign;
    if (p.vAlign) base.vAlign = *p.vAlign;
    if (p.wrap) base.wrap = *p.wrap;
    if (p.textRotation) base.textRotation = *p.textRotation;
    if (p.border) base.border = *p.border;
    if (p.numFmtId) base.numFmtId = *p.numFmtId;
    if (p.numFmt) base.numFmt = *p.numFmt;
    if (p.hidden) base.hidden = *p.hidden;
    return base;
}

}  // namespace qz
