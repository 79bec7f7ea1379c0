#include "engine/model/goto.h"

#include <cstdint>

#include "engine/model/address.h"
#include "engine/model/text_trim.h"

namespace qz {

std::optional<CellRange> parseGoTo(std::string_view text) {
    std::string t;
    for (char c : trimUnicodeSpace(text))
        if (c != '$') t += c;
    auto colon = t.find(':');
    if (colon == std::string::npos) {
        auto a = tryParseA1(t);
        if (!a || a->row < 1 || a->col < 1 || a->row > INT32_MAX || a->col > INT32_MAX) return std::nullopt;
        return CellRange{int(a->row), int(a->col), int(a->row), int(a->col)};
    }
    auto a = tryParseA1(t.substr(0, colon));
    if (!a || a->row < 1 || a->col < 1 || a->row > INT32_MAX || a->col > INT32_MAX) return std::nullopt;
    auto b = tryParseA1(t.substr(colon + 1));
    if (!b || b->row < 1 || b->col < 1 || b->row > INT32_MAX || b->col > INT32_MAX)
        return CellRange{int(a->row), int(a->col), int(a->row), int(a->col)};
    return CellRange{int(a->row), int(a->col), int(b->row), int(b->col)};
}

}  // namespace qz
