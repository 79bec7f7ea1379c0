/*
 * Copies the primary range of a selection into a row-by-row grid of cell copies plus tab-separated
 * text, and writes such a grid, or plain text, back into a sheet. copyCells fills the Clipboard
 * and, for a cut, clears the source contents at once. pasteCells turns each copied cell back into
 * typed input through setCellInput, while pasteSpecial writes values, formulas or styles straight
 * into cells and marks each one dirty. Both pastes use formulaAt, so a copied formula's relative
 * references move by the distance between the cell it was copied from and the cell it lands in.
 */
#include "engine/edits/clipboard.h"

#include <algorithm>

#include "engine/model/numeric_text.h"
#include "engine/edits/refshift.h"
#include "engine/model/address.h"

namespace qz {

namespace {

// The copied formula as it reads at (row, col): a copy's relative references
// follow it there; a cut moves the formula as it is.
CellFormula formulaAt(const Cell& src, int row, int col, bool cut) {
    // A cut, or a cell without a formula, returns the stored formula unchanged.
    if (!src.hasFormula() || cut) return src.formula;
    // Distances are taken in long long so the subtraction cannot overflow int; a formula copied
    // from row 2 and pasted at row 5 moves by +3 rows.
    std::string moved = shiftFormula(src.formulaText(), static_cast<long long>(row) - src.row,
                                     static_cast<long long>(col) - src.col, OffSheet::RefError);
    // When moving changes nothing (no relative references, or zero distance), the original formula
    // is returned rather than building a new one.
    if (moved == src.formulaText()) return src.formula;
    return FormulaPtr::make(std::move(moved));
}

}  // namespace

// Numbers go through numberToText, booleans become lower-case "true"/"false", errors give their
// code and null gives an empty string.
std::string valueText(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Null: return {};
        case CellValue::Kind::Number: return numberToText(v.asNumber());
        case CellValue::Kind::Text: return v.asText();
        case CellValue::Kind::Boolean: return v.asBoolean() ? "true" : "false";
        case CellValue::Kind::Error: return v.asError().code;
    }
    // Reached only for a kind outside the listed enumerators.
    return {};
}

std::string cellInputText(const Cell& cell) {
    if (cell.hasFormula()) return "=" + cell.formulaText();
    return valueText(cell.value);
}

std::string selectionToTsv(const Sheet& sheet, const CellRange& range) {
    // Normalizing first lets reversed corners still be walked from top-left to bottom-right.
    CellRange r = normalizeRange(range);
    std::string out;
    for (int row = r.r1; row <= r.r2; ++row) {
        // Separators go before every row and cell but the first, so there is no trailing tab or
        // newline; a 2x2 range with no stored cells gives "\t\n\t".
        if (row > r.r1) out += '\n';
        for (int col = r.c1; col <= r.c2; ++col) {
            if (col > r.c1) out += '\t';
            if (const Cell* c = sheet.cells.find(row, col)) out += cellInputText(*c);
        }
    }
    return out;
}

void clearCells(Sheet& sheet, const std::vector<int>& rows, const std::vector<int>& cols, std::string_view mode) {
    // Any other mode returns before touching a cell.
    bool contents = mode == "contents" || mode == "all";
    bool formats = mode == "formats" || mode == "all";
    if (!contents && !formats) return;
    for (int r : rows)
        for (int c : cols) {
            // Positions with no stored cell are skipped, so clearing never creates cells; cleared
            // cells stay stored, just empty or unstyled.
            if (!sheet.cells.find(r, c)) continue;
            Cell* cell = sheet.cells.findMut(r, c);
            if (contents) {
                cell->clearFormula();
                cell->value = CellValue::null();
                // The cached result is reset along with the value, so no earlier formula result
                // outlives the cleared contents.
                cell->cached = CellValue::null();
            }
            if (formats) cell->styleId = 0;
            markCellDirty(sheet, r, c);
        }
}

