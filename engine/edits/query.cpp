/*
 * Answers read-only questions the window asks about a sheet: the bounding box of content, an
 * AutoSum formula, the Cmd+arrow target and the selection's statistics. usedRange grows a box from
 * the given cell over content cells and multi-cell merges, then clamps it to the view extent.
 * autoSumFormula relies on numberRun, which skips empty cells and then follows contiguous numbers.
 * jumpToEdge steps the same way but stops at the view bounds. selectionStats counts non-blank,
 * non-error cells and sums and averages only finite numbers.
 */
#include "engine/edits/query.h"

#include <algorithm>
#include <cmath>

#include "engine/model/address.h"

namespace qz {

CellRange usedRange(const Sheet& sheet, int row, int col) {
    // Seeding the box with the given cell means it always contains that cell, even on an empty
    // sheet: row 5, column 3 with no content gives {5,3,5,3}.
    CellRange r{row, col, row, col};
    auto include = [&](int r1, int c1, int r2, int c2) {
        r.r1 = std::min(r.r1, r1);
        r.c1 = std::min(r.c1, c1);
        r.r2 = std::max(r.r2, r2);
        r.c2 = std::max(r.c2, c2);
    };
    for (const Cell& c : sheet.cells)
        if (hasContent(sheet, c.row, c.col)) include(c.row, c.col, c.row, c.col);
    // Covered cells of a merge count as content; its top-left cell counts by its own value.
    for (const CellRange& m0 : sheet.merges.get()) {
        CellRange m = normalizeRange(m0);
        if (m.r1 == m.r2 && m.c1 == m.c2) continue;
        // A one-column merge adds only the rows below its top cell. For A2:A5 that is A3 to A5,
        // and A2 counts only if the loop above found content there.
        if (m.c1 == m.c2) include(m.r1 + 1, m.c1, m.r2, m.c2);
        else if (m.r1 == m.r2) include(m.r1, m.c1 + 1, m.r2, m.c2);
        else include(m.r1, m.c1, m.r2, m.c2);
    }
    // The upper bound is raised to 1 so clamp never gets a bound below its low bound when the view
    // extent is 0 or less.
    r.r1 = std::clamp(r.r1, 1, std::max(1, sheet.viewMaxRow));
    r.r2 = std::clamp(r.r2, 1, std::max(1, sheet.viewMaxRow));
    r.c1 = std::clamp(r.c1, 1, std::max(1, sheet.viewMaxCol));
    r.c2 = std::clamp(r.c2, 1, std::max(1, sheet.viewMaxCol));
    return r;
}

namespace {

bool holdsNumber(const Sheet& sheet, int row, int col) {
    const Cell* c = sheet.cells.find(row, col);
    return c && c->value.isNumber();
}

// The run of numbers met first when walking from (row, col) by the step,
// past cells without content: its near and far ends, or nothing.
bool numberRun(const Sheet& sheet, int row, int col, int dr, int dc, int& nearR, int& nearC, int& farR, int& farC) {
    // The walk starts one step away, so the cell itself is never part of the run.
    int r = row + dr, c = col + dc;
    while (r >= 1 && c >= 1 && !hasContent(sheet, r, c)) {
        r += dr;
        c += dc;
    }
    // Content that is not a number, such as text, ends the search with nothing, and the caller
    // then tries the other direction.
    if (r < 1 || c < 1 || !holdsNumber(sheet, r, c)) return false;
    nearR = r;
    nearC = c;
    while (r + dr >= 1 && c + dc >= 1 && holdsNumber(sheet, r + dr, c + dc)) {
        r += dr;
        c += dc;
    }
    farR = r;
    farC = c;
    return true;
}

}  // namespace

std::string autoSumFormula(const Sheet& sheet, int row, int col) {
    int nr, nc, fr, fc;
    // The upward run is tried first, and the far (topmost) end is written first. With numbers in
    // B2:B4, B5 empty and the cell at B6, the walk skips B5, finds B4 as the near end and B2 as
    // the far end, giving "=SUM(B2:B4)".
    if (numberRun(sheet, row, col, -1, 0, nr, nc, fr, fc))
        return "=SUM(" + cellKey(fr, fc) + ":" + cellKey(nr, nc) + ")";
    if (numberRun(sheet, row, col, 0, -1, nr, nc, fr, fc))
        return "=SUM(" + cellKey(fr, fc) + ":" + cellKey(nr, nc) + ")";
    return "=SUM()";
}

CellAddress jumpToEdge(const Sheet& sheet, int row, int col, int dr, int dc) {
    auto inside = [&](long long r, long long c) {
        return r >= 1 && c >= 1 && r <= sheet.viewMaxRow && c <= sheet.viewMaxCol;
    };
    // A zero step would never move, so the cell itself is returned.
    if (dr == 0 && dc == 0) return {row, col};
    long long r = row + dr, c = col + dc;
    if (!inside(r, c)) return {row, col};
    auto content = [&](long long rr, long long cc) { return hasContent(sheet, static_cast<int>(rr), static_cast<int>(cc)); };
    // From content, stop at the last cell of the run. From an empty cell, advance to the next
    // content, or stop at the view's edge when there is none.
    if (content(r, c)) {
        while (inside(r + dr, c + dc) && content(r + dr, c + dc)) {
            r += dr;
            c += dc;
        }
    } else {
        while (!content(r, c) && inside(r + dr, c + dc)) {
            r += dr;
            c += dc;
        }
    }
    return {static_cast<int>(r), static_cast<int>(c)};
}

SelectionStats selectionStats(const Sheet& sheet, const Selection& selection) {
    SelectionStats st;
    for (const CellAddress& a : selectedCells(selection)) {
        const Cell* c = sheet.cells.find(a.row, a.col);
        if (!c || c->value.isBlank() || c->value.isError()) continue;
        ++st.count;
        if (c->value.isNumber() && std::isfinite(c->value.asNumber())) {
            st.sum += c->value.asNumber();
            ++st.numericCount;
        }
    }
    // Count includes text cells, but the average divides only by the numeric cells, and it is 0
    // when there are none.
    st.average = st.numericCount ? st.sum / st.numericCount : 0;
    return st;
}

}  // namespace qz
