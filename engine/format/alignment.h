// Default horizontal alignment of a drawn value.
#pragma once

#include <string_view>

#include "engine/model/value.h"

namespace qz {

// The alignment a cell is drawn with: its style's hAlign, except that
// "general" puts numbers and errors on the right and everything else on the left.
std::string_view displayAlignment(const CellValue& value, std::string_view hAlign);

}  // namespace qz
