// Formula text to trees (recursive descent over the formula lexer), the
// parse cache, and two text-level tools: the reference scanner and the
// formula mover.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formula/ast.h"
#include "engine/formula/lexer.h"
#include "engine/model/workbook.h"

namespace qz {

// Nesting past the parser's limit: a failure that is not a FormulaError
// (recalculation turns it into #VALUE! with this message).
struct FormulaDepthError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Depth limits of the parser.
//  - Nesting: every parenthesis, function argument list, prefix sign and
//    right operand of "^" opens one level; more than kMaxFormulaNesting open
//    levels fail. This bounds the parser's own recursion.
//  - Tree depth: no path from the root to a leaf may hold more than
//    kMaxFormulaTreeDepth nodes (a chain such as 1+2+...+n counts one level per
//    operator). This bounds the recursion of anything walking a tree
//    (evaluator, destructor) and allows sums of several hundred terms.
// Both throw FormulaDepthError with kFormulaDepthMessage.
inline constexpr int kMaxFormulaNesting = 256;
inline constexpr int kMaxFormulaTreeDepth = 1024;
inline constexpr const char* kFormulaDepthMessage = "Formula is nested too deeply";

// Throws FormulaError (or FormulaDepthError). Removes one leading "=".
// Never throws AddressError: a bad column such as in A1$2 is FormulaError
// {#VALUE!, "Bad column A1"}, what recalculation would store.
NodePtr parseFormula(std::string_view text);

// The tree of a cell's formula, parsed once and shared by every copy of the
// cell (through Formula's parse slot). A failure is remembered in the slot
// too and thrown again on every call, exactly as parsing again would.
// Throws like parseFormula.
NodePtr parsedFormula(const Formula& formula);

// Parse through a cache keyed by formula text, shared between a workbook and
// its copies (process-wide, guarded by a mutex, cleared when it passes
// kParseCacheLimit entries; safe to call from several threads). Failed parses
// are not remembered: they fail again on the next call.
inline constexpr std::size_t kParseCacheLimit = 200000;
NodePtr cachedParse(const Workbook& wb, const std::string& text);
// Test and memory helpers for the text cache.
std::size_t parseCacheSize();
void clearParseCache();

struct ReferenceSpan {
    long long r1 = 0, c1 = 0, r2 = 0, c2 = 0;  // normalised
    std::optional<std::string> sheet;          // absent: no prefix, or an empty sheet name
    std::optional<std::string> book;           // the external file, or its path when the file is empty
    std::optional<ExternalRef> external;
    // Byte offsets into the UTF-8 text as given, counting a leading "="
    // (end exclusive). For ASCII text they equal character offsets.
    std::size_t start = 0, end = 0;
    std::string text;                // as written, prefix included
};
// Never fails; text it does not understand is skipped.
std::vector<ReferenceSpan> scanReferences(std::string_view text);

// Moves the relative references of a formula (shared formulas). Never fails;
// the result has no leading "=".
std::string shiftSharedFormula(std::string_view text, long long fromRow, long long fromCol, long long toRow,
                               long long toCol);

}  // namespace qz
