/*
 * Pure operations on Selection values: each returns a new selection or a derived list and leaves
 * its argument unchanged. Ranges may hold their corners in either order, so every containment
 * test, comparison and enumeration normalises them first. The last range is the primary one:
 * extendSelection rebuilds it from the anchor, toggleRange adds or drops a whole range, and
 * primaryRows and primaryCols list its rows and columns.
 */
#include "engine/model/selection.h"

#include <algorithm>
#include <set>

namespace qz {

CellRange normalizeRange(const CellRange& r) {
    return {std::min(r.r1, r.r2), std::min(r.c1, r.c2), std::max(r.r1, r.r2), std::max(r.c1, r.c2)};
}

CellRange rangeOf(CellAddress a, CellAddress b) { return normalizeRange({a.row, a.col, b.row, b.col}); }

Selection singleCellSelection(int row, int col) {
    Selection s;
    s.ranges = {CellRange{row, col, row, col}};
    s.anchor = s.active = CellAddress{row, col};
    return s;
}

CellRange primaryRange(const Selection& sel) {
    // With no ranges, the primary range falls back to the active cell alone.
    if (sel.ranges.empty()) return {sel.active.row, sel.active.col, sel.active.row, sel.active.col};
    return normalizeRange(sel.ranges.back());
}

bool rangeContains(int row, int col, const CellRange& range) {
    CellRange r = normalizeRange(range);
    return row >= r.r1 && row <= r.r2 && col >= r.c1 && col <= r.c2;
}

bool selectionContains(int row, int col, const Selection& sel) {
    return std::any_of(sel.ranges.begin(), sel.ranges.end(), [&](const CellRange& r) { return rangeContains(row, col, r); });
}

// Both sides are normalised first, so {2,2,1,1} and {1,1,2,2} count as the same range.
bool sameRange(const CellRange& a, const CellRange& b) { return normalizeRange(a) == normalizeRange(b); }

Selection toggleRange(const Selection& sel, const CellRange& range, CellAddress at) {
    Selection out = sel;
    auto it = std::find_if(out.ranges.begin(), out.ranges.end(), [&](const CellRange& r) { return sameRange(r, range); });
    if (it != out.ranges.end()) {
        // The only remaining range is never removed, so a selection that has a range keeps one;
        // anchor and active move to `at` in every case.
        if (out.ranges.size() > 1) out.ranges.erase(it);
    } else {
        out.ranges.push_back(range);
    }
    out.anchor = out.active = at;
    return out;
}

Selection extendSelection(const Selection& sel, CellAddress to) {
    Selection out = sel;
    // The anchor stays put, so successive extends all pivot on it and replace only the primary
    // range.
    CellRange r = rangeOf(sel.anchor, to);
    if (out.ranges.empty()) out.ranges.push_back(r);
    else out.ranges.back() = r;
    out.active = to;
    return out;
}

Selection selectRange(CellAddress from, CellAddress to) {
    Selection s;
    s.ranges = {rangeOf(from, to)};
    s.anchor = from;
    s.active = to;
    return s;
}

std::vector<CellAddress> selectedCells(const Selection& sel) {
    std::vector<CellAddress> out;
    // seen drops cells already listed by an earlier overlapping range; order is range, then row,
    // then column, and the cost grows with the number of cells covered.
    std::set<std::pair<int, int>> seen;
    for (const auto& raw : sel.ranges) {
        CellRange r = normalizeRange(raw);
        for (int row = r.r1; row <= r.r2; ++row)
            for (int col = r.c1; col <= r.c2; ++col)
                if (seen.insert({row, col}).second) out.push_back({row, col});
    }
    return out;
}

std::vector<int> primaryRows(const Selection& sel) {
    CellRange r = primaryRange(sel);
    std::vector<int> out;
    for (int i = r.r1; i <= r.r2; ++i) out.push_back(i);
    return out;
}

std::vector<int> primaryCols(const Selection& sel) {
    CellRange r = primaryRange(sel);
    std::vector<int> out;
    for (int i = r.c1; i <= r.c2; ++i) out.push_back(i);
    return out;
}

}  // namespace qz
