// The tables of a workbook (its table parts): a named rectangle on a sheet
// with a header row, data rows, an optional totals row and named columns.
// Formulas read them through structured references (Table1[Fee]).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/geometry.h"

namespace qz {

struct TableDef {
    std::string name;   // the display name formulas use
    std::string sheet;  // the sheet holding it
    CellRange ref;      // the whole table, header and totals rows included
    int headerRows = 1, totalsRows = 0;
    std::vector<std::string> columns;  // names, left to right
    bool operator==(const TableDef&) const = default;

    // First and last rows of the data (last < first when there are none).
    int firstDataRow() const { return ref.r1 + headerRows; }
    int lastDataRow() const { return ref.r2 - totalsRows; }
    // The position of a column by name, letter case ignored.
    std::optional<int> column(std::string_view columnName) const;
};

using TablesPtr = std::shared_ptr<const std::vector<TableDef>>;

// The table of that name (letter case ignored), or the one on `sheet`
// covering the cell when the name is empty.
const TableDef* findTable(const TablesPtr& tables, std::string_view name);
const TableDef* tableAt(const TablesPtr& tables, std::string_view sheet, long long row, long long col);

}  // namespace qz
