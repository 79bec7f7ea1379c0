/*
 * Answers which list validation covers a cell, replaces overlapping validations with a new one,
 * and turns a validation's source into the items its drop-down offers. listItems trims the source
 * and picks a path: a leading "=" always goes to rangeItems, a bare text that parses as a
 * reference tries rangeItems first, and anything else is split on commas. Rectangles are compared
 * only after normalised puts the smaller row and column first, so a validation stored with swapped
 * corners still matches.
 */
#include "engine/edits/validation.h"

#include <algorithm>
#include <climits>

#include "engine/model/address.h"
#include "engine/model/text_trim.h"

namespace qz {

namespace {

// Corners may be stored in either order; for example (5,3,2,1) becomes rows 2..5 and columns 1..3.
CellRange normalised(int r1, int c1, int r2, int c2) {
    return {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
}

// Items of a range reference: nothing when it is not one (or names no values).
std::optional<std::vector<std::string>> rangeItems(const Workbook& wb, const Sheet& own, std::string_view ref) {
    std::string sheetName;
    // rfind splits at the last "!", and a sheet name wrapped in single quotes has them removed
    // afterwards.
    auto bang = ref.rfind('!');
    std::string range(ref);
    if (bang != std::string_view::npos) {
        sheetName = std::string(ref.substr(0, bang));
        range = std::string(ref.substr(bang + 1));
        if (sheetName.size() >= 2 && sheetName.front() == '\'' && sheetName.back() == '\'')
            sheetName = sheetName.substr(1, sheetName.size() - 2);
    }
    // Absolute markers are stripped before parsing, so $A$1:$B$3 reads as A1:B3.
    range.erase(std::remove(range.begin(), range.end(), '$'), range.end());
    auto colon = range.find(':');
    auto a = validationCorner(std::string_view(range).substr(0, colon));
    if (!a) return std::nullopt;
    // A lone cell uses the same corner twice, which gives a one-cell range.
    auto b = colon == std::string::npos ? a : validationCorner(std::string_view(range).substr(colon + 1));
    if (!b) return std::nullopt;
    const Sheet* sheet = &own;
    if (bang != std::string_view::npos)
        if (const Sheet* named = wb.sheetByName(sheetName)) sheet = named;
    CellRange r = normalised(a->row, a->col, b->row, b->col);
    std::vector<std::string> items;
    // The area is computed in long double so that a huge range cannot overflow int. For example,
    // A1:C1000000 covers 3,000,000 cells; when the sheet stores fewer cells than that, the stored
    // ones are filtered instead of probing every address.
    long double area = (long double)(r.r2 - r.r1 + 1) * (r.c2 - r.c1 + 1);
    if (area > (long double)sheet->cells.size()) {
        // Walk the stored cells instead of a huge empty rectangle, in the same order.
        std::vector<const Cell*> inside;
        for (const Cell& c : sheet->cells)
            if (c.row >= r.r1 && c.row <= r.r2 && c.col >= r.c1 && c.col <= r.c2) inside.push_back(&c);
        // Sorting by row and then by column gives the same row-major order as the nested loop in
        // the other branch.
        std::sort(inside.begin(), inside.end(), [](const Cell* x, const Cell* y) {
            return x->row != y->row ? x->row < y->row : x->col < y->col;
        });
        for (const Cell* c : inside)
            if (!c->value.isBlank()) items.push_back(toTextOrCode(c->value));
    } else {
        for (int row = r.r1; row <= r.r2; ++row)
            for (int col = r.c1; col <= r.c2; ++col)
                if (const Cell* c = sheet->cells.find(row, col); c && !c->value.isBlank()) items.push_back(toTextOrCode(c->value));
    }
    // An empty vector means the range held only blank cells; listItems then decides whether to
    // fall back to literals.
    return items;
}

bool looksLikeReference(std::string_view s) {
    // Any "!" counts as a reference, even when the part after it would not parse.
    if (s.find('!') != std::string_view::npos) return true;
    std::string r(s);
    r.erase(std::remove(r.begin(), r.end(), '$'), r.end());
    auto colon = r.find(':');
    if (!validationCorner(std::string_view(r).substr(0, colon))) return false;
    return colon == std::string::npos || validationCorner(std::string_view(r).substr(colon + 1)).has_value();
}

}  // namespace

// The row and column from tryParseA1 are checked before narrowing to int, so zero, negative or
// oversized indices give no corner.
std::optional<CellAddress> validationCorner(std::string_view text) {
    auto a = tryParseA1(text);
    if (!a || a->row < 1 || a->col < 1 || a->row > INT_MAX || a->col > INT_MAX) return std::nullopt;
    return CellAddress{int(a->row), int(a->col)};
}

std::optional<ListValidation> validationAt(const Sheet& sheet, int row, int col) {
    // The first match in stored order wins.
    for (const ListValidation& v : sheet.validations.get()) {
        CellRange r = normalised(v.r1, v.c1, v.r2, v.c2);
        if (row >= r.r1 && row <= r.r2 && col >= r.c1 && col <= r.c2) return v;
    }
    return std::nullopt;
}

void setValidation(Sheet& sheet, const ListValidation& validation) {
    CellRange n = normalised(validation.r1, validation.c1, validation.r2, validation.c2);
    auto& list = sheet.validations.mut();
    // Two rectangles overlap when each starts at or before the other's end on both axes. For
    // example, rows 1..3 and rows 3..6 share row 3, so the old validation is removed and the new
    // one is appended last.
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ListValidation& v) {
                                  CellRange o = normalised(v.r1, v.c1, v.r2, v.c2);
                                  return o.r1 <= n.r2 && n.r1 <= o.r2 && o.c1 <= n.c2 && n.c1 <= o.c2;
                              }),
               list.end());
    list.push_back(validation);
    // The flag is raised on every call, even when nothing was removed.
    sheet.dirtyValidations = true;
}

std::vector<std::string> listItems(const Workbook& wb, const Sheet& sheet, const ListValidation& validation) {
    std::string_view src = trimUnicodeSpace(validation.source);
    if (src.empty()) return {};
    // With a leading "=" the source is read only as a reference: a failed parse gives no items and
    // never falls back to literals.
    if (src.front() == '=') return rangeItems(wb, sheet, trimUnicodeSpace(src.substr(1))).value_or(std::vector<std::string>{});
    // Without "=", a text such as A1:A3 is tried as a range first. If it fails to parse or names
    // only blanks, the text itself is split as literals, so a source of A1 over a blank cell
    // offers the item "A1".
    if (looksLikeReference(src)) {
        auto items = rangeItems(wb, sheet, src);
        if (items && !items->empty()) return *items;
    }
    // One pair of surrounding double quotes is dropped, so "Yes, No" written in quotes still gives
    // Yes and No.
    if (!src.empty() && src.front() == '"') src.remove_prefix(1);
    if (!src.empty() && src.back() == '"') src.remove_suffix(1);
    std::vector<std::string> out;
    std::size_t start = 0;
    // Each piece is trimmed and empty pieces are dropped; for example "a,,b," gives a and b.
    while (start <= src.size()) {
        std::size_t comma = src.find(',', start);
        std::string_view item = trimUnicodeSpace(src.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!item.empty()) out.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace qz
