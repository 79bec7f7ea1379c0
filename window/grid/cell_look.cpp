/*
 * Computes the plain record the grid paints for one cell. cellLook takes the cell's effective
 * style, formats its value, maps engine alignments to grid ones, and resolves colours through the
 * display-colour rules, passing banded-row, frozen-pane and colour-scale facts from the
 * LookContext. prepareScale readies the colour scale once per frame, and scaleColorAt looks it up
 * per cell. estimatedTextWidth and spillOf decide how far unwrapped text runs into empty
 * neighbouring columns.
 */
#include "window/grid/cell_look.h"

#include <cmath>

#include "engine/format/alignment.h"
#include "engine/format/conditional_style.h"
#include "engine/model/selection.h"
#include "engine/format/numfmt.h"

namespace qz::grid {

namespace {

// Any value other than Right or Center draws left-aligned.
HAlign toHAlign(HorizontalAlign a) {
    if (a == HorizontalAlign::Right) return HAlign::Right;
    if (a == HorizontalAlign::Center) return HAlign::Center;
    return HAlign::Left;
}

// Any value other than Top or Bottom draws in the middle.
VAlign toVAlign(VerticalAlign a) {
    if (a == VerticalAlign::Top) return VAlign::Top;
    if (a == VerticalAlign::Bottom) return VAlign::Bottom;
    return VAlign::Middle;
}

// Code points, as a person counts characters.
std::size_t characterCount(const std::string& text) {
    // Counts bytes that are not UTF-8 continuation bytes: "café" is 5 bytes but 4 characters.
    std::size_t n = 0;
    for (unsigned char ch : text)
        if ((ch & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::optional<ScaleFrame> prepareScale(const Sheet& sheet, const CellRange& rect, int stops) {
    ScaleFrame f;
    f.rect = normalizeRange(rect);
    // Only exactly 3 stops picks the three-colour scale; any other count gives two colours.
    f.colors = stops == 3 ? kThreeColorScale : kTwoColorScale;
    f.range = numericRange(sheet, f.rect);
    return f;
}

std::optional<std::string> scaleColorAt(const ScaleFrame& scale, const Sheet& sheet, int row, int col) {
    // Without a numeric range there is nothing to interpolate, so no cell gets a scale colour.
    if (!scale.range || !rangeContains(row, col, scale.rect)) return std::nullopt;
    const Cell* cell = sheet.cells.find(row, col);
    // NaN and infinities are left uncoloured.
    if (!cell || !cell->value.isNumber() || !std::isfinite(cell->value.asNumber())) return std::nullopt;
    return scaleColor(cell->value.asNumber(), scale.range->min, scale.range->max, scale.colors);
}

CellLook cellLook(const Workbook& wb, const Sheet& sheet, int row, int col, const LookContext& ctx, bool frozen) {
    CellLook look;
    const Cell* cell = sheet.cells.find(row, col);
    // A static empty value lets a missing cell format and align like an empty one.
    static const CellValue kEmpty;
    const CellValue& value = cell ? cell->value : kEmpty;
    const CellStyle style = effectiveStyle(wb, sheet, row, col, storedStyleId(sheet, row, col));

    look.text = formatValue(value, style.numFmt, wb.date1904);
    // Alignment depends on both the value and the stored alignment.
    look.hAlign = toHAlign(displayAlignment(value, style.hAlign));
    look.vAlign = toVAlign(style.vAlign);
    look.fontName = style.fontName;
    look.fontSize = style.fontSize;
    look.bold = style.bold;
    look.italic = style.italic;
    look.underline = style.underline;
    look.strike = style.strike;
    look.border = style.border;
    look.rotation = style.textRotation;
    look.wrap = style.wrap;
    look.fill = style.fill;
    // Number and format are kept only for numbers, so the painter can reformat them to fit the
    // width.
    if (value.isNumber()) {
        look.number = value.asNumber();
        look.numFmt = style.numFmt;
    }

    // A colour tag of the number format ([Red] on negatives) stands in for the font colour.
    std::optional<std::string> fontColor;
    if (!style.fontColor.empty()) fontColor = style.fontColor;
    // The format's colour tag overrides the stored font colour.
    if (auto tagged = formatColor(value, style.numFmt)) fontColor = *tagged;
    look.fontColor = fontColor;

    FillPlace place;
    // Even row numbers get the band colour.
    place.bandedRow = ctx.bandedRows && row % 2 == 0;
    place.frozenPane = frozen;
    place.bandColor = ctx.bandColor;
    place.gridBackground = ctx.gridBackground;
    if (ctx.scale) place.scaleColor = scaleColorAt(*ctx.scale, sheet, row, col);
    const auto fill = style.fill ? std::optional<std::string_view>(*style.fill) : std::nullopt;
    look.background = displayFill(fill, wb.theme, place);
    // The colour actually behind the text is passed on, so the text colour can be chosen against
    // it.
    const std::optional<std::string> behind = themeBackgroundShown(fill, wb.theme, place);
    look.textColor = displayTextColor(fontColor ? std::optional<std::string_view>(*fontColor) : std::nullopt, wb.theme,
                                      ctx.dark, ctx.headerText,
                                      behind ? std::optional<std::string_view>(*behind) : std::nullopt);
    return look;
}

double estimatedTextWidth(const std::string& text, double fontSizePt, double zoom) {
    // 96/72 turns points into pixels: 10 characters at 11 pt and zoom 1 give 10 × 14.67 × 0.62 +
    // 10 ≈ 101 px.
    return static_cast<double>(characterCount(text)) * (96.0 / 72.0 * fontSizePt * zoom) * 0.62 + 10;
}

Spill spillOf(const Sheet& sheet, const Axis& cols, int row, int c1, int c2, double textWidth, HAlign align) {
    const int own = cols.end(c2) - cols.start(c1);
    // Text within one pixel of the box does not spill.
    if (textWidth <= own + 1) return {};
    // Spill never passes the axis's last column or the sheet's viewMaxCol, which counts as at
    // least 1.
    const int last = std::min(cols.count(), std::max(1, sheet.viewMaxCol));
    // Right-aligned text spills left; left and centred text spill right.
    const int step = align == HAlign::Right ? -1 : 1;
    int covered = own;
    // Whole columns are added until the text fits: box 64, text 150 and empty 64-px neighbours
    // give covered 64, 128, 192, so the right spill is 128.
    for (int c = step < 0 ? c1 - 1 : c2 + 1; c >= 1 && c <= last && covered < textWidth; c += step) {
        // Data stops the text, and so does any cell inside a merge.
        if (hasContent(sheet, row, c) || sheet.mergeTopLeft(row, c)) break;
        covered += cols.size(c);
    }
    const int spill = covered - own;
    return step < 0 ? Spill{spill, 0} : Spill{0, spill};
}

}  // namespace qz::grid
