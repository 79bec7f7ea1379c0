// The fill handle: series and copies produced from a source block into a
// larger target block.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct FillCell {
    int row = 0, col = 0;
    CellValue value;
    std::optional<std::string> formula;  // without "="
    int styleId = 0;
};

// The k-th cell of the series a sequence continues (k may be negative when
// filling up or left): an arithmetic progression of numbers continues; else
// the sequence repeats, formulas moved by their distance from the original.
FillCell fillValue(const std::vector<Cell>& sequence, long long k, bool vertical);

// Source's columns filled vertically, its rows horizontally; a corner block
// of a target grown both ways is left alone.
std::vector<FillCell> fillCells(const Sheet& sheet, const CellRange& source, const CellRange& target);

// Stores produced cells as typed input with their styles.
void storeFillCells(Sheet& sheet, const std::vector<FillCell>& cells);

}  // namespace qz
