// Exact-match lookups over ranges that do not change within a recalculation:
// each range read once into hash maps, then every lookup is one probe.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

#include "engine/formula/evaluator.h"

namespace qz {

class LookupIndex {
public:
    // The offset of the first cell of `line` (one row or one column of cells
    // on an engine sheet) equal to `value`: numbers to numbers, texts to texts
    // ignoring letter case, booleans to booleans. Wildcards are not read here.
    std::optional<std::size_t> find(const EvalContext& ctx, std::size_t sheet, const RefRect& line,
                                    const CellValue& value);

private:
    struct Line {
        std::unordered_map<double, std::size_t> numbers;
        std::unordered_map<std::string, std::size_t> texts;  // lower-cased
        std::optional<std::size_t> isTrue, isFalse;
    };
    std::map<std::tuple<std::size_t, long long, long long, long long, long long>, Line> lines_;
};

}  // namespace qz
