// Coercions every formula operator and function shares: values to numbers,
// texts and truth values, the ordering of two values, and error helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/model/value.h"

namespace qz {

// Fails the evaluation with an error (message = code).
[[noreturn]] void fail(ErrorCode code);
// Fails the evaluation with an error value's error (code and message kept).
[[noreturn]] void fail(const CellValue& errorValue);

// A shared error value for an engine code (no allocation after the first use).
CellValue errorValue(ErrorCode code);
// The value a caught failure leaves in a cell: shared when it carries no own message.
CellValue errorValue(const FormulaError& e);

// Text read as a number the way criteria and truth values read it: like
// typed input, except that white space alone reads as 0.
std::optional<double> numberFromText(std::string_view text);

// A finite number, a boolean (1 / 0) or numeric text; nothing for every other value.
std::optional<double> toNumber(const CellValue& v);
// As toTextOrCode (value.h), but errors fail.
std::string toText(const CellValue& v);
// Errors fail; null and "" are false; "true"/"false" in any case; numeric text by its number.
bool toBoolean(const CellValue& v);
// Numbers when both sides read as numbers, else lower-cased texts by UTF-16 code units.
// Errors fail (through toText). Negative, 0 or positive.
int compareValues(const CellValue& a, const CellValue& b);

}  // namespace qz
