// Printing a sheet onto a printer (or its PDF output): the paper and
// orientation of a page setup, then each page of the plan with the row and
// column headers, the cells from A1 and the charts where they stand, drawn
// as vector output so text stays text.
#pragma once

#include <QString>
#include <optional>

#include "engine/model/workbook.h"
#include "window/appearance/palettes.h"

class QPrinter;

namespace qz {

// Paper, orientation and margins of the setup.
void preparePrinter(QPrinter& printer, const PageSetup& setup);

// Prints the sheet with the setup (the printer prepared for it); `vars`
// colours the headers and the cells' default text. Answers an error text
// when the printer cannot be drawn on.
std::optional<QString> printSheet(QPrinter& printer, const Workbook& wb, std::size_t sheetIndex, const PageSetup& setup,
                                  const ThemeVars& vars);

}  // namespace qz