CopyResult copyCells(Sheet& sheet, const Selection& selection, bool cut) {
    CellRange r = normalizeRange(primaryRange(selection));
    CopyResult out;
    out.clipboard.cut = cut;
    for (int row = r.r1; row <= r.r2; ++row) {
        std::vector<Cell> line;
        // Every position gets a Cell, stored or a blank carrying only its address, so the grid is
        // rectangular and each copy remembers where it came from, which formulaAt needs to compute
        // its shift.
        for (int col = r.c1; col <= r.c2; ++col) {
            if (const Cell* c = sheet.cells.find(row, col)) {
                line.push_back(*c);
            } else {
                Cell empty;
                empty.row = row;
                empty.col = col;
                line.push_back(std::move(empty));
            }
        }
        out.clipboard.cells.push_back(std::move(line));
    }
    // The text is taken from the sheet before a cut clears it.
    out.text = selectionToTsv(sheet, r);
    // A cut clears the selection's primary rows and columns, contents only, so styles stay behind.
    if (cut) clearCells(sheet, primaryRows(selection), primaryCols(selection), "contents");
    return out;
}

void pasteCells(Sheet& sheet, CellAddress at, const Clipboard& clipboard) {
    for (std::size_t i = 0; i < clipboard.cells.size(); ++i)
        for (std::size_t j = 0; j < clipboard.cells[i].size(); ++j) {
            const Cell& src = clipboard.cells[i][j];
            // Cell [i][j] lands at `at` plus (i, j); pasting at row 10, column 3 puts cells[1][2]
            // at row 11, column 5.
            const int row = at.row + static_cast<int>(i), col = at.col + static_cast<int>(j);
            const CellFormula formula = formulaAt(src, row, col, clipboard.cut);
            // With no formula, the cell's value text is typed instead, along with its copied
            // style.
            setCellInput(sheet, row, col, formula ? "=" + formula.text() : cellInputText(src), src.styleId);
        }
}

// Rows may differ in length; a short row just writes fewer cells and nothing else is cleared.
void pasteText(Sheet& sheet, CellAddress at, const std::vector<std::vector<std::string>>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t j = 0; j < rows[i].size(); ++j)
            setCellInput(sheet, at.row + static_cast<int>(i), at.col + static_cast<int>(j), rows[i][j]);
}

void pasteSpecial(Sheet& sheet, int row, int col, const Clipboard& clipboard, std::string_view mode) {
    const auto& cells = clipboard.cells;
    bool values = mode == "values", formulas = mode == "formulas", formats = mode == "formats",
         transpose = mode == "transpose";
    // Any other mode does nothing.
    if (!values && !formulas && !formats && !transpose) return;
    std::size_t rows = cells.size(), cols = 0;
    for (const auto& line : cells) cols = std::max(cols, line.size());
    // Size comes from the widest row; transpose swaps it, so 2 rows of 3 give 3 rows of 2, and
    // output (0, 1) reads cells[1][0].
    std::size_t outRows = transpose ? cols : rows, outCols = transpose ? rows : cols;
    for (std::size_t i = 0; i < outRows; ++i)
        for (std::size_t j = 0; j < outCols; ++j) {
            std::size_t si = transpose ? j : i, sj = transpose ? i : j;
            if (sj >= cells[si].size()) continue;  // ragged input: nothing there to paste
            const Cell& src = cells[si][sj];
            int r = row + static_cast<int>(i), c = col + static_cast<int>(j);
            // ensure creates the destination cell when it is missing.
            Cell& dst = sheet.cells.ensure(r, c);
            auto cachedOrValue = [&] {
                // A non-null cached result wins, so a formula cell pasted as a value keeps its
                // last computed result.
                return src.cached && !src.cached->isNull() ? *src.cached : src.value;
            };
            if (formats) {
                dst.styleId = src.styleId;
            } else if (values) {
                dst.value = src.value;
                dst.cached = cachedOrValue();
                dst.clearFormula();
            } else if (formulas) {
                // Formulas mode keeps the destination's style; the formula is moved by this cell's
                // own distance.
                dst.formula = formulaAt(src, r, c, clipboard.cut);
                dst.value = src.value;
                dst.cached = src.cached;
            } else {
                // Transpose copies everything including style, each formula moved by its own
                // cell's distance, which differs cell by cell once rows and columns are swapped.
                dst.value = src.value;
                dst.cached = cachedOrValue();
                dst.formula = formulaAt(src, r, c, clipboard.cut);
                dst.styleId = src.styleId;
            }
            markCellDirty(sheet, r, c);
        }
}

}  // namespace qz
