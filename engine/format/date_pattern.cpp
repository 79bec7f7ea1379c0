/*
 * Compiles the date and time part of a number-format code into tokens and renders serial day
 * numbers with them. compileDateSection first resolves backslash escapes into text plus a parallel
 * escaped mask. It then scans left to right, turning quoted text, bracket tags, AM/PM markers and
 * runs of y, m, d, h and s into DateTokens. In the Text dialect, ambiguous m runs are later
 * resolved to minutes and elapsed units spread to matching plain fields. dateParts converts a
 * serial counted from 1899-12-30 into date and clock parts through whole milliseconds, and
 * renderDateSection prints each token from those parts.
 */
#include "engine/format/date_pattern.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "engine/format/format_code.h"
#include "engine/format/number_text.h"
#include "engine/model/ascii_case.h"

namespace qz {
namespace {

constexpr long long kMsPerDay = 86'400'000;
// The widest instant range a calendar date is computed for (±10^8 days).
constexpr double kMaxMs = 8.64e15;
// 1899-12-30 counted in days from 1970-01-01.
constexpr long long kEpochDays = -25'569;

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kMonthNames = {"January", "February", "March",     "April",
                                                          "May",     "June",     "July",      "August",
                                                          "September", "October", "November", "December"};
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

using ascii::lower;

// The word must already be lower case; only the text is folded, so "AM/PM" matches "am/pm".
bool startsWithIgnoreCase(std::string_view s, std::size_t at, std::string_view word) {
    if (at + word.size() > s.size()) return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower(s[at + k]) != word[k]) return false;
    return true;
}

bool containsIgnoreCase(std::string_view s, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= s.size(); ++i)
        if (startsWithIgnoreCase(s, i, word)) return true;
    return false;
}

// Days since 1970-01-01 to a proleptic Gregorian date.
void civilFromDays(long long z, long long& y, int& m, int& d) {
    // The date is computed in 400-year eras of 146,097 days, with years starting in March so the
    // leap day falls at year end. Traced for z = 0: era 4, doe 135,080, yoe 369, doy 306 and mp 10
    // give 1970-01-01.
    z += 719'468;
    const long long era = (z >= 0 ? z : z - 146'096) / 146'097;
    const long long doe = z - era * 146'097;
    const long long yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2 ? 1 : 0);
}

void appendPadded(std::string& out, long long v, int width) {
    // The sign goes before the zero padding, so -5 at width 2 gives "-05".
    if (v < 0) {
        out += '-';
        v = -v;
    }
    std::string digits = std::to_string(v);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<std::size_t>(width) - digits.size(), '0');
    out += digits;
}

void addLiteral(DateSection& s, std::string_view text) {
    if (text.empty()) return;
    // Adjacent literal text joins into one token.
    if (!s.tokens.empty() && s.tokens.back().kind == DateToken::Kind::Literal)
        s.tokens.back().text += text;
    else
        s.tokens.push_back({DateToken::Kind::Literal, 0, std::string(text)});
}

std::size_t runLength(std::string_view s, const std::vector<bool>& escaped, std::size_t at, char letter,
                      bool anyCase) {
    std::size_t k = at;
    while (k < s.size() && !escaped[k] && (anyCase ? lower(s[k]) == letter : s[k] == letter)) ++k;
    return k - at;
}

}  // namespace

namespace {

using K = DateToken::Kind;

bool isKind(const DateToken& t, std::initializer_list<K> kinds) {
    for (K k : kinds)
        if (t.kind == k) return true;
    return false;
}

// Writer rules: a one- or two-letter m (either case) is the minute when the
// field before it is an hour or a second, or the field after it a second.
void resolveMinutes(std::vector<DateToken>& tokens, const std::vector<bool>& ambiguous) {
    // field returns the nearest non-literal token in the given direction, skipping separators such
    // as ":".
    auto field = [&](std::size_t i, int step) -> const DateToken* {
        for (long long k = static_cast<long long>(i) + step; k >= 0 && k < static_cast<long long>(tokens.size()); k += step)
            if (tokens[static_cast<std::size_t>(k)].kind != K::Literal) return &tokens[static_cast<std::size_t>(k)];
        return nullptr;
    };
    for (std::size_t i = 0; i < tokens.size() && i < ambiguous.size(); ++i) {
        if (!ambiguous[i]) continue;
        const DateToken* before = field(i, -1);
        const DateToken* after = field(i, +1);
        // In "h:mm" the mm follows an hour and becomes Minute2, and in "mm:ss" it precedes a
        // second. In "yyyy-mm-dd" it stays a month.
        const bool minute = (before && isKind(*before, {K::Hour, K::Hour2, K::ElapsedHours, K::Second, K::Second2})) ||
                            (after && isKind(*after, {K::Second, K::Second2, K::ElapsedSeconds}));
        // Only Month and Month2 tokens are ever marked ambiguous, so anything that is not Month
        // becomes Minute2.
        if (minute) tokens[i].kind = tokens[i].kind == K::Month ? K::Minute : K::Minute2;
    }
}

// Writer rules: beside an elapsed [h], [m] or [s], plain fields of that unit count elapsed time too.
void spreadElapsed(std::vector<DateToken>& tokens) {
    bool h = false, m = false, sec = false;
    for (const DateToken& t : tokens) {
        h = h || t.kind == K::ElapsedHours;
        m = m || t.kind == K::ElapsedMinutes;
        sec = sec || t.kind == K::ElapsedSeconds;
    }
    for (DateToken& t : tokens) {
        const int width = isKind(t, {K::Hour2, K::Minute2, K::Second2}) ? 2 : 1;
        // For example, in "[h] hh" the hh becomes ElapsedHours of width 2, which keeps the total
        // hours rather than the hour of the day.
        if (h && isKind(t, {K::Hour, K::Hour2})) t = {K::ElapsedHours, width, {}};
        if (m && isKind(t, {K::Minute, K::Minute2})) t = {K::ElapsedMinutes, width, {}};
        if (sec && isKind(t, {K::Second, K::Second2})) t = {K::ElapsedSeconds, width, {}};
    }
}

}  // namespace

