// Reading one worksheet part into a Sheet: cells, formulas (shared ones
// moved to each member), columns, rows, merges, view settings, and the
// pieces other readers own (conditional formats, validations, sheet extras).
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "engine/model/workbook.h"
#include "files/xlsx/package.h"
#include "files/xlsx/sheet_data.h"

namespace qz {

// Text of a shared-string item or an inline string: every t element's whole
// text in document order (plain and in runs) plus text standing directly
// inside the element, joined without separators, untrimmed. Phonetic runs
// (rPh) are left out: they annotate the text and are not part of it.
std::string sharedStringText(pugi::xml_node element);
// The same for an item holding one t element, from that element's text.
// Bytes that are not well-formed UTF-8 (a damaged part) become U+FFFD as the
// text is read, so the model never holds text a save would write otherwise.
std::string wellFormedText(std::string text);
std::string textItemText(std::string_view tText);

// The shared-string table of a sharedStrings part (one entry per si child of
// its root, in order). Entries are shared by every cell that uses them.
std::vector<TextPtr> readSharedStrings(std::string text);

// Fills sheet (name and index already set) from the worksheet part's text.
// Cells whose r is malformed or past the sheet's edge are left out; returns
// how many. Marks a part whose root is no worksheet as holding no cells.
// Leaves charts empty and does not apply sheetExtent. Style ids and date
// cells follow `styling` (by default, ids are cellXfs indices and date cells
// keep their styles).
std::size_t readWorksheet(Sheet& sheet, std::string text, const std::vector<TextPtr>& sharedStrings,
                          const std::vector<DxfStyle>& dxfs, const ThemeColors& theme, const CellStyling& styling = {});

// Hands a part's text to the sink in chunks; called again when the part has
// to be read once more.
using PartSource = std::function<void(const ChunkSink& sink)>;
// The same, reading the part as it arrives: its sheet data is never held
// whole, and a part that cannot be read in pieces is read again whole.
// With `countedCells`, the cells are counted into it instead of kept. With
// `wellFormed`, a part that is not well-formed XML throws XlsxError, judged
// on the pieces as they are read (as wellFormedInPieces judges a text).
std::size_t readWorksheet(Sheet& sheet, const PartSource& source, const std::vector<TextPtr>& sharedStrings,
                          const std::vector<DxfStyle>& dxfs, const ThemeColors& theme, const CellStyling& styling = {},
                          std::size_t* countedCells = nullptr, bool wellFormed = false);

}  // namespace qz
