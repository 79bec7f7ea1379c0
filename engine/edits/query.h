// Read-only questions the window asks of a sheet: the used range, the
// AutoSum formula, the jump to a data edge and the selection's statistics.
#pragma once

#include <string>

#include "engine/model/selection.h"
#include "engine/model/workbook.h"

namespace qz {

// Bounding box of the cell and of all content, clipped to the sheet's extent.
CellRange usedRange(const Sheet& sheet, int row, int col);

// "=SUM(…)" over the run of numbers above the cell (past blanks), else to
// its left, else "=SUM()".
std::string autoSumFormula(const Sheet& sheet, int row, int col);

// Cmd+arrow: to the end of a run of content, or to the next content, or to
// the sheet's edge.
CellAddress jumpToEdge(const Sheet& sheet, int row, int col, int rowStep, int colStep);

struct SelectionStats {
    double sum = 0;
    double average = 0;
    int count = 0;
    int numericCount = 0;
};
SelectionStats selectionStats(const Sheet& sheet, const Selection& selection);

}  // namespace qz
