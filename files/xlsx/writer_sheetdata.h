// Patching the cells of a worksheet part in one pass over its sheet data:
// replacing, removing and inserting `c` elements (and rows for them), and
// keeping shared-formula and array-formula groups valid when a member of
// one is rewritten. Also row heights and hidden flags. Internal to the writer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct CellEdit {
    int row = 0, col = 0;
    std::optional<std::string> xml;  // new `c` element (no prefix); nothing: remove
};

struct CellEditOutcome {
    bool formulaDropped = false;  // a cell that held a formula in the part no longer does
};

// One replacement in a text: [begin, end) becomes `text`.
struct TextSplice {
    std::size_t begin, end;
    std::string text;
};

// The `c` content the model gives a cell (nothing when it should be absent).
using ModelCellXml = std::function<std::optional<std::string>(int row, int col)>;

// Applies the edits to a sheetData element (its text alone; empty when the
// part has none, and then it is made with `prefix`). A rewritten anchor of a
// shared formula turns the other members of its group into plain formulas
// from the model; a rewritten cell inside an array formula's range turns the
// array's anchor into a plain formula, so no group is left pointing at cells
// that changed. Returns the new element text (empty when there was none and
// nothing was added).
std::string applyCellEdits(std::string_view sheetData, const std::vector<CellEdit>& edits, const ModelCellXml& modelCell,
                           std::string_view prefix, CellEditOutcome& outcome);
// The same edits on an existing sheetData element as replacements in
// order, none overlapping another, instead of a new copy of the element
// (applySplices gives the text).
std::vector<TextSplice> cellEditSplices(std::string_view sheetData, const std::vector<CellEdit>& edits,
                                        const ModelCellXml& modelCell, std::string_view prefix, CellEditOutcome& outcome);
// Hands `text` with the replacements of cellEditSplices to `sink` in pieces.
void writeSpliced(std::string_view text, const std::vector<TextSplice>& splices,
                  const std::function<void(std::string_view)>& sink);
std::string applySplices(std::string_view text, const std::vector<TextSplice>& splices);

// Row records onto existing row elements of a sheetData element (height,
// customHeight, hidden); records whose row has no element get a new one.
// Style ids are written as `styleIds` places them (as they are when null).
std::string applyRowRecords(std::string_view sheetData, const std::map<int, RowFormat>& rows, double defaultRowHeight,
                            std::string_view prefix, const StylePartIndex* styleIds);

// Attributes of one `row` start tag for a record ("ht", "customHeight", "hidden", "s").
std::string rowAttributes(const RowFormat& rec, const StylePartIndex* styleIds);

}  // namespace qz
