/*
 * Tests cell values against criteria. parseCriterion splits a criterion value into an operator
 * prefix and an operand, working out the operand's lower-cased text, its number and, for "=" with
 * * or ?, a wildcard pattern. matchesCriterion then tries the wildcard, then a numeric comparison,
 * then exact lower-cased equality for "=" and "<>" or locale collation for the ordering operators.
 * Collation uses one ICU collator per thread, cloned from a prototype built once at secondary
 * strength.
 */
#include "engine/formula/criteria.h"

#include <memory>
#include <mutex>
#include <vector>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include "engine/formula/coerce.h"
#include "engine/formula/unicode_text.h"
#include "engine/model/numeric_text.h"

namespace qz {

namespace {

// Line feed, carriage return, and the Unicode line and paragraph separators.
bool isLineBreak(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; }

bool hasLineBreak(std::string_view s) {
    for (char32_t c : codePoints(s))
        if (isLineBreak(c)) return true;
    return false;
}

// The collator for the user's locale is built once; each thread compares with
// its own clone, since one ICU collator must not serve two threads at once.
const icu::Collator* prototypeCollator() {
    static std::unique_ptr<icu::Collator> proto = [] {
        UErrorCode status = U_ZERO_ERROR;
        // A C/POSIX environment names no language; ICU maps it to en_US_POSIX,
        // whose collation orders ASCII by code point (case first), so use root then.
        icu::Locale locale = icu::Locale::getDefault();
        if (std::string_view(locale.getVariant()) == "POSIX") locale = icu::Locale::getRoot();
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(locale, status));
        // If the locale gives no collator, root is tried; if that also fails the prototype is null
        // and comparisons fall back to code-unit order.
        if (U_FAILURE(status) || !c) {
            status = U_ZERO_ERROR;
            c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        }
        // At secondary strength letters and accents count but case does not, so "abc" and "ABC"
        // compare equal.
        if (c) c->setStrength(icu::Collator::SECONDARY);
        return c;
    }();
    return proto.get();
}

icu::Collator* threadCollator() {
    thread_local std::unique_ptr<icu::Collator> mine;
    // Each thread clones once, on its first comparison, and keeps the clone for its lifetime.
    if (!mine)
        if (const icu::Collator* proto = prototypeCollator()) mine.reset(proto->clone());
    return mine.get();
}

bool compareWith(const std::string& op, int sign) {
    if (op == "=") return sign == 0;
    if (op == "<>") return sign != 0;
    if (op == "<") return sign < 0;
    if (op == ">") return sign > 0;
    if (op == "<=") return sign <= 0;
    // Any text other than the five above is taken as ">=", so op must be one of the six prefixes.
    return sign >= 0;  // ">="
}

// Numeric comparison by operator (not-a-number compares unequal to everything).
bool compareNumbers(const std::string& op, double a, double b) {
    if (op == "=") return a == b;
    if (op == "<>") return a != b;
    if (op == "<") return a < b;
    if (op == ">") return a > b;
    if (op == "<=") return a <= b;
    return a >= b;
}

}  // namespace

int collateIgnoringCase(std::string_view a, std::string_view b) {
    icu::Collator* coll = threadCollator();
    if (!coll) {  // no collation data at all: fall back to code-unit order of the lower-cased texts
        return compareUtf16(lowerText(a), lowerText(b));
    }
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = coll->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                           icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_FAILURE(status)) return compareUtf16(lowerText(a), lowerText(b));
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// The pattern must already be lower case, as parseCriterion's folded text is; the text is
// lower-cased here. A star matches any run of characters and a question mark one character,
// neither crossing a line break; other characters match exactly. For "a*c" against "abc" row goes
// [0,1,1,0], [0,0,1,0], [0,0,1,1], so it matches.
bool wildcardMatches(const std::u32string& pattern, std::string_view text) {
    std::u32string t = codePoints(lowerText(text));
    const std::size_t m = pattern.size();
    // row[j]: the first j pattern characters match the text read so far.
    std::vector<char> row(m + 1, 0), next(m + 1, 0);
    row[0] = 1;
    // Leading stars match the empty prefix, so "*" matches "".
    for (std::size_t j = 1; j <= m && pattern[j - 1] == U'*'; ++j) row[j] = 1;
    for (char32_t ch : t) {
        bool brk = isLineBreak(ch);
        bool any = false;
        // The empty pattern cannot match once a character has been read.
        next[0] = 0;
        for (std::size_t j = 1; j <= m; ++j) {
            char32_t p = pattern[j - 1];
            bool v;
            if (p == U'*')
                v = next[j - 1] || (row[j] && !brk);
            else if (p == U'?')
                v = row[j - 1] && !brk;
            else
                v = row[j - 1] && p == ch;
            next[j] = v;
            any = any || v;
        }
        // Once no pattern prefix matches, no later character can make one match again, so the scan
        // stops.
        if (!any) return false;
        row.swap(next);
    }
    return row[m] != 0;
}

Criterion parseCriterion(const CellValue& v) {
    Criterion c;
    switch (v.kind()) {
        case CellValue::Kind::Error: fail(v);
        // A null criterion matches no value.
        case CellValue::Kind::Null: c.matchNone = true; return c;
        // Numbers and booleans carry no operator prefix and keep the Criterion's default operator,
        // comparing by their number (TRUE as 1) or by their text.
        case CellValue::Kind::Number:
            c.raw = numberToText(v.asNumber());
            c.folded = lowerText(c.raw);
            c.number = v.asNumber();
            return c;
        case CellValue::Kind::Boolean:
            c.raw = v.asBoolean() ? "TRUE" : "FALSE";
            c.folded = lowerText(c.raw);
            c.number = v.asBoolean() ? 1.0 : 0.0;
            return c;
        case CellValue::Kind::Text: break;
    }
    const std::string& s = v.asText();
    c.raw = s;
    // Text holding a line break is taken whole, with no operator read from its start.
    if (!hasLineBreak(s)) {
        // Two-character operators come before their one-character prefixes, so "<=5" reads as "<="
        // and "5", not "<" and "=5".
        for (const char* op : {"<=", ">=", "<>", "<", ">", "="}) {
            std::string_view o(op);
            if (s.compare(0, o.size(), o) == 0) {
                c.op = op;
                c.raw = s.substr(o.size());
                break;
            }
        }
    }
    c.folded = lowerText(c.raw);
    // For ">=10" the operand is "10" and its number 10; an empty operand gets no number and
    // matches by text.
    if (!c.raw.empty()) c.number = numberFromText(c.raw);
    // Only "=" uses wildcards; "<>a*" compares the literal text "a*".
    if (c.op == "=" && c.raw.find_first_of("*?") != std::string::npos) c.wildcard = codePoints(c.folded);
    return c;
}

bool matchesCriterion(const CellValue& v, const Criterion& c) {
    // Error cells never match, not even "<>".
    if (c.matchNone || v.isError()) return false;
    if (c.wildcard) return wildcardMatches(*c.wildcard, toText(v));
    if (c.number) {
        // A value that does not read as a number falls through to the text comparison, so ">5"
        // against "abc" collates "abc" with "5".
        if (auto n = toNumber(v)) return compareNumbers(c.op, *n, *c.number);
    }
    std::string t = toText(v);
    // Equality is exact on lower-cased text, while the ordering operators collate, where accents
    // count but case does not.
    if (c.op == "=" || c.op == "<>") return (lowerText(t) == c.folded) == (c.op == "=");
    return compareWith(c.op, collateIgnoringCase(t, c.raw));
}

}  // namespace qz
