// Keeping the workbook's defined names pointing where they pointed: their
// formulas follow structural edits and sheet renames as cell formulas do.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/model/workbook.h"

namespace qz {

// Rewrites the formula of every defined name that is not a built-in one
// (print areas and filter ranges stay as written); `rewrite` gives the new
// text, or nothing to keep it.
void rewriteDefinedNames(Workbook& wb, const std::function<std::optional<std::string>(std::string_view)>& rewrite);

// Names local to the sheet `oldName` become local to `newName`, and every
// name's references to it take the new name.
void renameSheetInDefinedNames(Workbook& wb, const std::string& oldName, std::size_t index, const std::string& newName);

}  // namespace qz
