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
// An ISO 8601 date ("2021-01-01"), date and time ("2021-01-01T10:10:10",
// seconds, fraction and zone optional) or time of day ("10:10:10") as a
// serial; a time alone is a fraction of day 0. A zone is read past, not
// applied: the serial is the clock time written.
struct IsoInstant {
    double serial = 0;
    bool hasDate = false, hasTime = false;
};
std::optional<IsoInstant> parseIsoInstant(std::string_view text);
// The serial of an ISO 8601 text that holds a date (time optional); nothing
// for other text.
std::optional<double> serialFromIso(std::string_view text);

}  // namespace qz
