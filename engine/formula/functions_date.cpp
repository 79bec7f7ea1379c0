// Dates and times as day serials of the 1900 system: TODAY, NOW, DATE, TIME,
// YEAR, MONTH, DAY, HOUR, MINUTE, SECOND, WEEKDAY, EDATE, EOMONTH and DAYS.
#include <chrono>
#include <cmath>

#include "engine/format/date_pattern.h"
#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/serial_date.h"

namespace qz::fn {

// Text that does not read as a number is first tried as date text, whose serial is already on the
// 1900 basis. Any other value goes through argNumber: a negative result fails with #NUM!, and the
// rest is shifted from the workbook's date system.
double dateArg(const FunctionArgs& args, std::size_t i, const EvalContext& ctx) {
    CellValue v = argValue(args, i, ctx);
    if (v.isText() && !numberFromText(v.asText()))
        if (auto s = serialFromDateText(v.asText())) return *s;
    double d = argNumber(args, i, ctx);
    if (d < 0) fail(ErrorCode::Num);
    return fromWorkbookSerial(d, ctx);
}

double fromWorkbookSerial(double serial, const EvalContext& ctx) {
    // All date arithmetic runs on 1900-system serials. Under the 1904 system the offset is added
    // here and removed again in dateResult.
    return ctx.workbook.date1904 ? serial + kDays1900To1904 : serial;
}

CellValue dateResult(double serial1900, const EvalContext& ctx) {
    // Converts back to the workbook's system. A result below 0 there cannot be shown as a date, so
    // it fails with #NUM!.
    const double s = ctx.workbook.date1904 ? serial1900 - kDays1900To1904 : serial1900;
    if (s < 0) fail(ErrorCode::Num);
    return CellValue::number(s);
}

namespace {

// Seconds into the day, rounded to the nearest second as times are shown.
long long secondsOfDay(double serial) {
    // frac lies in [0, 1). Rounding can reach 86400 within half a second of midnight, and the
    // modulo folds that to 0. For example, 0.999999 × 86400 = 86399.91, which rounds to 86400 and
    // then gives 0.
    double frac = serial - std::floor(serial);
    return static_cast<long long>(std::llround(frac * 86400)) % 86400;
}

double nowSerial() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // Days since the system clock's epoch, shifted by 25569 onto the serial scale. No time-zone
    // adjustment is made here.
    return static_cast<double>(ms) / 86400000.0 + 25569.0;
}

double monthsLater(double serial, double months, bool endOfMonth) {
    CivilDate d = dateFromSerial(serial);
    // Only whole months move, so 1.9 months counts as 1.
    long long m = d.month + static_cast<long long>(std::trunc(months));
    // The end of the month is the day before the first of the following month.
    if (endOfMonth) return serialFromDate(d.year, m + 1, 1) - 1;
    double start = serialFromDate(d.year, m, 1);
    CivilDate first = dateFromSerial(start);
    double lastDay = serialFromDate(first.year, first.month + 1, 1) - start;
    // Clamps the day to the length of the target month. For example, 31 January plus one month
    // gives start = 1 February, and lastDay is 28 or 29, so the result is the last day of
    // February.
    return start + std::min<double>(d.day, lastDay) - 1;
}

}  // namespace

// TODAY floors away the time of day that NOW keeps.
CellValue fnToday(const FunctionArgs&, const EvalContext& ctx) { return dateResult(std::floor(nowSerial()), ctx); }
CellValue fnNow(const FunctionArgs&, const EvalContext& ctx) { return dateResult(nowSerial(), ctx); }

CellValue fnDate(const FunctionArgs& args, const EvalContext& ctx) {
    double y = std::trunc(argNumber(args, 0, ctx)), m = std::trunc(argNumber(args, 1, ctx)),
           d = std::trunc(argNumber(args, 2, ctx));
    if (y < 0 || y >= 10000) fail(ErrorCode::Num);
    // Inside the allowed range 0..9999, a year such as 24 becomes 1924.
    if (y < 1900) y += 1900;  // short years count from 1900
    double s = serialFromDate(static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d));
    if (s < 0) fail(ErrorCode::Num);
    return dateResult(s, ctx);
}

