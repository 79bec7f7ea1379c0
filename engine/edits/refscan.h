// The cell references in formula text, read from the formula lexer's
// tokens, with their sheet or workbook prefixes and the exact spans of every
// part, so the rewriters can replace references and copy every other byte
// unchanged.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formula/lexer.h"

namespace qz {

// One corner of a reference as written: "$"? letters "$"? digits, a whole word.
using RefCorner = lex::Corner;

struct RefToken {
    enum class Prefix : unsigned char { None, Sheet, External };
    Prefix prefix = Prefix::None;
    std::string sheet;           // Prefix::Sheet: the sheet name, quotes undone
    std::size_t start = 0;       // the whole reference, prefix included
    std::size_t cellStart = 0;   // first character after the "!" (or == start without prefix)
    std::size_t end = 0;         // exclusive
    RefCorner a, b;              // b == a for a single cell
    bool range = false;
};

// Every reference in the text, in order. String literals, error literals,
// numbers, function names and other identifiers are passed over. A leading
// "=" is allowed and counted in the offsets.
void scanFormulaReferences(std::string_view text, std::vector<RefToken>& out);

// The largest column a reference can name (three letters).
inline constexpr long long kMaxRefColumn = 18278;

// A sheet name as it must appear before "!" in a formula: as it is when it
// reads as a plain identifier that is not also a cell address, else quoted
// with inner quotes doubled.
std::string sheetNameForFormula(std::string_view name);

// The corner written back with new coordinates; parts that did not change
// keep their original text (letter case, leading zeros).
void appendCorner(std::string& out, const RefCorner& c, long long row, long long col);

}  // namespace qz
