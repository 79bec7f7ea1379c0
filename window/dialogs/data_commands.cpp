/*
 * Applies data dialog results as edits to the active sheet. Most commands check for a sheet and
 * capture the active sheet's index, then make their change inside the controller's edit callback
 * and post a status. Pivot summaries are first checked for room below the table, and page setup is
 * stored only when it differs.
 */
#include "window/dialogs/data_commands.h"

#include "engine/edits/validation.h"
#include "engine/model/geometry.h"
#include "engine/model/selection.h"

namespace qz {

namespace {
const char* const kDefaultListSource = "Sourced,Submitted,Interview,Offer,Placed,Fell through";

// Taken before edit(), so each lambda finds the sheet by its position in the workbook it is
// handed.
std::size_t activeIndex(const DocumentController& c) { return static_cast<std::size_t>(c.activeSheetIndex()); }
}  // namespace

void importCsvCommand(DocumentController& c, CellAddress start, const CsvTable& table) {
    if (!c.hasSheet()) return;
    const std::size_t index = activeIndex(c);
    c.edit([&](Workbook& wb) { placeCsvTable(wb.mutSheet(index), start.row, start.col, table); });
    // Rows add one for the header line, so 10 data rows starting at row 5 span rows 5 through 15.
    const long long rows = static_cast<long long>(table.rows.size()) + 1, cols = static_cast<long long>(table.headers.size());
    const bool cut = start.row + rows - 1 > kMaxSheetRow || start.col + cols - 1 > kMaxSheetCol;
    c.setStatus(cut ? QStringLiteral("Imported CSV. What lay past the sheet's last row or column was left out.")
                    : QStringLiteral("Imported CSV."));
}

void insertPivotCommand(DocumentController& c, const CellRange& table, const PivotRequest& request) {
    const Sheet* sheet = c.activeSheet();
    if (!sheet) return;
    const auto summary = pivotSummary(*sheet, table, request);
    // Written whole or not at all: a summary cut at the sheet's edge would read as complete.
    if (normalizeRange(table).r2 + 1LL + static_cast<long long>(summary.size()) > kMaxSheetRow)
        return c.setStatus(QStringLiteral("There is no room below the data for a pivot summary."));
    const std::size_t index = activeIndex(c);
    c.edit([&](Workbook& wb) { insertPivotSummary(wb.mutSheet(index), table, summary); });
    c.setStatus(QStringLiteral("Inserted a pivot summary."));
}

std::string validationSourceFor(const Sheet& sheet, const CellRange& range) {
    const CellRange r = normalizeRange(range);
    // The rule found at the range's top-left cell prefills the source; otherwise the built-in
    // sample list is offered.
    if (auto v = validationAt(sheet, r.r1, r.c1)) return v->source;
    return kDefaultListSource;
}

void applyValidationCommand(DocumentController& c, const CellRange& range, const std::string& source) {
    if (!c.hasSheet()) return;
    const CellRange r = normalizeRange(range);
    // The new rule covers the normalized range, is a list type and allows blanks.
    ListValidation v;
    v.r1 = r.r1;
    v.c1 = r.c1;
    v.r2 = r.r2;
    v.c2 = r.c2;
    v.type = "list";
    v.source = source;
    v.allowBlank = true;
    const std::size_t index = activeIndex(c);
    c.edit([&](Workbook& wb) { setValidation(wb.mutSheet(index), v); });
    c.setStatus(QStringLiteral("Added a dropdown list."));
}

void storePageSetupCommand(DocumentController& c, const PageSetup& setup) {
    const Sheet* sheet = c.activeSheet();
    // An unchanged setup is never passed to edit, and unlike the other commands this one sets no
    // status.
    if (!sheet || sheet->pageSetup == setup) return;
    const std::size_t index = activeIndex(c);
    c.edit([&](Workbook& wb) { wb.mutSheet(index).pageSetup = setup; });
}

}  // namespace qz
