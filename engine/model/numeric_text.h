// Numbers as text: typed text that reads as a number, and the shortest
// round-trip text of a number. Pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qz {

// Typed text that reads as a finite number (see setCellInput).
std::optional<double> numericTextValue(std::string_view text);
inline bool isNumericText(std::string_view text) { return numericTextValue(text).has_value(); }
// What text typed into a cell means as a number: a plain decimal number, or
// an amount written with a leading "$" and/or thousands separators ("$5",
// "-$72,000.50", "1,250"), which also names the number format that shows it
// as typed (empty: General). Prefixed integers such as 0x1F are not numbers
// here: typed, they are text.
struct TypedNumber {
    double value = 0;
    std::string numFmt;
    int numFmtId = 0;
};
std::optional<TypedNumber> typedNumberValue(std::string_view text);
// Shortest round-trip decimal text of a number.
std::string numberToText(double x);

}  // namespace qz
