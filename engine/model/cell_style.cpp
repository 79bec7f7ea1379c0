#include "engine/model/cell_style.h"

#include <algorithm>
#include <sstream>

#include "engine/model/numeric_text.h"

namespace qz {

const BorderSide* Border::get(const std::string& side) const {
    for (const auto& [n, s] : sides)
        if (n == side) return &s;
    return nullptr;
}

void Border::set(const std::string& side, BorderSide value) {
    for (auto& [n, s] : sides)
        if (n == side) {
            s = std::move(value);
            return;
        }
    sides.emplace_back(side, std::move(value));
}

void Border::remove(const std::string& side) {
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
void putText(std::ostringstream& o, const std::string& s) {
    o << '"';
    for (char c : s) {
        if (c == '"' || c == '\\') o << '\\';
        o << c;
    }
    o << '"';
}
}  // namespace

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
    putText(o, s.hAlign);
    o << ',';
    putText(o, s.vAlign);
    o << ',' << s.wrap << ',' << numberToText(s.textRotation) << ",{";
    for (std::size_t i = 0; i < s.border.sides.size(); ++i) {
        if (i) o << ',';
        putText(o, s.border.sides[i].first);
        o << ":{";
        putText(o, s.border.sides[i].second.style);
        o << ',';
        putText(o, s.border.sides[i].second.color);
        o << '}';
    }
    o << "}," << s.numFmtId << ',';
    putText(o, s.numFmt);
    o << ',' << s.hidden << ']';
    return o.str();
}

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
