// Number formats: displayed text of a value under a format code, the
// built-in format table, typing of values read from files, decimal stepping.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/model/value.h"

namespace qz {

std::string formatValue(const CellValue& value, std::string_view code);
std::optional<std::string> builtinFormat(int id);
CellValue valueFromFile(std::string_view text, std::optional<std::string_view> type);
std::pair<std::string, int> stepDecimals(std::string_view code, int direction);

}  // namespace qz
