// Conditional formats: reading them from a worksheet, and laying matching
// rules over a cell's style when it is drawn (effectiveStyle / effectiveFill).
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

// Every field present in the dxf replaces the style's; borders merge by side.
CellStyle mergeDxf(CellStyle style, const DxfStyle& dxf);

// Whether a cellIs rule's comparison holds for a value (the formula text is
// compared as written, never evaluated).
bool cellIsMatches(const CellValue& value, const std::optional<std::string>& op, const std::optional<std::string>& formula);

// The style table entry (entry 0 when styleId names none) with every
// matching rule laid over it. Without a cell (row or col < 1) the entry alone.
CellStyle effectiveStyle(const Workbook& wb, const Sheet& sheet, int row, int col, int styleId);
// The fill a cell shows: its own style id, else its column's, else 0.
std::optional<std::string> effectiveFill(const Workbook& wb, const Sheet& sheet, int row, int col);

}  // namespace qz
