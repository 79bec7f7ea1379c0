// Reading cells of linked workbooks.
#pragma once

#include <string>

#include "engine/model/workbook.h"

namespace qz {

// The stored value of a cell in the linked workbook a reference points to
// (no formula there is evaluated now). No loaded workbook for the reference,
// or no such sheet in it (exact name, else ignoring case), fails with #REF!.
CellValue externalValue(const Workbook& wb, const ExternalRef& ref, const std::string& sheetName, long long row,
                        long long col);

}  // namespace qz
