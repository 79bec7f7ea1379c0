// Typed text as cell content, for a cell already placed (a bulk import
// appending cells in order); setCellInput places the cell and marks it too.
#pragma once

#include <string>

#include "engine/model/cellstore.h"

namespace qz {

// The content setCellInput(Sheet&, ...) gives a cell: "=" starts a formula,
// empty text clears it, a decimal number is a number, anything else text.
// Its address and style stay.
void enterCellInput(Cell& cell, const std::string& text);

}  // namespace qz
