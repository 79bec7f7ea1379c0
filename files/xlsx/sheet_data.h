// The rows and cells of a worksheet's sheetData. Reading runs in two steps:
// rows are converted to plain records (values typed, formulas built), then
// the records are stored in file order (row numbers inferred, shared formulas
// moved). A large part is split at row boundaries and its pieces converted on
// several threads; the result is the same as reading it in one piece.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "engine/model/workbook.h"

namespace qz {

// Rows and cells from a parsed sheetData element. Cells whose reference is
// malformed or past the sheet's edge are left out; returns how many.
std::size_t readSheetDataNode(pugi::xml_node sheetData, Sheet& sheet, const std::vector<TextPtr>& sharedStrings);

// The inner content of the worksheet's sheetData element in the part's text,
// when the text can be split safely at row boundaries: UTF-8, and no
// comments, CDATA, DOCTYPE or processing instructions anywhere.
struct TextRange {
    std::size_t begin = 0, end = 0;
};
std::optional<TextRange> splittableSheetData(std::string_view text);

// Rows and cells from the sheetData content text[range] read in pieces on
// several threads. Returns nothing (leaving the sheet untouched) when a piece
// does not parse on its own; the caller then reads the whole part. Else the
// number of cells left out, as readSheetDataNode.
std::optional<std::size_t> readSheetDataText(std::string_view text, TextRange range, Sheet& sheet,
                                             const std::vector<TextPtr>& sharedStrings);

// Parts above this size are read in pieces.
inline constexpr std::size_t kParallelSheetBytes = 4u << 20;

}  // namespace qz
