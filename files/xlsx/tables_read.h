// The table parts a worksheet's relationships name, read into table
// definitions for structured references. The parts themselves stay in the
// package as written.
#pragma once

#include <string>
#include <vector>

#include "engine/model/tables.h"
#include "files/xlsx/package.h"

namespace qz {

// The tables of the worksheet part at `sheetPath`, on the sheet `sheetName`;
// a table part that is missing or unreadable is passed over.
std::vector<TableDef> readSheetTables(const Package& pkg, const std::string& sheetPath, const std::string& sheetName);

// One table part's text.
std::optional<TableDef> readTablePart(std::string_view text, const std::string& sheetName);

}  // namespace qz
