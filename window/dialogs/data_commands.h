// The changes the data dialogs make, each one edit through the controller
// (one undo step, recalculated, dirty) and its status text. No widgets.
#pragma once

#include <string>

#include "engine/edits/pivot.h"
#include "files/csv/csv.h"
#include "window/controller/document_controller.h"

namespace qz {

// The table written from `start` on the active sheet; status "Imported CSV.".
void importCsvCommand(DocumentController& c, CellAddress start, const CsvTable& table);

// The summary inserted below `table`; status "Inserted a pivot summary.".
void insertPivotCommand(DocumentController& c, const CellRange& table, const PivotRequest& request);

// The list validation a Data validation dialog offers first for a range: the
// one covering its top-left cell, else the recruiting stages.
std::string validationSourceFor(const Sheet& sheet, const CellRange& range);
// A list validation over `range` replacing every one it overlaps; status
// "Added a dropdown list.".
void applyValidationCommand(DocumentController& c, const CellRange& range, const std::string& source);

// Stores the setup on the active sheet (one edit, only when it differs).
void storePageSetupCommand(DocumentController& c, const PageSetup& setup);

}  // namespace qz
