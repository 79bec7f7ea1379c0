// Calendars beyond the single date: weeks (WEEKNUM, ISOWEEKNUM), dates and
// times read from text (DATEVALUE, TIMEVALUE), differences (DATEDIF, DAYS360,
// YEARFRAC) and working days (NETWORKDAYS, WORKDAY and their .INTL forms).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/serial_date.h"
#include "engine/model/ascii_case.h"

namespace qz::fn {

namespace {

// The names are kept in lower case so that monthFromName can prefix-match a lowered word.
constexpr std::array<std::string_view, 12> kMonthNames = {"january", "february", "march",     "april",
                                                          "may",     "june",     "july",      "august",
                                                          "september", "october", "november", "december"};

// 0 = Sunday … 6 = Saturday; serial 1 counts as a Sunday.
int weekdayOf(double serial) {
    const long long s = static_cast<long long>(std::floor(serial));
    // The +6 maps serial 1 to 0 (Sunday): (1+7+6)%7 = 0. The +7 keeps negative serials in range.
    return static_cast<int>(((s % 7) + 7 + 6) % 7);
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = ascii::lower(c);
    return out;
}

// The plain Gregorian rule, used only for calendar years, not for the serial system's leap day.
bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Text split into words of digits or letters; other characters separate them.
struct Words {
    std::vector<std::string> items;
    std::vector<char> before;  // the separator before each word (' ' at the start)
};

// Letters are detected by ASCII case folding, so non-ASCII bytes act as separators. A switch
// between digits and letters starts a new word, so "31Jan" splits into "31" and "Jan".
Words splitWords(std::string_view t) {
    Words w;
    char sep = ' ';
    for (std::size_t i = 0; i < t.size();) {
        const char c = t[i];
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        if (!digit && !letter) {
            // A space does not replace a separator already seen, so "31 - Jan" records '-' before
            // "Jan". Any other character replaces it.
            if (c != ' ' || sep == ' ') sep = c;
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < t.size() && (digit ? (t[j] >= '0' && t[j] <= '9') : ((t[j] | 0x20) >= 'a' && (t[j] | 0x20) <= 'z')))
            ++j;
        w.items.emplace_back(t.substr(i, j - i));
        w.before.push_back(sep);
        sep = ' ';
        i = j;
    }
    return w;
}

int monthFromName(const std::string& word) {
    const std::string l = lowerAscii(word);
    // At least three letters are needed, and the word must be a prefix of the full name. So "mar"
    // means March, while "ma" and "marches" match nothing.
    if (l.size() < 3) return 0;
    for (std::size_t m = 0; m < kMonthNames.size(); ++m)
        if (kMonthNames[m].substr(0, l.size()) == l || (l == "sept" && m == 8)) return static_cast<int>(m) + 1;
    return 0;
}

bool allDigits(const std::string& s) {
    return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

// The time part of words from index `at` on ("14:30", "2:30:15 PM"): a day
// fraction, or nothing when the words are not a time.
std::optional<double> timeFromWords(const Words& w, std::size_t at) {
    // Having no words left at the position means midnight (0), so a date without a time still
    // parses.
    if (at >= w.items.size()) return 0.0;
    std::array<double, 3> hms{0, 0, 0};
    std::size_t k = 0, i = at;
    for (; i < w.items.size() && k < 3 && allDigits(w.items[i]); ++i, ++k) {
        // Up to three numbers may follow, each after ':' or '.'. In "2:30:15 PM" the words are 2,
        // 30 and 15, and "PM" ends the text.
        if (k > 0 && w.before[i] != ':' && w.before[i] != '.') return std::nullopt;
        hms[k] = std::atof(w.items[i].c_str());
    }
    // A lone number is only a time when AM/PM follows it, so "14" is rejected but "2 PM" is
    // accepted.
    if (k == 0 || (k == 1 && i == w.items.size())) return std::nullopt;
    if (i < w.items.size()) {
        const std::string ampm = lowerAscii(w.items[i]);
        if ((ampm != "am" && ampm != "pm" && ampm != "a" && ampm != "p") || i + 1 != w.items.size()) return std::nullopt;
        // With a suffix the hour must be 1..12. The fmod turns 12 AM into 0 and 12 PM into 12, so
        // 2 PM becomes 14.
        if (hms[0] > 12 || hms[0] == 0) return std::nullopt;
        hms[0] = std::fmod(hms[0], 12) + (ampm[0] == 'p' ? 12 : 0);
    }
    if (hms[1] >= 60 || hms[2] >= 60) return std::nullopt;
    return (hms[0] * 3600 + hms[1] * 60 + hms[2]) / 86400;
}

double fullYear(double y, const std::string& written) {
    // A year written with at most two digits is a pivot year: "24" gives 2024 and "85" gives 1985.
    // Longer years are kept as written.
    if (written.size() <= 2) return y < 30 ? 2000 + y : 1900 + y;
    return y;
}

std::optional<double> civilSerial(double y, double m, double d) {
    // Out-of-range fields are rejected here, and so are years before 1900.
    if (m < 1 || m > 12 || d < 1 || y < 1900 || y > 9999) return std::nullopt;
    const double s = serialFromDate(static_cast<long long>(y), static_cast<long long>(m), static_cast<long long>(d));
    if (dateFromSerial(s).day != static_cast<int>(d)) return std::nullopt;  // no such day in that month
    return s;
}

// Working days: a mask of weekend days (Monday first) from a WEEKDAY-like
// code or a text of seven 0/1 characters.
std::array<bool, 7> weekendMask(const FunctionArgs& args, std::size_t i, const EvalContext& ctx) {
    // The mask indexes Monday as 0 through Sunday as 6. A missing or blank argument means Saturday
    // and Sunday off.
    std::array<bool, 7> mask{};
    if (i >= args.size() || args[i]->kind == FormulaNode::Kind::Blank) {
        mask[5] = mask[6] = true;
        return mask;
    }
    CellValue v = argValue(args, i, ctx);
    if (v.isText()) {
        const std::string& t = v.asText();
        // Text must be exactly seven 0/1 characters, Monday first. An all-ones mask, with no
        // working day, fails with #VALUE!.
        if (t.size() != 7 || t.find_first_not_of("01") != std::string::npos || t == "1111111") fail(ErrorCode::Value);
        for (std::size_t k = 0; k < 7; ++k) mask[k] = t[k] == '1';
        return mask;
    }
    const int code = static_cast<int>(argNumber(args, i, ctx));
    if (code >= 1 && code <= 7) {
        // Codes 1..7 mark two consecutive days. Code 1 marks indices 5 and 6 (Saturday and
        // Sunday), code 2 marks 6 and 0 (Sunday and Monday), and code 7 marks 4 and 5 (Friday and
        // Saturday).
        mask[static_cast<std::size_t>((code + 4) % 7)] = mask[static_cast<std::size_t>((code + 5) % 7)] = true;
    } else if (code >= 11 && code <= 17) {
        // Codes 11..17 mark a single day: 11 is Sunday (6), 12 is Monday (0) and 17 is Saturday
        // (5).
        mask[static_cast<std::size_t>((code - 11 + 6) % 7)] = true;
    } else {
        fail(ErrorCode::Num);
    }
    return mask;
}

std::vector<double> holidays(const FunctionArgs& args, std::size_t i, const EvalContext& ctx) {
    std::vector<double> out;
    if (i >= args.size() || args[i]->kind == FormulaNode::Kind::Blank) return out;
    // Holidays are shifted to the 1900 basis and floored, so that the exact comparison in
    // isWorkday matches the floored dates.
    for (double d : collectNumbers(FunctionArgs{args[i]}, 0, ctx)) out.push_back(std::floor(fromWorkbookSerial(d, ctx)));
    return out;
}

bool isWorkday(double serial, const std::array<bool, 7>& weekend, const std::vector<double>& off) {
    // (weekdayOf+6)%7 turns the Sunday-first number into the mask's Monday-first index, so Sunday
    // (0) becomes 6.
    if (weekend[static_cast<std::size_t>((weekdayOf(serial) + 6) % 7)]) return false;
    return std::find(off.begin(), off.end(), serial) == off.end();
}

CellValue networkDays(const FunctionArgs& args, const EvalContext& ctx, std::size_t weekendArg, std::size_t holidayArg) {
    double a = std::floor(dateArg(args, 0, ctx)), b = std::floor(dateArg(args, 1, ctx));
    // Empty args make weekendMask fall back to Saturday and Sunday.
    const auto weekend = weekendArg ? weekendMask(args, weekendArg, ctx) : weekendMask({}, 0, ctx);
    const auto off = holidays(args, holidayArg, ctx);
    // Both ends are counted. A reversed range gives the same count negated: Friday back to Monday
    // in one week gives -2.
    const double sign = a <= b ? 1 : -1;
    if (a > b) std::swap(a, b);
    // Caps the day-by-day loop.
    if (b - a > 4e6) fail(ErrorCode::Num);
    double n = 0;
    for (double d = a; d <= b; ++d) n += isWorkday(d, weekend, off);
    return CellValue::number(sign * n);
}

CellValue workday(const FunctionArgs& args, const EvalContext& ctx, std::size_t weekendArg, std::size_t holidayArg) {
    double d = std::floor(dateArg(args, 0, ctx));
    double steps = std::trunc(argNumber(args, 1, ctx));
    const auto weekend = weekendArg ? weekendMask(args, weekendArg, ctx) : weekendMask({}, 0, ctx);
    const auto off = holidays(args, holidayArg, ctx);
    if (std::fabs(steps) > 1e6) fail(ErrorCode::Num);
    const double dir = steps < 0 ? -1 : 1;
    // The start day itself is never counted. Zero steps return the start even on a weekend, and
    // only working days reduce the steps left.
    for (double left = std::fabs(steps); left > 0;) {
        d += dir;
        if (d < 0) fail(ErrorCode::Num);
        if (isWorkday(d, weekend, off)) --left;
    }
    return dateResult(d, ctx);
}

// Days between two dates counting every month as 30 days: the US rule moves
// the last day of February and the 31st, the European rule only the 31st.
double days360(double start, double end, bool european) {
    CivilDate a = dateFromSerial(start), b = dateFromSerial(end);
    int d1 = a.day, d2 = b.day;
    if (european) {
        d1 = std::min(d1, 30);
        d2 = std::min(d2, 30);
    } else {
        // The last day of February is the day before 1 March.
        auto lastOfFebruary = [](const CivilDate& c) { return c.month == 2 && dateFromSerial(serialFromDate(c.year, 3, 1) - 1).day == c.day; };
        if (lastOfFebruary(a)) {
            if (lastOfFebruary(b)) d2 = 30;
            d1 = 30;
        }
        // 31 January to 31 March: d2 becomes 30 because d1 is 31, then d1 becomes 30. The total is
        // 2×30 + 0 = 60.
        if (d2 == 31 && d1 >= 30) d2 = 30;
        d1 = std::min(d1, 30);
    }
    return (b.year - a.year) * 360.0 + (b.month - a.month) * 30.0 + (d2 - d1);
}

}  // namespace

// Empty text is rejected here, because timeFromWords would read no words as midnight.
std::optional<double> dayFractionFromText(std::string_view text) {
    Words w = splitWords(text);
    if (w.items.empty()) return std::nullopt;
    return timeFromWords(w, 0);
}

std::optional<double> serialFromDateText(std::string_view text) {
    // ISO text is tried first, then month-name forms and numeric forms. At least two words are
    // needed.
    if (auto iso = serialFromIso(text)) return *iso;
    Words w = splitWords(text);
    const auto& it = w.items;
    if (it.size() < 2) return std::nullopt;
    std::optional<double> date;
    std::size_t used = 0;
    const int nameAt0 = monthFromName(it[0]);
    const int nameAt1 = monthFromName(it[1]);
    auto num = [&](std::size_t k) { return std::atof(it[k].c_str()); };
    if (nameAt0 && allDigits(it[1])) {
        // "January 31, 2024", "Jan 31 2024", or "Jan 2024"
        if (it.size() >= 3 && allDigits(it[2]) && it[2].size() != 1 && w.before[2] != ':') {
            date = civilSerial(fullYear(num(2), it[2]), nameAt0, num(1)), used = 3;
        } else if (it[1].size() == 4) {
            // A month name followed by a four-digit year means the first of that month.
            date = civilSerial(num(1), nameAt0, 1), used = 2;
        }
    } else if (allDigits(it[0]) && nameAt1) {
        // "31-Jan-2024", "31 January 2024"
        if (it.size() >= 3 && allDigits(it[2]) && w.before[2] != ':')
            date = civilSerial(fullYear(num(2), it[2]), nameAt1, num(0)), used = 3;
    } else if (it.size() >= 3 && allDigits(it[0]) && allDigits(it[1]) && allDigits(it[2]) &&
               (w.before[1] == '/' || w.before[1] == '-' || w.before[1] == '.')) {
        // The numeric forms need '/', '-' or '.' after the first number. A four-digit first number
        // reads year-month-day; otherwise it reads month-day-year.
        if (it[0].size() == 4)  // 2024/1/31
            date = civilSerial(num(0), num(1), num(2)), used = 3;
        else  // 1/31/2024, month first
            date = civilSerial(fullYear(num(2), it[2]), num(0), num(1)), used = 3;
    }
    if (!date) return std::nullopt;
    // Whatever follows the date words must be a valid time or nothing. For example, "Jan 31 2024
    // x" fails as a whole.
    auto time = timeFromWords(w, used);
    if (!time) return std::nullopt;
    return *date + *time;
}

CellValue fnDateValue(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue v = argValue(args, 0, ctx);
    if (!v.isText()) fail(ErrorCode::Value);
    auto s = serialFromDateText(v.asText());
    if (!s) fail(ErrorCode::Value);
    // DATEVALUE keeps only the day and drops any time written with the date.
    return dateResult(std::floor(*s), ctx);
}

CellValue fnTimeValue(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue v = argValue(args, 0, ctx);
    if (!v.isText()) fail(ErrorCode::Value);
    // Date text that includes a time yields only its fraction. Otherwise the text is read as a
    // bare time, and fmod wraps "25:00" to 1/24.
    if (auto s = serialFromDateText(v.asText())) return CellValue::number(*s - std::floor(*s));
    auto t = dayFractionFromText(v.asText());
    if (!t) fail(ErrorCode::Value);
    return CellValue::number(std::fmod(*t, 1.0));
}

CellValue fnIsoWeekNum(const FunctionArgs& args, const EvalContext& ctx) {
    const double s = std::floor(dateArg(args, 0, ctx));
    // The week belongs to the year of its Thursday.
    const double thursday = s - (weekdayOf(s) + 6) % 7 + 3;
    const double jan1 = serialFromDate(dateFromSerial(thursday).year, 1, 1);
    return CellValue::number(std::floor((thursday - jan1) / 7) + 1);
}

CellValue fnWeekNum(const FunctionArgs& args, const EvalContext& ctx) {
    const double s = std::floor(dateArg(args, 0, ctx));
    const int type = static_cast<int>(argNumberOr(args, 1, ctx, 1));
    if (type == 21) return fnIsoWeekNum(args, ctx);
    int start;  // first day of the week, 0 = Sunday
    // Types 1 and 17 start weeks on Sunday, 2 and 11 on Monday, and 12..16 on Tuesday..Saturday.
    // Other types fail with #NUM!.
    if (type == 1 || type == 17) start = 0;
    else if (type == 2 || type == 11) start = 1;
    else if (type >= 12 && type <= 16) start = type - 10;
    else fail(ErrorCode::Num);
    const double jan1 = serialFromDate(dateFromSerial(s).year, 1, 1);
    // Week 1 is the partial week holding 1 January. If 1 January is a Wednesday and weeks start on
    // Sunday, the shift is 3, and 5 January gives floor(7/7)+1 = 2.
    const int shift = (weekdayOf(jan1) - start + 7) % 7;
    return CellValue::number(std::floor((s - jan1 + shift) / 7) + 1);
}

CellValue fnDateDif(const FunctionArgs& args, const EvalContext& ctx) {
    const double a = std::floor(dateArg(args, 0, ctx)), b = std::floor(dateArg(args, 1, ctx));
    const std::string unit = ascii::upper(argText(args, 2, ctx));
    // The end date may not come before the start.
    if (a > b) fail(ErrorCode::Num);
    const CivilDate x = dateFromSerial(a), y = dateFromSerial(b);
    // Counts complete months only. 31 January to 30 March gives 2 - 1 = 1.
    const long long months = (y.year - x.year) * 12LL + (y.month - x.month) - (y.day < x.day ? 1 : 0);
    if (unit == "D") return CellValue::number(b - a);
    if (unit == "M") return CellValue::number(static_cast<double>(months));
    if (unit == "Y") return CellValue::number(static_cast<double>(months / 12));
    if (unit == "YM") return CellValue::number(static_cast<double>(months % 12));
    if (unit == "MD") {
        if (y.day >= x.day) return CellValue::number(y.day - x.day);
        // Counts from the start's day in the month before the end. 15 January to 10 March
        // (non-leap year) counts from 15 February, giving 23.
        return CellValue::number(b - serialFromDate(y.year, y.month - 1, x.day));
    }
    if (unit == "YD") {
        // The start's month and day are moved into the end's year, or into the year before when
        // that would pass the end.
        double moved = serialFromDate(y.year, x.month, x.day);
        if (moved > b) moved = serialFromDate(y.year - 1, x.month, x.day);
        return CellValue::number(b - moved);
    }
    // An unrecognised unit fails with #NUM!.
    fail(ErrorCode::Num);
}

CellValue fnDays360(const FunctionArgs& args, const EvalContext& ctx) {
    const double a = std::floor(dateArg(args, 0, ctx)), b = std::floor(dateArg(args, 1, ctx));
    // The third argument selects the European rule only when it is present, not blank and true.
    const bool european = args.size() > 2 && args[2]->kind != FormulaNode::Kind::Blank && toBoolean(argValue(args, 2, ctx));
    return CellValue::number(days360(a, b, european));
}

CellValue fnYearFrac(const FunctionArgs& args, const EvalContext& ctx) {
    double a = std::floor(dateArg(args, 0, ctx)), b = std::floor(dateArg(args, 1, ctx));
    // The basis is truncated, and swapping the dates makes their order irrelevant.
    const int basis = static_cast<int>(std::trunc(argNumberOr(args, 2, ctx, 0)));
    if (a > b) std::swap(a, b);
    switch (basis) {
        case 0: return CellValue::number(days360(a, b, false) / 360);
        case 2: return CellValue::number((b - a) / 360);
        case 3: return CellValue::number((b - a) / 365);
        case 4: return CellValue::number(days360(a, b, true) / 360);
        case 1: {
            const CivilDate x = dateFromSerial(a), y = dateFromSerial(b);
            // "Within a year" covers the same year, or the following year up to the same month and
            // day.
            const bool withinYear = x.year == y.year || (y.year == x.year + 1 && (y.month < x.month ||
                                                                                    (y.month == x.month && y.day <= x.day)));
            double yearLength;
            if (withinYear) {
                // 366 when the span holds a 29 February (or lies in a leap year), else 365.
                bool leap = x.year == y.year && isLeap(x.year);
                if (!leap && x.year != y.year) {
                    const double feb29a = isLeap(x.year) ? serialFromDate(x.year, 2, 29) : -1;
                    const double feb29b = isLeap(y.year) ? serialFromDate(y.year, 2, 29) : -1;
                    leap = (feb29a >= a && feb29a <= b) || (feb29b >= a && feb29b <= b);
                }
                yearLength = leap ? 366 : 365;
            } else {
                // Spans longer than that use the average length of the calendar years they touch.
                // For 2023..2025 that is 1096/3 ≈ 365.33.
                yearLength = (serialFromDate(y.year + 1, 1, 1) - serialFromDate(x.year, 1, 1)) / (y.year - x.year + 1);
            }
            return CellValue::number((b - a) / yearLength);
        }
        default: fail(ErrorCode::Num);
    }
}

// The plain forms take holidays at argument 2. The .INTL forms take the weekend at 2 and holidays
// at 3, and a weekendArg of 0 means the default weekend.
CellValue fnNetworkDays(const FunctionArgs& args, const EvalContext& ctx) { return networkDays(args, ctx, 0, 2); }
CellValue fnNetworkDaysIntl(const FunctionArgs& args, const EvalContext& ctx) { return networkDays(args, ctx, 2, 3); }
CellValue fnWorkday(const FunctionArgs& args, const EvalContext& ctx) { return workday(args, ctx, 0, 2); }
CellValue fnWorkdayIntl(const FunctionArgs& args, const EvalContext& ctx) { return workday(args, ctx, 2, 3); }

}  // namespace qz::fn
