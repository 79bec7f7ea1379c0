// Where each merged cell's content lives, answered from the merge rectangles
// themselves: building and querying cost in proportion to the number of
// merges, never to the cells they cover (one merge may span the whole sheet).
#pragma once

#include <optional>
#include <vector>

#include "engine/model/geometry.h"

namespace qz {

class MergeIndex {
public:
    // Built from merges in list order; corners may stand in any order. Where
    // merges overlap (only damaged files have that), the later one wins.
    explicit MergeIndex(const std::vector<CellRange>& merges = {});

    // The first corner, as written, of the merge covering the cell.
    std::optional<CellAddress> find(long long row, long long col) const;
    bool empty() const { return byTop_.empty(); }
    bool operator==(const MergeIndex& o) const { return byTop_ == o.byTop_; }

private:
    struct Entry {
        CellRange box;       // normalised
        CellAddress first;   // as written
        std::size_t order;   // position in the merge list
        bool operator==(const Entry&) const = default;
    };
    void collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t upto, long long row, long long col,
                 const Entry*& best) const;

    std::vector<Entry> byTop_;          // sorted by top row
    std::vector<int> maxBottom_;        // segment tree over byTop_: the lowest bottom row below each node
};

}  // namespace qz