CellValue fnTime(const FunctionArgs& args, const EvalContext& ctx) {
    double h = std::trunc(argNumber(args, 0, ctx)), m = std::trunc(argNumber(args, 1, ctx)),
           s = std::trunc(argNumber(args, 2, ctx));
    // The components may overflow into each other; 0 hours and 90 minutes is 5400 seconds. A
    // negative total fails, and fmod keeps only the part within one day, so 25:00:00 becomes 1/24.
    double total = h * 3600 + m * 60 + s;
    if (total < 0) fail(ErrorCode::Num);
    return CellValue::number(std::fmod(total, 86400) / 86400);
}

CellValue fnYear(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(dateFromSerial(dateArg(a, 0, c)).year); }
CellValue fnMonth(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(dateFromSerial(dateArg(a, 0, c)).month); }
CellValue fnDay(const FunctionArgs& a, const EvalContext& c) { return CellValue::number(dateFromSerial(dateArg(a, 0, c)).day); }
CellValue fnHour(const FunctionArgs& a, const EvalContext& c) {
    // Integer division on whole seconds. For example, 0.75 of a day is 64800 seconds, which is
    // hour 18.
    return CellValue::number(static_cast<double>(secondsOfDay(dateArg(a, 0, c)) / 3600));
}
CellValue fnMinute(const FunctionArgs& a, const EvalContext& c) {
    return CellValue::number(static_cast<double>(secondsOfDay(dateArg(a, 0, c)) / 60 % 60));
}
CellValue fnSecond(const FunctionArgs& a, const EvalContext& c) {
    return CellValue::number(static_cast<double>(secondsOfDay(dateArg(a, 0, c)) % 60));
}

CellValue fnWeekday(const FunctionArgs& args, const EvalContext& ctx) {
    double s = std::floor(dateArg(args, 0, ctx));
    int type = static_cast<int>(argNumberOr(args, 1, ctx, 1));
    // Serial 1 counts as a Sunday (the system's calendar, false leap day included).
    long long sunday0 = (static_cast<long long>(s) % 7 + 7) % 7;  // 0 = Saturday
    // Adding 7 before the second modulo keeps the result non-negative for negative serials. Serial
    // 1 gives sunday0 = 1, and dow = (1+6)%7 = 0, which is Sunday.
    long long dow = (sunday0 + 6) % 7;                              // 0 = Sunday
    switch (type) {
        // Type 1 numbers Sunday through Saturday as 1..7. Type 2 numbers Monday through Sunday as
        // 1..7, and type 3 numbers Monday through Sunday as 0..6.
        case 1: return CellValue::number(static_cast<double>(dow + 1));
        case 2: return CellValue::number(static_cast<double>((dow + 6) % 7 + 1));
        case 3: return CellValue::number(static_cast<double>((dow + 6) % 7));
        default:
            // Types 11..17 start the week on Monday..Sunday respectively. For example, type 11 on
            // a Monday (dow 1) gives (1+7-1)%7+1 = 1. Any other type fails with #NUM!.
            if (type >= 11 && type <= 17) return CellValue::number(static_cast<double>((dow + 7 - (type - 10)) % 7 + 1));
            fail(ErrorCode::Num);
    }
}

CellValue fnEDate(const FunctionArgs& a, const EvalContext& c) {
    // The time of day is dropped before shifting, so the result is a whole day.
    return dateResult(monthsLater(std::floor(dateArg(a, 0, c)), argNumber(a, 1, c), false), c);
}
CellValue fnEOMonth(const FunctionArgs& a, const EvalContext& c) {
    return dateResult(monthsLater(std::floor(dateArg(a, 0, c)), argNumber(a, 1, c), true), c);
}
CellValue fnDays(const FunctionArgs& a, const EvalContext& c) {
    // The first argument minus the second, both floored. This is negative when the first date is
    // earlier.
    return CellValue::number(std::floor(dateArg(a, 0, c)) - std::floor(dateArg(a, 1, c)));
}

}  // namespace qz::fn
