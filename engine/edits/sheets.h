// Sheet-level operations: rename, insert, duplicate, delete, move, tab colour.
// Each returns whether it changed the workbook.
#pragma once

#include <optional>
#include <string>

#include "engine/model/workbook.h"

namespace qz {

// Trimmed; refused when empty or taken by another sheet (ignoring case).
// Formulas, validation sources and chart series that name the sheet follow.
bool renameSheet(Workbook& wb, std::size_t index, const std::string& name);
// A blank sheet with the column formats and settings of the one at `index`,
// named "Sheet" + n, placed after it.
bool insertSheet(Workbook& wb, std::size_t index);
// A copy named "Name (n)", placed after the original.
bool duplicateSheet(Workbook& wb, std::size_t index);
// Refused for the only sheet.
bool deleteSheet(Workbook& wb, std::size_t index);
// Moves the sheet at `from` to position `to` (the others close up); refused
// when either lies outside the workbook or they are equal.
bool moveSheet(Workbook& wb, std::size_t from, std::size_t to);
bool setTabColor(Workbook& wb, std::size_t index, const std::optional<std::string>& color);

}  // namespace qz