DateSection compileDateSection(std::string_view section, FormatDialect dialect) {
    const bool writer = dialect == FormatDialect::Text;
    // Escaped characters become plain text marked as literal.
    std::string s;
    std::vector<bool> escaped;
    // Each kept character has one entry in escaped, so s and escaped always share indices.
    for (std::size_t i = 0; i < section.size(); ++i) {
        bool isEscaped = false;
        if (section[i] == '\\') {
            if (i + 1 >= section.size()) break;  // a trailing backslash escapes nothing
            ++i;
            isEscaped = true;
        }
        s += section[i];
        escaped.push_back(isEscaped);
    }
    DateSection out;
    // The flag is checked once over the whole section before tokenising, so every hour field in it
    // prints from 1 to 12.
    out.twelveHour = containsIgnoreCase(s, "am/pm") || containsIgnoreCase(s, "a/p");
    out.writerRules = writer;
    std::vector<bool> ambiguous;  // writer rules: month tokens that may be minutes
    auto push = [&](DateToken t, bool maybeMinute = false) {
        out.tokens.push_back(std::move(t));
        // ambiguous is kept the same length as the tokens; merged literals add no token, which is
        // why it is resized here and after literals.
        ambiguous.resize(out.tokens.size(), false);
        ambiguous.back() = maybeMinute;
    };
    // Fractions of a second: ".0" to ".000" right after the seconds.
    auto secondFraction = [&](std::size_t& at) {
        if (at + 1 < s.size() && s[at] == '.' && !escaped[at]) {
            std::size_t zeros = runLength(s, escaped, at + 1, '0', false);
            if (zeros > 0) {
                // At most three fraction digits are taken; "ss.00000" takes ".000" and leaves "00"
                // as literal text.
                zeros = std::min<std::size_t>(zeros, 3);
                push({DateToken::Kind::SecondFraction, static_cast<int>(zeros), {}});
                out.fractionDigits = std::max(out.fractionDigits, static_cast<int>(zeros));
                at += 1 + zeros;
            }
        }
    };

    // In the Display dialect, an m is a minute when an h lies within the four characters before it
    // or an s within the four after; in "h:mm" the m follows the h.
    auto minutePosition = [&](std::size_t at) {
        for (std::size_t k = at >= 4 ? at - 4 : 0; k < at; ++k)
            if (lower(s[k]) == 'h') return true;
        for (std::size_t k = at + 1; k <= at + 4 && k < s.size(); ++k)
            if (lower(s[k]) == 's') return true;
        return false;
    };
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const char l = lower(c);
        if (escaped[i]) {
            addLiteral(out, std::string_view(&s[i], 1));
            ++i;
        } else if (c == '"') {
            std::size_t close = closingQuote(s, i);
            // An unclosed quote turns the rest of the section into literal text.
            std::size_t end = close == std::string::npos ? s.size() : close;
            addLiteral(out, std::string_view(s).substr(i + 1, end - i - 1));
            i = close == std::string::npos ? s.size() : close + 1;
        } else if (c == '[' && closingBracket(s, i) != std::string::npos) {
            // Elapsed time counts whole hours, minutes or seconds; colour,
            // locale and condition tags show nothing.
            std::size_t close = closingBracket(s, i);
            std::string_view inner = std::string_view(s).substr(i + 1, close - i - 1);
            // The tag's length sets the padding, so [hh] pads elapsed hours to two digits. Tags
            // that are not elapsed are skipped without output.
            if (auto letter = elapsedTagLetter(inner)) {
                K kind = *letter == 'h' ? K::ElapsedHours : *letter == 'm' ? K::ElapsedMinutes : K::ElapsedSeconds;
                push({kind, static_cast<int>(inner.size()), {}});
                out.hasElapsed = true;
                i = close + 1;
                // In the Text dialect, fractions may follow [s] as well as plain seconds.
                if (writer && kind == K::ElapsedSeconds) secondFraction(i);
            } else {
                i = close + 1;
            }
        } else if (startsWithIgnoreCase(s, i, "am/pm")) {
            push({K::AmPm, 2, {}});
            i += 5;
        } else if (startsWithIgnoreCase(s, i, "a/p")) {
            // The Text dialect keeps the case of the a: "a/p" prints a or p and "A/P" prints A or
            // P. The display prints AM or PM.
            push(writer ? DateToken{K::AmPm, 1, c == 'a' ? "a" : "A"} : DateToken{K::AmPm, 2, {}});
            i += 3;
        } else if (l == 'y' && (writer || runLength(s, escaped, i, 'y', true) >= 2)) {
            std::size_t run = runLength(s, escaped, i, 'y', true);
            std::size_t n = std::min<std::size_t>(run, 4);
            push({n <= 2 ? K::Year2 : K::Year4, 0, {}});
            // The Text dialect consumes the whole run, while the display consumes at most four, so
            // "yyyyy" leaves a literal y there.
            i += writer ? run : n;
        } else if (writer && l == 'm') {
            // In the Text dialect, one or two m's give a month number that may later become a
            // minute; three give the short name, four the full name and five the first letter.
            std::size_t n = std::min<std::size_t>(runLength(s, escaped, i, 'm', true), 5);
            static constexpr K kByLength[5] = {K::Month, K::Month2, K::MonthName, K::MonthLong, K::MonthLetter};
            push({kByLength[n - 1], 0, {}}, n <= 2);
            i += n;
        } else if (l == 'm' && !minutePosition(i)) {
            std::size_t n = std::min<std::size_t>(runLength(s, escaped, i, 'm', true), 5);
            // On the display path, runs of three or more m's print the short month name.
            push({n == 1 ? K::Month : n == 2 ? K::Month2 : K::MonthName, 0, {}});
            i += n;
        } else if (l == 'd') {
            std::size_t n = std::min<std::size_t>(runLength(s, escaped, i, 'd', true), 4);
            // Only the Text dialect has weekday tokens: ddd gives the short name and dddd the full
            // name.
            if (writer && n >= 3)
                push({K::Weekday, static_cast<int>(n), {}});
            else
                push({n == 1 ? K::Day : K::Day2, 0, {}});
            i += n;
        } else if (l == 'h') {
            std::size_t n = std::min<std::size_t>(runLength(s, escaped, i, 'h', true), 2);
            push({n == 1 ? K::Hour : K::Hour2, 0, {}});
            i += n;
        } else if (c == 'm') {
            // Only a lower-case m in a minute position reaches this branch.
            std::size_t n = std::min<std::size_t>(runLength(s, escaped, i, 'm', false), 2);
            push({n == 1 ? K::Minute : K::Minute2, 0, {}});
            i += n;
        } else if (l == 's') {
            std::size_t n = std::min<std::size_t>(runLength(s, escaped, i, 's', true), 2);
            push({n == 1 ? K::Second : K::Second2, 0, {}});
            i += n;
            // Fractions are read only directly after the seconds.
            secondFraction(i);
        } else {
            addLiteral(out, std::string_view(&s[i], 1));
            // A literal can merge into the previous token, so ambiguous is resized to the token
            // count rather than grown by one.
            ambiguous.resize(out.tokens.size(), false);
            ++i;
        }
    }
    if (writer) {
        resolveMinutes(out.tokens, ambiguous);
        spreadElapsed(out.tokens);
    }
    return out;
}

