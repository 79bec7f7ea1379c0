// Pivot-style summaries of a table: one row per distinct key of a group
// column with the sum, count, average, least or greatest of a value column,
// and the summary written below the table.
#pragma once

#include <string>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

enum class PivotKind { Sum, Count, Average, Min, Max };

// "Sum", "Count", "Average", "Min", "Max", and all five in that order.
const char* pivotKindLabel(PivotKind kind);
const std::vector<PivotKind>& pivotKinds();

// The columns of a table named by their first-row text (the cell's address
// when that is empty), left to right.
std::vector<std::string> pivotColumnNames(const Sheet& sheet, const CellRange& table);

struct PivotRequest {
    int groupCol = 1;  // sheet columns inside the table
    int valueCol = 1;
    PivotKind kind = PivotKind::Sum;
};

// The summary as texts: its header row, then one row per key in collation
// order. A table without data rows gives the header alone.
std::vector<std::vector<std::string>> pivotSummary(const Sheet& sheet, const CellRange& table, const PivotRequest& request);

// Writes the summary from the table's first column, leaving one empty row
// below the table; every text entered as typed.
void insertPivotSummary(Sheet& sheet, const CellRange& table, const std::vector<std::vector<std::string>>& summary);

}  // namespace qz
