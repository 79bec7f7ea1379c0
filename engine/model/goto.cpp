/*
 * Reads the Go To text as one cell or a rectangle. The ends are trimmed and every dollar sign is
 * dropped before parsing.
 */
#include "engine/model/goto.h"

#include <cstdint>

#include "engine/model/address.h"
#include "engine/model/geometry.h"
#include "engine/model/text_trim.h"

namespace qz {

std::optional<CellRange> parseGoTo(std::string_view text) {
    std::string t;
    for (char c : trimUnicodeSpace(text))
        if (c != '$') t += c;
    auto colon = t.find(':');
    if (colon == std::string::npos) {
        auto a = tryParseA1(t);
        if (!a || !onSheet(a->row, a->col)) return std::nullopt;
        return CellRange{int(a->row), int(a->col), int(a->row), int(a->col)};
    }
    auto a = tryParseA1(t.substr(0, colon));
    if (!a || !onSheet(a->row, a->col)) return std::nullopt;
    auto b = tryParseA1(t.substr(colon + 1));
    // An unreadable or off-sheet second corner falls back to the first cell alone rather than
    // failing. Corners are kept as written, not reordered.
    if (!b || !onSheet(b->row, b->col))
        return CellRange{int(a->row), int(a->col), int(a->row), int(a->col)};
    return CellRange{int(a->row), int(a->col), int(b->row), int(b->col)};
}

}  // namespace qz
