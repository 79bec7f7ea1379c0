/*
 * Edits a sheet's layout: column formats stored as spans of columns, row formats keyed by row
 * number, frozen pane counts, the auto-filter range and conditional format rules. Column edits go
 * through editColumn, which splits a span so only one column changes. Width, height, filter and
 * rule edits set the sheet's matching dirty flag; the freeze functions set none. autoFitColumn
 * measures formatted text with a caller-supplied function and stores the result through
 * setColumnWidth.
 */
#include "engine/edits/layout.h"

#include <unicode/utf8.h>

#include <algorithm>

#include "engine/format/numfmt.h"

namespace qz {

namespace {

// The one-column entry for `column`: an entry covering exactly it, or a
// piece split out of each span covering it, or a new entry from `fresh`;
// `change` applies to it.
template <class Change>
void editColumn(Sheet& sheet, int column, const ColumnFormat& fresh, Change change) {
    auto& list = sheet.columns.mut();
    // An entry covering exactly this column is edited in place.
    for (auto& f : list)
        if (f.min == column && f.max == column) {
            change(f);
            return;
        }
    std::vector<ColumnFormat> out;
    bool covered = false;
    for (const ColumnFormat& f : list) {
        if (column < f.min || column > f.max) {
            out.push_back(f);
            continue;
        }
        covered = true;
        // A span 3..7 edited at column 5 becomes 3..4, 5..5 (changed) and 6..7, in that order,
        // where the span was.
        if (f.min < column) {
            ColumnFormat before = f;
            before.max = column - 1;
            out.push_back(before);
        }
        ColumnFormat one = f;
        one.min = one.max = column;
        change(one);
        out.push_back(one);
        if (f.max > column) {
            ColumnFormat after = f;
            after.min = column + 1;
            out.push_back(after);
        }
    }
    // An uncovered column gets an entry built from `fresh`, inserted before the first entry that
    // starts after it.
    if (!covered) {
        // New entries go in column order: files expect ascending spans.
        ColumnFormat one = fresh;
        one.min = one.max = column;
        change(one);
        auto at = std::find_if(out.begin(), out.end(), [&](const ColumnFormat& f) { return f.min > column; });
        out.insert(at, one);
    }
    list = std::move(out);
}

}  // namespace

// The style is ignored; code points above 0xFFFF count 2 (a UTF-16 surrogate pair), all others,
// invalid bytes included, count 1.
double countTextWidth(const std::string& text, const CellStyle&) {
    double units = 0;
    int32_t i = 0, n = static_cast<int32_t>(text.size());
    while (i < n) {
        UChar32 c;
        U8_NEXT(text.data(), i, n, c);
        units += (c > 0xFFFF) ? 2 : 1;
    }
    return units;
}

void setColumnWidth(Sheet& sheet, int column, double width) {
    if (column < 1) return;
    sheet.dirtyCols = true;
    ColumnFormat fresh;
    fresh.width = width;
    editColumn(sheet, column, fresh, [&](ColumnFormat& f) {
        f.width = width;
        // A width of zero or less hides the column; a positive width shows it.
        f.hidden = width <= 0;
    });
}

void setColumnsHidden(Sheet& sheet, const std::vector<int>& columns, bool hidden) {
    sheet.dirtyCols = true;
    ColumnFormat fresh;
    // A new entry made just to hide a column keeps the default width.
    fresh.width = sheet.defaultColWidth;
    for (int column : columns)
        if (column >= 1) editColumn(sheet, column, fresh, [&](ColumnFormat& f) { f.hidden = hidden; });
}

void setRowHeight(Sheet& sheet, int row, double height) {
    if (row < 1) return;
    sheet.dirtyRows = true;
    auto& rows = sheet.rows.mut();
    std::optional<int> style;
    if (auto it = rows.find(row); it != rows.end()) style = it->second.styleId;
    // Any existing row style is kept; a height of zero or less hides the row.
    rows[row] = RowFormat{row, height, height <= 0, style, true};
}

void setRowsHidden(Sheet& sheet, const std::vector<int>& list, bool hidden) {
    sheet.dirtyRows = true;
    auto& rows = sheet.rows.mut();
    for (int row : list) {
        if (row < 1) continue;
        auto it = rows.find(row);
        // A row with no entry gets the default height and no style; an existing entry changes only
        // in `hidden`.
        RowFormat f = it != rows.end() ? it->second : RowFormat{row, sheet.defaultRowHeight, false, std::nullopt, false};
        f.row = row;
        f.hidden = hidden;
        rows[row] = f;
    }
}

void autoFitColumn(Workbook& wb, std::size_t sheetIndex, int column, const TextWidthFn& measure) {
    if (sheetIndex >= wb.sheetCount() || column < 1) return;
    const Sheet& s = wb.sheet(sheetIndex);
    double width = 8;
    for (const Cell& c : s.cells) {
        // Only cells in this column from row 1 to viewMaxRow count.
        if (c.col != column || c.row < 1 || c.row > s.viewMaxRow) continue;
        // An out-of-range style id falls back to style 0.
        std::size_t id = c.styleId >= 0 && static_cast<std::size_t>(c.styleId) < wb.styles.size() ? c.styleId : 0;
        const CellStyle& style = wb.styles[id];
        // Width is the measured formatted text plus 1: a widest text of 12 units gives 13; texts
        // all under 7 leave the floor of 8, and anything past 60 is clamped below.
        width = std::max(width, measure(formatValue(c.value, style.numFmt, wb.date1904), style) + 1);
    }
    setColumnWidth(wb.mutSheet(sheetIndex), column, std::min(width, 60.0));
}

// Auto-fitting a row resets it to the default height rather than measuring.
void autoFitRow(Sheet& sheet, int row) { setRowHeight(sheet, row, sheet.defaultRowHeight); }

void toggleFreeze(Sheet& sheet, CellAddress active) {
    // Any freeze, rows or columns, is removed entirely.
    if (sheet.freezeRow != 0 || sheet.freezeCol != 0) {
        sheet.freezeRow = sheet.freezeCol = 0;
        return;
    }
    // Freezes the rows above and columns left of the active cell: row 3, column 2 freezes 2 rows
    // and 1 column, while the first cell freezes nothing.
    sheet.freezeRow = std::max(0, active.row - 1);
    sheet.freezeCol = std::max(0, active.col - 1);
}

// Leaves any frozen columns as they are, as freezeFirstColumn leaves rows.
void freezeTopRow(Sheet& sheet) { sheet.freezeRow = 1; }
void freezeFirstColumn(Sheet& sheet) { sheet.freezeCol = 1; }
void unfreeze(Sheet& sheet) { sheet.freezeRow = sheet.freezeCol = 0; }

void toggleAutoFilter(Sheet& sheet, const CellRange& range) {
    // The same range turns the filter off; a different range replaces it.
    if (sheet.autoFilter && *sheet.autoFilter == range) sheet.autoFilter.reset();
    else sheet.autoFilter = range;
    sheet.dirtyStructure = true;
}

void addConditionalFormat(Sheet& sheet, const ConditionalFormat& rule) {
    sheet.cf.mut().push_back(rule);
    sheet.dirtyCf = true;
}

void removeConditionalFormats(Sheet& sheet, int r1, int c1, int r2, int c2) {
    // Corners are normalized on both sides and overlap counts edges: rows 1–3 and a rule range of
    // rows 3–5 meet at row 3.
    int lo1 = std::min(r1, r2), hi1 = std::max(r1, r2), lo2 = std::min(c1, c2), hi2 = std::max(c1, c2);
    auto meets = [&](const CellRange& r) {
        return std::min(r.r1, r.r2) <= hi1 && lo1 <= std::max(r.r1, r.r2) && std::min(r.c1, r.c2) <= hi2 &&
               lo2 <= std::max(r.c1, r.c2);
    };
    const auto& rules = sheet.cf.get();
    bool any = std::any_of(rules.begin(), rules.end(),
                           [&](const ConditionalFormat& f) { return std::any_of(f.ranges.begin(), f.ranges.end(), meets); });
    // The list is made writable only when some rule will be removed; dirtyCf is set either way.
    if (any) {
        auto& list = sheet.cf.mut();
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const ConditionalFormat& f) {
                                      return std::any_of(f.ranges.begin(), f.ranges.end(), meets);
                                  }),
                   list.end());
    }
    sheet.dirtyCf = true;
}

}  // namespace qz
