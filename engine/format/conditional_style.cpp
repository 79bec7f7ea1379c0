/*
 * Computes the style a cell shows by laying matching conditional-format rules over its stored
 * style, and writes patched styles back to cells. effectiveStyle walks the sheet's rules in order
 * and skips any rule none of whose ranges hold the cell. For the rest it evaluates a cellIs
 * comparison or recomputes the top10 choice, merges the dxf of each match, and stops at a
 * stopIfTrue match. applyStyle starts every cell from that shown style, so conditional formatting
 * visible at that moment is written into the stored style.
 */
#include "engine/format/conditional_style.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/model/numeric_text.h"

namespace qz {

namespace {

// A number must be finite, a boolean counts as 1 or 0, and non-empty text counts only when
// numericTextValue parses it; every other value gives nothing.
std::optional<double> numericValue(const CellValue& v) {
    if (v.isNumber()) return std::isfinite(v.asNumber()) ? std::optional<double>(v.asNumber()) : std::nullopt;
    if (v.isBoolean()) return v.asBoolean() ? 1.0 : 0.0;
    if (v.isText() && !v.asText().empty()) return numericTextValue(v.asText());
    return std::nullopt;
}

CellRange normalised(const CellRange& r) {
    return {std::min(r.r1, r.r2), std::min(r.c1, r.c2), std::max(r.r1, r.r2), std::max(r.c1, r.c2)};
}

bool contains(const CellRange& r, int row, int col) {
    CellRange n = normalised(r);
    return row >= n.r1 && row <= n.r2 && col >= n.c1 && col <= n.c2;
}

// Cells a top10 rule chooses, as packed addresses.
std::unordered_set<std::uint64_t> top10Choice(const Sheet& sheet, const ConditionalFormat& rule) {
    std::vector<std::pair<double, std::uint64_t>> found;
    for (const CellRange& raw : rule.ranges) {
        CellRange r = normalised(raw);
        // As in range lookups, the area is taken in long double; for example, a whole column over
        // a sheet with 200 stored cells walks just those 200.
        long double area = (long double)(r.r2 - r.r1 + 1) * (r.c2 - r.c1 + 1);
        // A range larger than the sheet's content is walked through the stored
        // cells instead; the chosen set does not depend on the walk order.
        if (area > (long double)sheet.cells.size()) {
            for (const Cell& c : sheet.cells)
                if (c.row >= r.r1 && c.row <= r.r2 && c.col >= r.c1 && c.col <= r.c2)
                    if (auto n = numericValue(c.value)) found.emplace_back(*n, *packAddress(c.row, c.col));
        } else {
            for (int row = r.r1; row <= r.r2; ++row)
                for (int col = r.c1; col <= r.c2; ++col)
                    if (const Cell* c = sheet.cells.find(row, col))
                        if (auto n = numericValue(c->value)) found.emplace_back(*n, *packAddress(row, col));
        }
    }
    std::unordered_set<std::uint64_t> chosen;
    if (found.empty()) return chosen;
    // The sort is descending for a top rule and ascending for a bottom rule, so the wanted values
    // come first.
    std::stable_sort(found.begin(), found.end(), [&](const auto& a, const auto& b) {
        return rule.bottom ? a.first < b.first : a.first > b.first;
    });
    // The rank defaults to 1. With percent, 10 of 25 values gives ceil(2.5) = 3 cells, and at
    // least one cell is always taken.
    double n = rule.rank.value_or(1);
    if (rule.percent) n = std::max(1.0, std::ceil(found.size() * n / 100));
    if (!(n > 0)) return chosen;
    // pos clamps the rank to the number of values, and threshold is the value found at that rank.
    std::size_t pos = static_cast<std::size_t>(std::min<double>(n, double(found.size())));
    if (pos < 1) return chosen;
    double threshold = found[pos - 1].first;
    std::size_t count = 0;
    // Ties widen the choice. For the top 2 of 9, 7, 7, 5 the threshold is 7 and all of 9, 7 and 7
    // are chosen; the loop stops once n cells are taken and the next value differs from the
    // threshold.
    for (const auto& [num, key] : found) {
        if (double(count) >= n && num != threshold) break;
        if (rule.bottom ? num <= threshold : num >= threshold) {
            chosen.insert(key);
            ++count;
        }
    }
    return chosen;
}

}  // namespace

bool cellIsMatches(const CellValue& value, const std::optional<std::string>& op, const std::optional<std::string>& formula) {
    if (!formula || formula->empty()) return false;
    // An absent operator is treated as equal.
    std::string o = op.value_or("equal");
    auto a = numericValue(value);
    auto b = numericTextValue(*formula);
    // Equality is numeric when both sides parse, so a text cell "10" equals the formula "10.0".
    // Otherwise the value's text is compared exactly, including case.
    if (o == "equal") {
        if (a && b) return *a == *b;
        return toTextOrCode(value) == *formula;
    }
    // Ordering operators need numbers on both sides, and an unknown operator never matches.
    if (!a || !b) return false;
    if (o == "lessThan") return *a < *b;
    if (o == "lessThanOrEqual") return *a <= *b;
    if (o == "greaterThan") return *a > *b;
    if (o == "greaterThanOrEqual") return *a >= *b;
    if (o == "notEqual") return *a != *b;
    return false;
}

CellStyle mergeDxf(CellStyle s, const DxfStyle& d) {
    if (d.fontColor) s.fontColor = *d.fontColor;
    if (d.bold) s.bold = *d.bold;
    if (d.italic) s.italic = *d.italic;
    if (d.strike) s.strike = *d.strike;
    if (d.fontSize) s.fontSize = *d.fontSize;
    // The fill is replaced only when the dxf has one. Border sides are set one at a time, so sides
    // the dxf lacks keep the base's.
    if (d.fill) s.fill = d.fill;
    if (d.border)
        for (const auto& [side, value] : d.border->sides) s.border.set(side, value);
    return s;
}

CellStyle effectiveStyle(const Workbook& wb, const Sheet& sheet, int row, int col, int styleId) {
    // A negative or out-of-range id falls back to the table's first entry, or to defaultCellStyle
    // when the table is empty.
    const CellStyle& base = (styleId >= 0 && static_cast<std::size_t>(styleId) < wb.styles.size())
                                ? wb.styles[static_cast<std::size_t>(styleId)]
                                : wb.styles.empty() ? defaultCellStyle() : wb.styles.front();
    const auto& rules = sheet.cf.get();
    if (rules.empty() || row < 1 || col < 1) return base;
    CellStyle style = base;
    const Cell* cell = sheet.cells.find(row, col);
    static const CellValue kEmpty;
    // An address with no stored cell is tested as an empty value, so rules can still match it.
    const CellValue& value = cell ? cell->value : kEmpty;
    for (const ConditionalFormat& rule : rules) {
        bool inside = std::any_of(rule.ranges.begin(), rule.ranges.end(), [&](const CellRange& r) { return contains(r, row, col); });
        if (!inside) continue;
        bool match = false;
        if (rule.type == RuleType::CellIs) match = cellIsMatches(value, rule.op, rule.formula);
        else if (rule.type == RuleType::Top10) {
            auto key = packAddress(row, col);
            // The top10 choice is recomputed on every call by scanning all the rule's ranges; an
            // address that packAddress rejects is never chosen.
            match = key && top10Choice(sheet, rule).count(*key) > 0;
        }
        if (!match) continue;
        style = mergeDxf(std::move(style), rule.dxf);
        if (rule.stopIfTrue) break;
    }
    return style;
}

CellStyle effectiveStyleOf(const Workbook& wb, const Sheet& sheet, int row, int col) {
    return effectiveStyle(wb, sheet, row, col, storedStyleId(sheet, row, col));
}

std::optional<std::string> effectiveFill(const Workbook& wb, const Sheet& sheet, int row, int col) {
    return effectiveStyleOf(wb, sheet, row, col).fill;
}

void applyStyle(Workbook& wb, std::size_t sheetIndex, const std::vector<int>& rows, const std::vector<int>& cols,
                const StylePatch& patch) {
    if (sheetIndex >= wb.sheets.size()) return;
    // internStyle for every cell, with the table's keys computed once: a
    // whole column would otherwise rebuild every key per cell.
    std::unordered_map<std::string, int> idByKey;
    // Filling from the last index down means the lowest index wins when two entries share a key.
    for (std::size_t i = wb.styles.size(); i-- > 0;) idByKey[styleKey(wb.styles[i])] = static_cast<int>(i);
    auto intern = [&](const CellStyle& style) {
        // An unseen style is appended at the next index, and stylesDirty records that the table
        // grew.
        auto [it, added] = idByKey.try_emplace(styleKey(style), static_cast<int>(wb.styles.size()));
        if (added) {
            wb.styles.push_back(style);
            wb.stylesDirty = true;
        }
        return it->second;
    };
    for (int r : rows)
        for (int c : cols) {
            // The shown style is read for each cell before the cell's style id changes, so rules
            // are evaluated against the current state.
            CellStyle base = effectiveStyleOf(wb, wb.sheet(sheetIndex), r, c);
            int id = intern(applyPatch(std::move(base), patch));
            Sheet& sh = wb.mutSheet(sheetIndex);
            ensureCell(sh, r, c).styleId = id;
            markCellDirty(sh, r, c);
        }
}

}  // namespace qz
