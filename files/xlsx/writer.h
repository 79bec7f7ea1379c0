// Writing workbook packages (.xlsx / .xlsm). Two modes: patching the package
// the workbook was read from (only what the edits touched is rewritten, as
// text; every other entry keeps its bytes), and building a new package from
// the model alone.
#pragma once

#include <string>

#include "engine/model/workbook.h"

namespace qz {

// Writes the workbook as package bytes: patches when the workbook has source
// bytes that are a zip archive (or keepMacros is set), builds otherwise.
// Besides `externalLinks`, charts written as new drawing parts get their
// `drawingPath` and `anchorIndex`, so the next save patches them in place.
// Throws XlsxError (package.h); on failure the workbook is unchanged.
std::string writeXlsx(Workbook& wb, bool keepMacros = false);

}  // namespace qz