bool dateParts(double serial, DateParts& p) {
    if (!std::isfinite(serial)) return false;
    // The serial becomes whole milliseconds rounded half up; 0.5 gives 43,200,000 ms, which is
    // 12:00:00.
    const double ms = roundHalfUp(serial * static_cast<double>(kMsPerDay));
    // Written as a negation so that NaN is refused as well as anything beyond about ±10^8 days.
    if (!(std::fabs(ms) <= kMaxMs)) return false;
    const auto t = static_cast<long long>(ms);
    p.instantMs = t;
    long long days = t / kMsPerDay;
    long long rest = t % kMsPerDay;
    // Floor division for negative instants: -0.25 days is -21,600,000 ms, which gives day -1 and a
    // rest of 64,800,000, that is 18:00 on the day before.
    if (rest < 0) {
        rest += kMsPerDay;
        --days;
    }
    // kEpochDays shifts the count from 1899-12-30 to the 1970 base that civilFromDays expects.
    civilFromDays(days + kEpochDays, p.year, p.month, p.day);
    p.hour = static_cast<int>(rest / 3'600'000);
    p.minute = static_cast<int>(rest / 60'000 % 60);
    p.second = static_cast<int>(rest / 1000 % 60);
    p.millisecond = static_cast<int>(rest % 1000);
    return true;
}

bool renderDateSection(std::string& out, const DateSection& s, double v, double dayOffset) {
    if (s.writerRules) {
        // In the Text dialect a negative elapsed time prints as a minus sign and the magnitude, so
        // -0.5 under [h] prints "-12".
        if (s.hasElapsed && v < 0) {
            std::string magnitude;
            if (!renderDateSection(magnitude, s, -v, dayOffset)) return false;
            out += '-';
            out += magnitude;
            return true;
        }
        // Rounded to the finest unit shown, so 6.009 seconds shown to two places read 6.01.
        double perDay = 86'400;
        // With two fraction digits perDay is 8,640,000, so the value is rounded to hundredths of a
        // second before it is split.
        for (int k = 0; k < s.fractionDigits; ++k) perDay *= 10;
        if (std::isfinite(v) && std::fabs(v) < 1e9) v = std::round(v * perDay) / perDay;
    }
    DateParts p;
    if (!dateParts(v + dayOffset, p)) return false;
    // The 1904 offset is removed again, so elapsed fields count from the value itself.
    const long long totalMs = p.instantMs - static_cast<long long>(dayOffset) * kMsPerDay;
    // On the 12-hour clock, hours 0 and 12 both print as 12.
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    const int hour = s.twelveHour ? hour12 : p.hour;
    for (const DateToken& t : s.tokens) {
        switch (t.kind) {
            case K::Literal: out += t.text; break;
            case K::AmPm:
                if (t.width == 1) out += t.text == "a" ? (p.hour >= 12 ? 'p' : 'a') : (p.hour >= 12 ? 'P' : 'A');
                else out += p.hour >= 12 ? "PM" : "AM";
                break;
            // The two-digit year stays non-negative before year 0, so year -1 prints 99.
            case K::Year2: appendPadded(out, ((p.year % 100) + 100) % 100, 2); break;
            case K::Year4: out += std::to_string(p.year); break;
            case K::Month: appendPadded(out, p.month, 1); break;
            case K::Month2: appendPadded(out, p.month, 2); break;
            case K::MonthName: out += kMonths[static_cast<std::size_t>(p.month - 1)]; break;
            case K::MonthLong: out += kMonthNames[static_cast<std::size_t>(p.month - 1)]; break;
            case K::MonthLetter: out += kMonths[static_cast<std::size_t>(p.month - 1)][0]; break;
            case K::Weekday: {
                // The day count is floored from serial 0, which is 1899-12-30, a Saturday; day 0
                // gives index (0 + 7 + 6) % 7 = 6, that is Saturday.
                long long days = p.instantMs / kMsPerDay - (p.instantMs % kMsPerDay < 0 ? 1 : 0);
                std::string_view name = kWeekdays[static_cast<std::size_t>(((days % 7) + 7 + 6) % 7)];
                out += t.width == 3 ? name.substr(0, 3) : name;
                break;
            }
            case K::Day: appendPadded(out, p.day, 1); break;
            case K::Day2: appendPadded(out, p.day, 2); break;
            case K::Hour: appendPadded(out, hour, 1); break;
            case K::Hour2: appendPadded(out, hour, 2); break;
            case K::Minute: appendPadded(out, p.minute, 1); break;
            case K::Minute2: appendPadded(out, p.minute, 2); break;
            case K::Second: appendPadded(out, p.second, 1); break;
            case K::Second2: appendPadded(out, p.second, 2); break;
            case K::SecondFraction: {
                int ms = p.millisecond;
                // Milliseconds are truncated to the digits shown, so 456 ms at width 2 prints
                // ".45".
                for (int k = t.width; k < 3; ++k) ms /= 10;
                out += '.';
                appendPadded(out, ms, t.width);
                break;
            }
            // Elapsed fields print whole units of the total; 1.5 days under [h] gives 36.
            case K::ElapsedHours: appendPadded(out, totalMs / 3'600'000, t.width); break;
            case K::ElapsedMinutes: appendPadded(out, totalMs / 60'000, t.width); break;
            case K::ElapsedSeconds: appendPadded(out, totalMs / 1000, t.width); break;
        }
    }
    return true;
}

}  // namespace qz
