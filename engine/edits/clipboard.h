// Clearing, copying, cutting and pasting cells; the internal clipboard and
// the tab-separated text put on the system clipboard.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/model/selection.h"
#include "engine/model/workbook.h"

namespace qz {

// A rectangle of cell copies, row by row; an empty position holds a cell
// with value null and style 0. Lives until the next copy or cut.
struct Clipboard {
    std::vector<std::vector<Cell>> cells;
    bool cut = false;
    bool empty() const { return cells.empty(); }
};

// What a cell would be typed as: "=" + formula, else its value's text
// (nothing for null, the code for an error, true/false, shortest numbers).
std::string cellInputText(const Cell& cell);
std::string valueText(const CellValue& value);

// Rows joined by LF, cells by TAB, each cell as its input text; no quoting.
std::string selectionToTsv(const Sheet& sheet, const CellRange& range);

// mode "contents", "formats" or "all"; only stored cells change, and stay.
void clearCells(Sheet& sheet, const std::vector<int>& rows, const std::vector<int>& cols, std::string_view mode);

struct CopyResult {
    Clipboard clipboard;
    std::string text;  // for the system clipboard
};
// The primary range of the selection; a cut clears its contents at once.
CopyResult copyCells(Sheet& sheet, const Selection& selection, bool cut);

// Plain paste of the internal clipboard at `at`: input texts through
// setCellInput with the copied styles. A copied formula's relative references
// move with it (one pushed off the sheet becomes #REF!); a cut one keeps its text.
void pasteCells(Sheet& sheet, CellAddress at, const Clipboard& clipboard);
// Texts from the system clipboard, each through setCellInput; styles untouched.
void pasteText(Sheet& sheet, CellAddress at, const std::vector<std::vector<std::string>>& rows);

// mode "values", "formulas", "formats" or "transpose"; formulas move as in
// pasteCells, each by the distance its own cell moved.
void pasteSpecial(Sheet& sheet, int row, int col, const Clipboard& clipboard, std::string_view mode);

}  // namespace qz
