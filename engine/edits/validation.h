// List validations (drop-down lists): finding the one covering a cell,
// replacing, and the items offered.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// A corner of a validation's range: an A1 address (no "$") with row and
// column in int range.
std::optional<CellAddress> validationCorner(std::string_view text);

// The first validation whose (normalised) rectangle holds the cell.
std::optional<ListValidation> validationAt(const Sheet& sheet, int row, int col);

// Removes every validation overlapping the new one, appends it and marks the
// sheet's validations dirty.
void setValidation(Sheet& sheet, const ListValidation& validation);

// The items a validation offers: cell values of a range source (non-empty
// ones, as text), else the comma-separated literal list.
std::vector<std::string> listItems(const Workbook& wb, const Sheet& sheet, const ListValidation& validation);

}  // namespace qz
