// Sheet settings the grid does not use but a user would lose on a save if
// they were not read: the tab colour, the auto-filter range and page setup.
#pragma once

#include <optional>
#include <string_view>

#include <pugixml.hpp>

#include "engine/model/workbook.h"

namespace qz {

// Paper sizes the model names, by SpreadsheetML paperSize code.
std::optional<PaperSize> paperSizeOf(std::string_view code);

// Fills sheet.tabColor (sheetPr/tabColor), sheet.autoFilter (autoFilter ref,
// corners as written) and sheet.pageSetup (present when the part has any of
// pageSetup, pageMargins, printOptions, headerFooter or pageSetUpPr).
void readSheetExtras(pugi::xml_node worksheetRoot, Sheet& sheet, const ThemeColors& theme);

}  // namespace qz
