/*
 * Finds the cell references in a formula text and gives each one its colours. formulaReferences
 * runs the parser's scanReferences over the UTF-8 form, maps byte offsets to UTF-16 offsets and
 * numbers the references in order. highlightStretches cuts the text into plain and reference
 * stretches from those offsets, and boxedReferences keeps the references drawn on a given sheet.
 * referenceColors picks a row of a six-row palette by position, or a separate row for other
 * workbooks, in a light or dark variant.
 */
#include "window/editor/reference_colors.h"

#include <algorithm>
#include <array>

#include "engine/formula/parser.h"

namespace qz {

namespace {

// Text, border and tint colours for the light and dark themes; tints are RGB triples that tint()
// makes translucent.
struct ColorRow {
    const char* lightText;
    const char* lightBorder;
    std::array<int, 3> lightTint;
    const char* darkText;
    const char* darkBorder;
    std::array<int, 3> darkTint;
};

constexpr std::array<ColorRow, 6> kRows{{
    {"#1B4D8F", "#2B6CB0", {43, 108, 176}, "#8CB8FF", "#7EB6FF", {126, 182, 255}},
    {"#8A4B08", "#C05621", {192, 86, 33}, "#F0B27A", "#E09A5A", {224, 154, 90}},
    {"#276749", "#2F855A", {47, 133, 90}, "#8FDBB0", "#68D391", {104, 211, 145}},
    {"#6B21A8", "#6B46C1", {107, 70, 193}, "#D6BCFA", "#B794F4", {183, 148, 244}},
    {"#9B1C1C", "#C53030", {197, 48, 48}, "#FEB2B2", "#FC8181", {252, 129, 129}},
    {"#0E566C", "#2C7A7B", {44, 122, 123}, "#9DECF9", "#76E4F7", {118, 228, 247}},
}};
constexpr ColorRow kExternal{"#103770", "#FF6E05", {255, 110, 5}, "#FFB070", "#FF6E05", {255, 110, 5}};

QColor tint(const std::array<int, 3>& rgb, double alpha) {
    QColor c(rgb[0], rgb[1], rgb[2]);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

// UTF-16 offset of every byte offset of the UTF-8 form of `text`.
std::vector<int> utf16Offsets(const QByteArray& utf8) {
    // One extra entry maps an end offset equal to the byte length. For "=é1" (bytes '=', C3, A9,
    // '1') the map is 0, 1, 2, 2, 3.
    std::vector<int> map(static_cast<std::size_t>(utf8.size()) + 1, 0);
    int units = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        map[static_cast<std::size_t>(i)] = units;
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) != 0x80) units += (b >= 0xF0) ? 2 : 1;  // four-byte forms are surrogate pairs
    }
    map.back() = units;
    return map;
}

}  // namespace

ReferenceColors referenceColors(int position, bool external, bool dark) {
    // The double modulo keeps negative positions in range: -1 gives row 5.
    const ColorRow& row = external ? kExternal : kRows[static_cast<std::size_t>(((position % 6) + 6) % 6)];
    if (dark) return {QColor(row.darkText), QColor(row.darkBorder), tint(row.darkTint, 0.22)};
    return {QColor(row.lightText), QColor(row.lightBorder), tint(row.lightTint, 0.16)};
}

std::vector<FormulaReference> formulaReferences(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::vector<int> map = utf16Offsets(utf8);
    std::vector<FormulaReference> out;
    int position = 0;
    for (const ReferenceSpan& span : scanReferences(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())))) {
        FormulaReference ref;
        // Span offsets beyond the text are clamped to the last map entry instead of reading past
        // it.
        ref.start = map[std::min(span.start, map.size() - 1)];
        ref.end = map[std::min(span.end, map.size() - 1)];
        // Clamping to 0…2^30 keeps the narrowing to int from overflowing on huge or negative span
        // bounds.
        auto clampInt = [](long long v) { return static_cast<int>(std::clamp<long long>(v, 0, 1LL << 30)); };
        ref.rect = {clampInt(span.r1), clampInt(span.c1), clampInt(span.r2), clampInt(span.c2)};
        ref.sheet = span.sheet;
        ref.external = span.book.has_value() || span.external.has_value();
        // Positions count every reference, external or on other sheets, so a box keeps its overlay
        // colour after boxedReferences filters.
        ref.position = position++;
        out.push_back(std::move(ref));
    }
    return out;
}

std::vector<HighlightStretch> highlightStretches(const QString& text, const std::vector<FormulaReference>& refs) {
    std::vector<HighlightStretch> out;
    const int size = static_cast<int>(text.size());
    int at = 0;
    for (std::size_t i = 0; i < refs.size(); ++i) {
        // Clamping start to at keeps stretches ordered and non-overlapping. Refs [1,3) and [2,5)
        // in six units give [0,1) plain, [1,3) ref 0, [3,5) ref 1, [5,6) plain.
        const int start = std::clamp(refs[i].start, at, size), end = std::clamp(refs[i].end, start, size);
        if (start > at) out.push_back({at, start, std::nullopt});
        if (end > start) out.push_back({start, end, static_cast<int>(i)});
        at = end;
    }
    if (at < size) out.push_back({at, size, std::nullopt});
    return out;
}

std::vector<FormulaReference> boxedReferences(const std::vector<FormulaReference>& refs, const std::string& sheetName) {
    std::vector<FormulaReference> out;
    const QString own = QString::fromStdString(sheetName);
    for (const FormulaReference& ref : refs) {
        if (ref.external) continue;
        // A reference without a sheet name belongs to whichever sheet is shown.
        if (ref.sheet && QString::fromStdString(*ref.sheet).compare(own, Qt::CaseInsensitive) != 0) continue;
        out.push_back(ref);
    }
    return out;
}

QString referenceSourceText(const Sheet& sheet, bool editing, const QString& editText, int activeRow, int activeCol) {
    // An open edit is used only when it is a formula; otherwise the stored cell's formula is used.
    if (editing && editText.startsWith(QLatin1Char('='))) return editText;
    const Cell* cell = sheet.cells.find(activeRow, activeCol);
    if (cell && cell->hasFormula()) return QStringLiteral("=") + QString::fromStdString(cell->formulaText());
    return {};
}

}  // namespace qz
