// Formula text to trees (recursive descent), the per-workbook parse cache,
// and two text-level tools: the reference scanner and the formula mover.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formula/ast.h"
#include "engine/model/workbook.h"

namespace qz {

// Nesting past the parser's limit: a failure that is not a FormulaError
// (recalculation turns it into #VALUE! with this message).
struct FormulaDepthError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws FormulaError (or FormulaDepthError).
NodePtr parseFormula(std::string_view text);

// The tree of a cell's formula, parsed once and shared by every copy of the
// cell. Throws like parseFormula.
NodePtr parsedFormula(const Formula& formula);

// Parse through a cache keyed by formula text, shared between a workbook and
// its copies (safe to call from several threads).
NodePtr cachedParse(const Workbook& wb, const std::string& text);

struct ReferenceSpan {
    long long r1 = 0, c1 = 0, r2 = 0, c2 = 0;  // normalised
    std::optional<std::string> sheet;
    std::optional<std::string> book;
    std::optional<ExternalRef> external;
    std::size_t start = 0, end = 0;  // offsets into the text as given (end exclusive)
    std::string text;                // as written, prefix included
};
std::vector<ReferenceSpan> scanReferences(std::string_view text);

std::string shiftSharedFormula(std::string_view text, long long fromRow, long long fromCol, long long toRow,
                               long long toCol);

}  // namespace qz
