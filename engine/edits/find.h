// Find and replace over a sheet's cells: plain text, letter case ignored
// unless asked for.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/model/workbook.h"

namespace qz {

struct FoundCell {
    int row = 0, col = 0;
    std::string text;  // the searched text of the cell
};

// "=" + formula for formula cells, nothing for empty and error values, else
// the value's text.
std::string searchedText(const Cell& cell);

// The first cell after `from` (by row, then column, wrapping round) whose
// searched text contains `text`.
std::optional<FoundCell> findNext(const Sheet& sheet, CellAddress from, std::string_view text, bool matchCase);

// Every occurrence, literally; formula cells change their formula text, text
// cells their value; other cells are left alone. Returns whether it changed.
bool replaceInCell(Sheet& sheet, int row, int col, std::string_view text, std::string_view replacement,
                   bool matchCase);
// The number of cells changed.
int replaceAll(Sheet& sheet, std::string_view text, std::string_view replacement, bool matchCase);

// All occurrences of `text` in `subject` replaced; nothing when there are none.
std::optional<std::string> replaceOccurrences(std::string_view subject, std::string_view text,
                                              std::string_view replacement, bool matchCase);

}  // namespace qz
