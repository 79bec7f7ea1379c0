// Sorting the rows of a block by one of its columns.
#pragma once

#include "engine/model/workbook.h"

namespace qz {

// Stable; numbers by value, everything else by its text under the user's
// locale ignoring case and accents; empty keys last (first when descending).
// A formula moves as a copy would: its relative references follow its row. Positions left without a value keep the
// style that moved there; positions with neither are removed.
void sortRange(Sheet& sheet, int r1, int c1, int r2, int c2, int keyColumn, bool ascending);

// The table around a cell: the block of filled cells reaching it, bounded by
// empty rows and columns (cells touching at a corner belong to it too).
CellRange currentRegion(const Sheet& sheet, int row, int col);

// Whether the block's first row reads as a header: text labels only, set in
// bold or standing over a value that is not text (a number, a formula).
bool hasHeaderRow(const Workbook& wb, const Sheet& sheet, const CellRange& block);

}  // namespace qz
