// Inserting and deleting whole rows and columns, and shifting blocks of
// cells. References follow the cells they name across the whole workbook:
// formulas of every sheet, list-validation sources and chart series; a
// reference to a deleted cell becomes #REF!.
#pragma once

#include <cstddef>
#include <optional>

#include "engine/edits/refshift.h"
#include "engine/model/workbook.h"

namespace qz {

// Whole rows and columns also carry row and column formats, merges,
// conditional-format ranges, validation ranges, chart anchors and the
// auto-filter range along; those wholly inside a deleted band are removed.
// Each is recorded in the sheet's shift log (workbook.h) for the writer.
void insertRows(Workbook& wb, std::size_t sheetIndex, int at, int count);
void insertColumns(Workbook& wb, std::size_t sheetIndex, int at, int count);
void deleteRows(Workbook& wb, std::size_t sheetIndex, int at, int count);
void deleteColumns(Workbook& wb, std::size_t sheetIndex, int at, int count);

// Where a rectangle goes under a whole-row or whole-column shift: corners
// normalised, edges past the edge moved, a rectangle that loses part of
// itself shrunk; nothing when it lies wholly inside a deleted band. Merges,
// rule and validation ranges and the auto-filter all move by it.
std::optional<CellRange> shiftRect(const StructuralShift& shift, CellRange range);

// Block shifts move cells only; merges, formats, rules and charts stay.
void insertCellsShiftDown(Workbook& wb, std::size_t sheetIndex, int r1, int c1, int r2, int c2);
void insertCellsShiftRight(Workbook& wb, std::size_t sheetIndex, int r1, int c1, int r2, int c2);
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
