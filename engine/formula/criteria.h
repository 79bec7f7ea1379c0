// Criteria of SUMIF and COUNTIF: "=x", ">5", "<>a*", a number, a boolean...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/model/value.h"

namespace qz {

struct Criterion {
    std::string op = "=";           // "=", "<>", "<", ">", "<=", ">="
    std::string raw;                // the operand text
    std::string folded;             // raw lower-cased, for equality tests
    std::optional<double> number;   // raw read as a number
    std::optional<std::u32string> wildcard;  // op "=" with * or ?: the lower-cased pattern
    bool matchNone = false;         // an empty criteria cell
};

// Errors fail with their error.
Criterion parseCriterion(const CellValue& v);
bool matchesCriterion(const CellValue& v, const Criterion& c);

// Whole-text match of a * / ? pattern (already lower-cased) against a text,
// ignoring letter case; neither wildcard matches a line break.
bool wildcardMatches(const std::u32string& pattern, std::string_view text);

// Locale-aware comparison ignoring letter case but not accents (collation at
// secondary strength for the user's default locale). Safe from any thread.
int collateIgnoringCase(std::string_view a, std::string_view b);

}  // namespace qz
