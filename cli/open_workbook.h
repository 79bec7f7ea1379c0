// Reading a package from disk for the commands that inspect workbooks.
#pragma once

#include <optional>
#include <string>

#include "engine/model/workbook.h"

namespace qz::cli {

// A file's bytes read straight into one string of its size (no second copy
// held while a large package opens); nothing when it cannot be read.
std::optional<std::string> readFileBytes(const std::string& path);

// The workbook of a file, not yet recalculated. Throws std::runtime_error
// (XlsxError among them) with a message saying why it cannot be read.
Workbook readWorkbookFile(const std::string& path);

// The workbook of a file, recalculated; nothing (after a message on standard
// error) when it cannot be read.
std::optional<Workbook> openRecalculated(const std::string& path);

}  // namespace qz::cli
