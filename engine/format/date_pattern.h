// Date and time sections of a format code, compiled once into fields and
// literal text, and rendered from serial day numbers (1899-12-30 = 0, UTC).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/format/format_dialect.h"

namespace qz {

struct DateToken {
    enum class Kind {
        Literal,
        AmPm,
        Year2,
        Year4,
        Month,
        Month2,
        MonthName,
        MonthLong,    // Text dialect: January
        MonthLetter,  // Text dialect: J
        Weekday,      // Text dialect: width 3 Sat, 4 Saturday
        Day,
        Day2,
        Hour,
        Hour2,
        Minute,
        Minute2,
        Second,
        Second2,
        SecondFraction,  // ".0" to ".000" after seconds: width = digits
        ElapsedHours,    // [h], [hh]: width = minimum digits
        ElapsedMinutes,
        ElapsedSeconds,
    };
    Kind kind = Kind::Literal;
    int width = 0;     // AmPm: 2 for AM/PM, 1 for a/p
    std::string text;  // Literal; AmPm: "a" for lower-case a/p
};

struct DateSection {
    std::vector<DateToken> tokens;
    bool twelveHour = false;  // AM/PM or A/P present: hours 1–12
    // Text dialect: the instant is rounded to the finest unit shown (whole
    // seconds, or fractionDigits decimals of them) and a negative value with
    // an elapsed field shows as "-" and the time of its magnitude.
    bool writerRules = false;
    int fractionDigits = 0;
    bool hasElapsed = false;
};

DateSection compileDateSection(std::string_view section, FormatDialect dialect = FormatDialect::Display);

// Day 0 of the 1904 date system (1904-01-01) as a serial of the 1900 system.
inline constexpr double kDays1900To1904 = 1462;

// Appends the text of serial v; false (nothing appended) when v lies outside
// the representable instants. dayOffset (whole days) moves the calendar
// fields onto the 1900 system's days; elapsed times are of v itself.
bool renderDateSection(std::string& out, const DateSection& s, double v, double dayOffset = 0);

// Calendar fields of a serial day number, as the renderer reads them.
struct DateParts {
    long long year = 1899;
    int month = 12, day = 30, hour = 0, minute = 0, second = 0, millisecond = 0;
    long long instantMs = 0;  // milliseconds from 1899-12-30 00:00
};
bool dateParts(double serial, DateParts& parts);

}  // namespace qz
