// Sheet data and shared strings read without building a tree: a scanner
// for the plain markup spreadsheet programs write (row and c elements with
// v, f and inline strings; shared-string items of one t element; attributes
// in quotes, the predefined entities and character references). It reads
// nothing it is not sure of: on anything else (comments, CDATA, processing
// instructions, other elements, rich text, unknown references, a stray "<"
// or NUL) it gives up and the text is parsed as a tree, so both ways give
// the same result.
#pragma once

#include <string_view>
#include <vector>

#include "files/xlsx/sheet_records.h"

namespace qz::sheetrec {

// Records of the rows in `text` (sheetData content), appended to `out`;
// false when the scanner gives up (`out` then holds partial records the
// caller drops). The text is not changed and must outlive the records.
bool scanRows(std::string_view text, const Context& cx, Piece& out);

}  // namespace qz::sheetrec

namespace qz {

// The texts of a sharedStrings part, as readSharedStrings gives them; false
// (and `out` empty) when the part holds anything but plain items.
bool scanSharedStrings(std::string_view text, std::vector<TextPtr>& out);

}  // namespace qz
