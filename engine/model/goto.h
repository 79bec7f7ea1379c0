// The Go To box's text as a cell or a rectangle. Pure.
#pragma once

#include <optional>
#include <string_view>

#include "engine/model/workbook.h"

namespace qz {

// One cell (r1 == r2, c1 == c2) or the rectangle as written.
std::optional<CellRange> parseGoTo(std::string_view text);

}  // namespace qz
