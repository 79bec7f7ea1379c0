// Default horizontal alignment of a drawn value.
#pragma once

#include "engine/model/cell_style.h"
#include "engine/model/value.h"

namespace qz {

// The alignment a cell is drawn with: its style's hAlign, except that
// General puts numbers and errors on the right and everything else on the left.
HorizontalAlign displayAlignment(const CellValue& value, HorizontalAlign hAlign);

}  // namespace qz
