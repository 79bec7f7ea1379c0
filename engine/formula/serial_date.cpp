/*
 * Converts between calendar dates and serial day numbers, with 1899-12-30 as serial 0 and a
 * fictitious 29 February 1900 as serial 60, and reads ISO 8601 date and time text into such
 * serials. serialFromDate and dateFromSerial undo each other through a March-based day count
 * relative to 1970-01-01. parseIsoInstant builds its date on serialFromDate and adds the time as a
 * fraction of a day. serialFromIso keeps only results that carry a date.
 */
#include "engine/formula/serial_date.h"

#include <cmath>

namespace qz {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date (month 1..12).
long long daysFromCivil(long long y, long long m, long long d) {
    // Years are counted from March so the leap day falls at a year's end; eras are 400-year cycles
    // of 146097 days, and 719468 moves the count from 0000-03-01 to 1970-01-01.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr long long kEpoch = -25569;  // 1899-12-30, serial 0 once the false leap day is behind

}  // namespace

double serialFromDate(long long year, long long month, long long day) {
    // Months outside 1..12 roll into the year: month 13 is January of the next year, month 0
    // December of the previous one. Days past the month's end simply add on.
    year += (month - 1) >= 0 ? (month - 1) / 12 : -((12 - month) / 12);
    month = ((month - 1) % 12 + 12) % 12 + 1;
    // The first of the month, then the days: day 29 of February 1900 lands on the counted leap day.
    long long first = daysFromCivil(year, month, 1) - kEpoch;
    // Serials 1..59 are one lower than the real day count, so 1900-01-01 (first 2) becomes serial
    // 1 while 1900-03-01 stays 61.
    if (first >= 1 && first < 61) --first;  // January and February 1900
    return static_cast<double>(first + day - 1);
}

CivilDate dateFromSerial(double serial) {
    // The time of day is dropped. Serials 60 and 0 have no real date and are answered directly,
    // and serials below 60 get back the day removed in serialFromDate.
    long long s = static_cast<long long>(std::floor(serial));
    if (s == 60) return {1900, 2, 29};
    if (s == 0) return {1900, 1, 0};
    if (s < 60) ++s;
    long long z = s + kEpoch + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long d = doy - (153 * mp + 2) / 5 + 1;
    const long long m = mp + (mp < 10 ? 3 : -9);
    return {static_cast<int>(yoe + era * 400 + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}

std::optional<IsoInstant> parseIsoInstant(std::string_view t) {
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        if (at + n > t.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    IsoInstant out;
    std::size_t i = 0;
    if (t.size() >= 10 && t[4] == '-' && t[7] == '-') {
        auto y = digits(0, 4), mo = digits(5, 2), d = digits(8, 2);
        if (!y || !mo || !d || *mo < 1 || *mo > 12 || *d < 1 || *d > 31) return std::nullopt;
        out.serial = serialFromDate(*y, *mo, *d);
        out.hasDate = true;
        i = 10;
        if (i == t.size()) return out;
        if (t[i] != 'T' && t[i] != ' ') return std::nullopt;
        ++i;
    } else if (!t.empty() && t[0] == 'T') {
        i = 1;
    }
    auto h = digits(i, 2), mi = digits(i + 3, 2);
    // Hour and minute are tested first, so t[i + 2] is read only when five characters are there.
    if (!h || !mi || t[i + 2] != ':' || *h > 24 || *mi > 59) return std::nullopt;
    double seconds = *h * 3600.0 + *mi * 60.0;
    i += 5;
    if (i < t.size() && t[i] == ':') {
        auto s = digits(i + 1, 2);
        if (!s || *s > 60) return std::nullopt;
        seconds += *s;
        i += 3;
        // The fraction after "." or "," adds tenths, hundredths and so on: 12:30:15.5 gives
        // 45015.5 seconds.
        if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
            double scale = 0.1;
            for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, scale /= 10) seconds += (t[i] - '0') * scale;
        }
    }
    // A zone names where the clock stood; the cell keeps the clock time.
    if (i < t.size() && t[i] == 'Z') {
        ++i;
    } else if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        // An offset is a sign and two digits with optional minutes, with or without ":". It is
        // checked and skipped, never applied.
        if (!digits(i + 1, 2)) return std::nullopt;
        i += 3;
        if (i < t.size() && t[i] == ':') ++i;
        if (i < t.size() && !digits(i, 2)) return std::nullopt;
        if (i < t.size()) i += 2;
    }
    if (i != t.size()) return std::nullopt;
    out.serial += seconds / 86400.0;
    out.hasTime = true;
    return out;
}

std::optional<double> serialFromIso(std::string_view t) {
    auto instant = parseIsoInstant(t);
    if (!instant || !instant->hasDate) return std::nullopt;
    return instant->serial;
}

}  // namespace qz
