// The window's selection record and its pure operations.
#pragma once

#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// A default selection holds one default CellRange; extendSelection spans from anchor to the new
// active cell.
struct Selection {
    std::vector<CellRange> ranges{CellRange{}};  // the last one is the primary range
    CellAddress anchor;
    CellAddress active;
    bool operator==(const Selection&) const = default;
};

// Orders the corners so r1 <= r2 and c1 <= c2.
CellRange normalizeRange(const CellRange& r);
CellRange rangeOf(CellAddress a, CellAddress b);
Selection singleCellSelection(int row, int col);
CellRange primaryRange(const Selection& sel);
bool rangeContains(int row, int col, const CellRange& range);
bool selectionContains(int row, int col, const Selection& sel);
bool sameRange(const CellRange& a, const CellRange& b);
// Adds the range when no stored range matches it after normalising; otherwise removes the match
// unless it is the only range.
Selection toggleRange(const Selection& sel, const CellRange& range, CellAddress at);
Selection extendSelection(const Selection& sel, CellAddress to);
Selection selectRange(CellAddress from, CellAddress to);
// Each covered cell once, in range order.
std::vector<CellAddress> selectedCells(const Selection& sel);
std::vector<int> primaryRows(const Selection& sel);
std::vector<int> primaryCols(const Selection& sel);

}  // namespace qz
