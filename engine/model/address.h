// A1 addressing, sheet prefixes and the text of external references. Pure.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/model/workbook.h"

namespace qz {

// Failure of the strict address readers ("Bad column X", "Bad A1 ref: X").
struct AddressError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string columnLetters(long long n);
long long columnNumber(std::string_view text);  // throws AddressError
std::string cellKey(long long row, long long col);
std::string sheetCellKey(const std::string& sheet, long long row, long long col);

struct A1Ref {
    long long row = 0;
    long long col = 0;
    bool absRow = false;
    bool absCol = false;
    bool operator==(const A1Ref&) const = default;
};
A1Ref parseA1(std::string_view text);  // throws AddressError
std::optional<A1Ref> tryParseA1(std::string_view text);

struct SheetRefSplit {
    std::optional<std::string> sheet;
    std::string rest;
};
SheetRefSplit splitSheetRef(std::string_view text);

struct SheetPrefix {
    std::string sheet;  // empty: the formula's own sheet
    std::optional<ExternalRef> external;
};
SheetPrefix parseSheetPrefix(std::string_view text);

std::string externalRefText(std::string_view file, std::string_view path, std::string_view sheet,
                            std::string_view cell);

}  // namespace qz
