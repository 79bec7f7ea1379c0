// Day serials of the 1900 date system: 1 is 1900-01-01, 60 the 29 February
// 1900 the system counts although it did not exist, 61 is 1900-03-01.
#pragma once

#include <optional>
#include <string_view>

namespace qz {

struct CivilDate {
    int year = 1900, month = 1, day = 1;
};

// The serial of a date; months and days past their ends roll over.
// 1899-12-30 is 0.
double serialFromDate(long long year, long long month, long long day);
// The date of a serial's whole day (serial >= 0; 0 reads as 1900-01-00).
CivilDate dateFromSerial(double serial);
// "YYYY-MM-DD" with an optional "THH:MM:SS[.fff]" as a serial; nothing for other text.
std::optional<double> serialFromIso(std::string_view text);

}  // namespace qz
