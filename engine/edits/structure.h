// Inserting and deleting whole rows and columns, and shifting blocks of
// cells. References follow the cells they name across the whole workbook:
// formulas of every sheet, list-validation sources and chart series; a
// reference to a deleted cell becomes #REF!.
#pragma once

#include <climits>
#include <cstddef>
#include <optional>

#include "engine/edits/refshift.h"
#include "engine/model/workbook.h"

namespace qz {

// Whole rows and columns also carry row and column formats, merges,
// conditional-format ranges, validation ranges, chart anchors and the
// auto-filter range along; those wholly inside a deleted band are removed.
// Each is recorded in the sheet's shift log (workbook.h) for the writer.
// An insert that would push a cell holding a value or formula past the last
// row or column of the sheet changes nothing and returns false (the caller
// shows kInsertOffSheetMessage); cells holding only a format fall off.
// References moved past the edge become #REF!; a range whose far end would
// pass it ends at the edge.
inline constexpr const char* kInsertOffSheetMessage = "Can't insert: cells would move off the sheet.";
bool insertRows(Workbook& wb, std::size_t sheetIndex, int at, int count);
// Whether inserting `count` rows (or columns) at `at`, limited to the cells
// across acrossLo … acrossHi for a block insert, would be refused so.
bool insertWouldMoveContentOff(const Workbook& wb, std::size_t sheetIndex, bool rows, int at, int count,
                               int acrossLo = 1, int acrossHi = INT_MAX);
bool insertColumns(Workbook& wb, std::size_t sheetIndex, int at, int count);
void deleteRows(Workbook& wb, std::size_t sheetIndex, int at, int count);
void deleteColumns(Workbook& wb, std::size_t sheetIndex, int at, int count);

// Where a rectangle goes under a whole-row or whole-column shift: corners
// normalised, edges past the edge moved, a rectangle that loses part of
// itself shrunk; nothing when it lies wholly inside a deleted band. Merges,
// rule and validation ranges and the auto-filter all move by it.
std::optional<CellRange> shiftRect(const StructuralShift& shift, CellRange range);

// Block shifts move cells only; merges, formats, rules and charts stay.
// Inserts are refused like whole rows and columns (false, nothing changed).
bool insertCellsShiftDown(Workbook& wb, std::size_t sheetIndex, int r1, int c1, int r2, int c2);
bool insertCellsShiftRight(Workbook& wb, std::size_t sheetIndex, int r1, int c1, int r2, int c2);
void deleteCellsShiftUp(Workbook& wb, std::size_t sheetIndex, int r1, int c1, int r2, int c2);
void deleteCellsShiftLeft(Workbook& wb, std::size_t sheetIndex, int r1, int c1, int r2, int c2);

// Rewrites the references that a shift of the sheet at `sheetIndex` moves in
// everything but that sheet's own cells: formulas of the other sheets, and
// validation sources and chart series of every sheet.
void shiftReferencesOutsideCells(Workbook& wb, std::size_t sheetIndex, const StructuralShift& shift);

// Whether a list-validation source names cells (it starts with "=" or is a
// lone reference) rather than listing literal items; only those are rewritten.
bool validationSourceIsReference(std::string_view source);

}  // namespace qz
