// The rules of the file flows that need no window: which sheet a freshly
// opened workbook shows, the status line after opening, save names and the
// macro rules, and the texts reported after a link update.
#pragma once

#include <QString>
#include <string>

#include "engine/model/workbook.h"

namespace qz {

// Text after the last "/" or "\" (the whole text when there is none).
QString fileBaseName(const QString& path);

// The first sheet named "Jan" (any case), else the first whose name contains
// "dashboard" (any case), else the workbook's active tab.
int initialSheetIndex(const Workbook& wb);

// "{s} sheets · {f} formulas · {p}% match cached values", plus " · links to {n} file(s)".
QString openedStatus(const Workbook& wb);

// The workbook's name with a final ".xls" (any case) made ".xlsx".
QString defaultSaveName(const std::string& workbookName);
bool isMacroEnabledName(const QString& name);
// Macros are kept for an .xlsm target, or for an .xlsm workbook whose target is not .xlsx.
bool keepMacrosFor(const QString& targetPath, const std::string& workbookName);

// "Links updated." or "Updated links; {n} file(s) could not be found.".
QString linksUpdatedStatus(int missing);
// The Edit Links dialog's word for a link status.
QString linkStatusLabel(const std::string& status);

}  // namespace qz
