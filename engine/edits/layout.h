// Column widths and row heights (set, auto-fit, hide), frozen panes, the
// auto-filter range and adding or removing conditional formats.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// Width of a displayed text in character units. The default counts UTF-16
// units; the window passes one that measures with the cell's font.
using TextWidthFn = std::function<double(const std::string& text, const CellStyle& style)>;
double countTextWidth(const std::string& text, const CellStyle& style);

void setColumnWidth(Sheet& sheet, int column, double width);
void setRowHeight(Sheet& sheet, int row, double height);
// Widest displayed text + 1, at least 8 and at most 60.
void autoFitColumn(Workbook& wb, std::size_t sheetIndex, int column, const TextWidthFn& measure = countTextWidth);
void autoFitRow(Sheet& sheet, int row);
void setRowsHidden(Sheet& sheet, const std::vector<int>& rows, bool hidden);
void setColumnsHidden(Sheet& sheet, const std::vector<int>& columns, bool hidden);

void toggleFreeze(Sheet& sheet, CellAddress active);
void freezeTopRow(Sheet& sheet);
void freezeFirstColumn(Sheet& sheet);
void unfreeze(Sheet& sheet);

void toggleAutoFilter(Sheet& sheet, const CellRange& range);

void addConditionalFormat(Sheet& sheet, const ConditionalFormat& rule);
// Every rule with a range meeting the rectangle.
void removeConditionalFormats(Sheet& sheet, int r1, int c1, int r2, int c2);

}  // namespace qz
