/*
 * Builds, once, the ordered list of functions suggested while a formula is typed, and matches the
 * name before the caret against it. The fixed list puts common functions first with written hints,
 * keeping only those findFunction knows. The rest of the evaluator's table follows in the order
 * functionTable gives it, with hints built from its argument text. suggestionsAt finds the name
 * run before the caret and returns matching entries with the run's offsets, so the caller can
 * replace the typed text.
 */
#include "window/editor/function_catalogue.h"

#include <algorithm>

#include "engine/formula/functions.h"

namespace qz {

namespace {

// The commonest functions first, in this order and with these hints; the
// evaluator's table decides which of them exist and adds the rest.
constexpr std::pair<const char*, const char*> kOffered[] = {
    {"SUM", "SUM(number1, [number2], …)"},
    {"SUMIF", "SUMIF(range, criteria, [sum_range])"},
    {"AVERAGE", "AVERAGE(number1, [number2], …)"},
    {"COUNT", "COUNT(value1, [value2], …)"},
    {"COUNTA", "COUNTA(value1, [value2], …)"},
    {"COUNTIF", "COUNTIF(range, criteria)"},
    {"MAX", "MAX(number1, [number2], …)"},
    {"MIN", "MIN(number1, [number2], …)"},
    {"IF", "IF(logical_test, value_if_true, [value_if_false])"},
    {"IFERROR", "IFERROR(value, value_if_error)"},
    {"AND", "AND(logical1, [logical2], …)"},
    {"OR", "OR(logical1, [logical2], …)"},
    {"NOT", "NOT(logical)"},
    {"ABS", "ABS(number)"},
    {"ROUND", "ROUND(number, num_digits)"},
    {"LEFT", "LEFT(text, [num_chars])"},
    {"RIGHT", "RIGHT(text, [num_chars])"},
    {"LEN", "LEN(text)"},
    {"FIND", "FIND(find_text, within_text, [start_num])"},
    {"SEARCH", "SEARCH(find_text, within_text, [start_num])"},
    {"CELL", "CELL(info_type, [reference])"},
    {"N", "N(value)"},
    {"T", "T(value)"},
};

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

}  // namespace

const std::vector<CatalogueEntry>& functionCatalogue() {
    // The lambda runs on the first call only; later calls return the same vector.
    static const std::vector<CatalogueEntry> entries = [] {
        std::vector<CatalogueEntry> out;
        for (const auto& [name, hint] : kOffered)
            if (findFunction(name)) out.push_back({QString::fromUtf8(name), QString::fromUtf8(hint)});
        // Then every other function of the table, by name, with the table's hint
        // (AVG is another name for AVERAGE; COLORFUNCTION is not offered).
        for (const FunctionInfo& f : functionTable()) {
            const QString name = QString::fromUtf8(f.name.data(), static_cast<qsizetype>(f.name.size()));
            // The any_of check keeps a function from the fixed list from appearing twice; its cost
            // is paid once.
            if (f.name == "AVG" || f.name == "COLORFUNCTION" || std::any_of(out.begin(), out.end(), [&](const CatalogueEntry& e) { return e.name == name; }))
                continue;
            QString args = QString::fromUtf8(f.args.data(), static_cast<qsizetype>(f.args.size()));
            // The table writes three dots, the fixed hints an ellipsis character: args "value1,
            // ..." give the hint "NAME(value1, …)".
            args.replace(QStringLiteral("..."), QStringLiteral("…"));
            out.push_back({name, name + u'(' + args + u')'});
        }
        return out;
    }();
    return entries;
}

Suggestions suggestionsAt(const QString& text, int caret) {
    Suggestions s;
    if (!text.startsWith(QLatin1Char('='))) return s;
    caret = std::clamp(caret, 0, static_cast<int>(text.size()));
    // The backward scan stops at index 1, so the leading "=" never joins the name; "=SU" with
    // caret 3 gives start 1.
    int start = caret;
    while (start > 1 && (isAsciiLetter(text[start - 1]) || isAsciiDigit(text[start - 1]))) --start;
    // A name starts with a letter: skip leading digits of the run.
    while (start < caret && !isAsciiLetter(text[start])) ++start;
    // An empty or all-digit run gives nothing: in "=A1+12" with the caret at the end, the run "12"
    // is skipped to the caret.
    if (start >= caret) return s;
    // A run right after a quote, as in a quoted sheet name, gets no suggestions.
    if (start > 0 && (text[start - 1] == u'"' || text[start - 1] == u'\'')) return s;
    // Upper-casing lets "=su" match SUM; names are compared as stored in the catalogue.
    const QString typed = text.mid(start, caret - start).toUpper();
    for (const CatalogueEntry& e : functionCatalogue()) {
        if (!e.name.startsWith(typed)) continue;
        s.entries.push_back(e);
        // The catalogue's order decides which matches survive the cap.
        if (static_cast<int>(s.entries.size()) == kMaxSuggestions) break;
    }
    // The offsets are set even when no entry matched; active() tests the entries.
    s.start = start;
    s.end = caret;
    return s;
}

}  // namespace qz
