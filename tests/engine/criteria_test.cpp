// Criteria of SUMIF / COUNTIF: reading them, and matching values.
#include <gtest/gtest.h>

#include "engine/formula/criteria.h"
#include "engine/formula/unicode_text.h"

using namespace qz;

namespace {
// Short builders so each table row fits on one line.
CellValue num(double d) { return CellValue::number(d); }
CellValue txt(const std::string& s) { return CellValue::text(s); }
}  // namespace

TEST(Criteria, Parse) {
    // Each row holds the criterion value and what parsing should yield: the operator, the text
    // left after it, the number that text reads as if any, and whether a wildcard pattern is
    // built.
    struct Case { CellValue v; const char* op; const char* raw; std::optional<double> number; bool wildcard; };
    // A number or boolean criterion reads as "=" with its numeric value, so TRUE gives 1. Text has
    // a leading operator split off. A wildcard pattern is built only when the operator is "=" and
    // the text holds "*" or "?".
    const std::vector<Case> cases = {
        {num(3), "=", "3", 3.0, false},
        {CellValue::boolean(true), "=", "TRUE", 1.0, false},
        {txt(">=10"), ">=", "10", 10.0, false},
        {txt("<>"), "<>", "", std::nullopt, false},
        {txt("<x"), "<", "x", std::nullopt, false},
        {txt("=a*"), "=", "a*", std::nullopt, true},
        {txt("<>a*"), "<>", "a*", std::nullopt, false},  // wildcards only for "="
        {txt("= "), "=", " ", 0.0, false},                // white space alone reads as 0
        {txt(">\n5"), "=", ">\n5", std::nullopt, false},  // a line break: the whole text, op "="
        {txt("abc"), "=", "abc", std::nullopt, false},
        {txt("?"), "=", "?", std::nullopt, true},
        {txt("~*"), "=", "~*", std::nullopt, true},       // "~" escapes nothing
    };
    // Every row parses to a usable criterion; matchNone is expected only from the empty cell
    // below.
    for (const Case& c : cases) {
        Criterion cr = parseCriterion(c.v);
        EXPECT_EQ(cr.op, c.op) << describe(c.v);
        EXPECT_EQ(cr.raw, c.raw) << describe(c.v);
        EXPECT_EQ(cr.number, c.number) << describe(c.v);
        EXPECT_EQ(cr.wildcard.has_value(), c.wildcard) << describe(c.v);
        EXPECT_FALSE(cr.matchNone);
    }
    // An empty criteria cell sets matchNone, while an error value as criterion throws FormulaError
    // rather than parsing.
    EXPECT_TRUE(parseCriterion(CellValue()).matchNone);
    EXPECT_THROW(parseCriterion(CellValue::errorCode("#N/A")), FormulaError);
}

TEST(Criteria, Match) {
    struct Case { CellValue criterion; CellValue value; bool match; };
    // Text compares without regard to case, so "x" matches "X". An empty criterion matches an
    // empty cell and empty text but not the number 0. Numbers and numeric text match each other
    // both ways.
    const std::vector<Case> cases = {
        {txt(">2"), num(3), true},
        {txt(">2"), txt("3"), true},
        {txt(">2"), txt("b"), true},   // text after "2" in collation order
        {txt(">2"), CellValue(), false},
        {txt("*"), CellValue(), true},
        {txt("*"), num(12), true},
        {txt("1*"), num(12), true},
        {txt("x"), txt("X"), true},
        {txt("<>x"), txt("X"), false},
        {txt("<>x"), CellValue(), true},
        {txt(""), CellValue(), true},
        {txt(""), txt(""), true},
        {txt(""), num(0), false},
        {txt("true"), CellValue::boolean(true), true},
        {CellValue::boolean(true), num(1), true},
        {num(3), txt("3"), true},
        {txt("=3"), num(3), true},
        {txt("*"), CellValue::errorCode("#N/A"), false},  // errors never match
        {txt("<>1"), CellValue::errorCode("#N/A"), false},
        {CellValue(), CellValue(), false},                 // an empty criteria cell matches nothing
        {txt("a?c"), txt("abc"), true},
        {txt("a?c"), txt("ac"), false},
        {txt("a*c"), txt("a\nc"), false},                  // no wildcard crosses a line break
        {txt("a?c"), txt("a\nc"), false},
        {txt("*b"), txt("a\nb"), false},
        {txt("É*"), txt("école"), true},
        {txt("a*b*c"), txt("aXbYc"), true},
        {txt("a*b*c"), txt("aXbY"), false},
    };
    // Each criterion is parsed afresh for its row, so no parsed state carries between rows.
    for (const Case& c : cases)
        EXPECT_EQ(matchesCriterion(c.value, parseCriterion(c.criterion)), c.match)
            << describe(c.criterion) << " against " << describe(c.value);
}

// The pattern is lowered and turned into code points before the call, while the subject stays
// UTF-8. With 2000 letters and 30 stars, a matcher that retries each star's span would not finish,
// so both calls returning at all is the check.
TEST(Criteria, WildcardMatchingStaysLinearOnHostilePatterns) {
    // Backtracking matchers explode on these; the table matcher does not.
    std::u32string pattern = codePoints(lowerText(std::string(30, '*') + "b"));
    EXPECT_FALSE(wildcardMatches(pattern, std::string(2000, 'a')));
    // The trailing "b" proves the stars still match the whole run of letters.
    EXPECT_TRUE(wildcardMatches(pattern, std::string(2000, 'a') + "b"));
}

TEST(Criteria, CollationIgnoresCaseNotAccents) {
    // Case folds to equal, but accents stay distinct; "á" still sorts before "b" rather than after
    // it.
    EXPECT_EQ(collateIgnoringCase("ABC", "abc"), 0);
    EXPECT_LT(collateIgnoringCase("á", "b"), 0);
    EXPECT_NE(collateIgnoringCase("é", "e"), 0);
    EXPECT_GT(collateIgnoringCase("b", "A"), 0);
}
