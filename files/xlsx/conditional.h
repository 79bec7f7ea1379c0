// Conditional formats read from a worksheet; what they do to a cell's style
// is in engine/format/conditional_style.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/model/workbook.h"

namespace qz {

// One "A1" or "A1:B2" piece: the first corner must parse; a second corner
// that is missing or malformed repeats the first. Corners as written.
std::optional<CellRange> parseRangeRef(std::string_view piece);

// Rectangles of a space-separated reference list, as written (not
// reordered); pieces that do not parse are skipped.
std::vector<CellRange> parseSqref(std::string_view text);

// Every cfRule of every conditionalFormatting child of the worksheet root,
// sorted by priority (stable).
std::vector<ConditionalFormat> readConditionalFormats(pugi::xml_node worksheetRoot, const std::vector<DxfStyle>& dxfs);

}  // namespace qz
