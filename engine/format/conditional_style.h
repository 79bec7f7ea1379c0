// The style a cell shows: its stored style with every matching conditional
// format laid over it. Formatting commands start from it, the grid paints it
// and COLORFUNCTION reads its fill.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// Every field present in the dxf replaces the style's; borders merge by side.
CellStyle mergeDxf(CellStyle style, const DxfStyle& dxf);

// Whether a cellIs rule's comparison holds for a value (the formula text is
// compared as written, never evaluated).
bool cellIsMatches(const CellValue& value, const std::optional<std::string>& op, const std::optional<std::string>& formula);

// The style table entry (entry 0 when styleId names none) with every
// matching rule laid over it. Without a cell (row or col < 1) the entry alone.
CellStyle effectiveStyle(const Workbook& wb, const Sheet& sheet, int row, int col, int styleId);
// effectiveStyle of the address's stored style (storedStyleId).
CellStyle effectiveStyleOf(const Workbook& wb, const Sheet& sheet, int row, int col);
// The fill a cell shows.
std::optional<std::string> effectiveFill(const Workbook& wb, const Sheet& sheet, int row, int col);

// Lays the patch over the shown style of every (row, col) and stores the
// result as the cell's style.
void applyStyle(Workbook& wb, std::size_t sheetIndex, const std::vector<int>& rows, const std::vector<int>& cols,
                const StylePatch& patch);

}  // namespace qz
