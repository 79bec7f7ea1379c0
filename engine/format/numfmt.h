// Number formats: displayed text of a value under a format code, the
// built-in format table, typing of values read from files, decimal stepping.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/model/value.h"

namespace qz {

// The displayed text of a value ("General" when the code is empty). Never
// throws: a code it cannot use falls back to the General form or its literals.
// date1904: the workbook counts serial days from 1904-01-01.
std::string formatValue(const CellValue& value, std::string_view code, bool date1904 = false);

// The TEXT function's rendering of a value under a format code: the display's
// rules, plus what workbook writers compute beyond them (see FormatDialect):
// text and booleans go through a text section, numbers through conditions,
// weekday and month names and the eleven-character General form.
std::string formatAsText(const CellValue& value, std::string_view code, bool date1904 = false);

// The colour tag ([Red], [Blue] ...) of the section a number value is shown
// with, as "#RRGGBB"; none for other values or a section without a tag.
std::optional<std::string> formatColor(const CellValue& value, std::string_view code);

// The code of a built-in format id; none for ids outside the table (which
// readers show as "General").
std::optional<std::string> builtinFormat(int id);

// A cell value read from a worksheet: its text and its SpreadsheetML type.
CellValue valueFromFile(std::string_view text, std::optional<std::string_view> type);

// One more (+1) or one fewer (-1) decimal place: the new code and its id.
std::pair<std::string, int> stepDecimals(std::string_view code, int direction);

}  // namespace qz
