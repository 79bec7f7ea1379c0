/*
 * Turns keyboard results into new selections. moveByKey computes a target cell from the active
 * cell, then either collapses the selection to that cell or, with Shift, extends it. The whole-row
 * and whole-column helpers span the last range across the sheet's view extent.
 */
#include "window/controller/selection_moves.h"

#include <algorithm>

#include "engine/edits/query.h"

namespace qz {

// Works in long long so that row + dr cannot overflow int before clamping; row 0 becomes 1 and
// column 20000 becomes 16384.
CellAddress clampToView(const Sheet& sheet, long long row, long long col) {
    return {static_cast<int>(std::clamp<long long>(row, 1, kMaxSheetRows)),
            static_cast<int>(std::clamp<long long>(col, 1, kMaxSheetCols))};
}

Selection moveByKey(const Sheet& sheet, const Selection& sel, const KeyResult& key) {
    const CellAddress at = sel.active;
    CellAddress target = at;
    switch (key.action) {
        case KeyAction::Move:
            // With Cmd the move jumps through jumpToEdge instead of stepping by dr and dc.
            target = key.cmd ? jumpToEdge(sheet, at.row, at.col, key.dr, key.dc)
                             : clampToView(sheet, static_cast<long long>(at.row) + key.dr,
                                           static_cast<long long>(at.col) + key.dc);
            break;
        case KeyAction::Home:
            target = key.cmd ? CellAddress{1, 1} : CellAddress{at.row, 1};
            break;
        case KeyAction::End:
            if (key.cmd) {
                // Cmd+End goes to the bottom-right corner of usedRange; plain End jumps right to
                // the edge, as Cmd+Right would.
                const CellRange used = usedRange(sheet, at.row, at.col);
                target = {used.r2, used.c2};
            } else {
                target = jumpToEdge(sheet, at.row, at.col, 0, 1);
            }
            break;
        case KeyAction::Tab: {
            const CellAddress t = clampToView(sheet, at.row, static_cast<long long>(at.col) + key.dc);
            // Tab returns early and always gives a single cell, because Shift there has already
            // served to make dc negative.
            return singleCellSelection(t.row, t.col);
        }
        default:
            return sel;
    }
    if (key.shift) return extendSelection(sel, target);
    return singleCellSelection(target.row, target.col);
}

Selection selectWholeRows(const Sheet& sheet, const Selection& sel) {
    const CellRange last = primaryRange(sel);
    Selection out;
    // max(1, …) keeps the range at least one column wide when viewMaxCol is 0 or less.
    out.ranges = {CellRange{last.r1, 1, last.r2, std::max(1, sheet.viewMaxCol)}};
    out.anchor = out.active = CellAddress{last.r1, 1};
    return out;
}

Selection selectWholeColumns(const Sheet& sheet, const Selection& sel) {
    const CellRange last = primaryRange(sel);
    Selection out;
    out.ranges = {CellRange{1, last.c1, std::max(1, sheet.viewMaxRow), last.c2}};
    out.anchor = out.active = CellAddress{1, last.c1};
    return out;
}

}  // namespace qz
