// Selection changes made by the keyboard: movement keys, Tab, whole rows and
// whole columns, and the single cell selected after a committed edit.
#pragma once

#include "engine/model/selection.h"
#include "engine/model/workbook.h"
#include "window/controller/key_table.h"

namespace qz {

// The largest sheet a package can hold; moves stop there.
inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetCols = 16384;

// A cell moved into the sheet: rows and columns from 1. Moving down or right
// is not capped by viewMaxRow / viewMaxCol: the controller grows the extent
// to the new active cell, so a row can always be added below the last one.
CellAddress clampToView(const Sheet& sheet, long long row, long long col);

// Move, Home, End and Tab: the target becomes the single selected cell, or
// with Shift (not for Tab) the last range stretches from the anchor to it.
Selection moveByKey(const Sheet& sheet, const Selection& sel, const KeyResult& key);

// Rows r1…r2 of the last range across columns 1…viewMaxCol, active at (r1, 1).
Selection selectWholeRows(const Sheet& sheet, const Selection& sel);
// Columns c1…c2 of the last range across rows 1…viewMaxRow, active at (1, c1).
Selection selectWholeColumns(const Sheet& sheet, const Selection& sel);

}  // namespace qz
