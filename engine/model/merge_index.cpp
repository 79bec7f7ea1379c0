/*
 * Answers which merge covers a cell with work that grows with the number of merges, not with the
 * cells they cover. The constructor normalises each merge's corners, keeps its corner as written
 * and its list position, stable-sorts the entries by top row and builds a segment tree holding the
 * largest bottom row under each node. find binary-searches how many entries start at or above the
 * row. collect then walks the tree over that prefix, skipping subtrees whose bottoms all lie above
 * the row, and keeps the covering entry with the highest list position.
 */
#include "engine/model/merge_index.h"

#include <algorithm>

namespace qz {

namespace {

// Stores in tree[node] the largest bottom row of bottoms[lo, hi) and returns it; node's children
// sit at 2node+1 and 2node+2, the same layout collect walks.
int buildMax(std::vector<int>& tree, const std::vector<int>& bottoms, std::size_t node, std::size_t lo, std::size_t hi) {
    if (hi - lo == 1) return tree[node] = bottoms[lo];
    std::size_t mid = lo + (hi - lo) / 2;
    return tree[node] = std::max(buildMax(tree, bottoms, 2 * node + 1, lo, mid), buildMax(tree, bottoms, 2 * node + 2, mid, hi));
}

}  // namespace

MergeIndex::MergeIndex(const std::vector<CellRange>& merges) {
    byTop_.reserve(merges.size());
    for (std::size_t i = 0; i < merges.size(); ++i) {
        const CellRange& m = merges[i];
        CellRange box{std::min(m.r1, m.r2), std::min(m.c1, m.c2), std::max(m.r1, m.r2), std::max(m.c1, m.c2)};
        byTop_.push_back({box, CellAddress{m.r1, m.c1}, i});
    }
    // Stable, so merges sharing a top row keep their list order.
    std::stable_sort(byTop_.begin(), byTop_.end(), [](const Entry& a, const Entry& b) { return a.box.r1 < b.box.r1; });
    // With no merges the tree stays empty; find returns before indexing it.
    if (byTop_.empty()) return;
    std::vector<int> bottoms;
    bottoms.reserve(byTop_.size());
    for (const Entry& e : byTop_) bottoms.push_back(e.box.r2);
    // 4n slots are enough for every node index this halving layout reaches.
    maxBottom_.assign(4 * byTop_.size(), 0);
    buildMax(maxBottom_, bottoms, 0, 0, byTop_.size());
}

// Visits the merges among the first `upto` (those starting at or above the
// row) whose bottom reaches the row; subtrees ending above it are skipped.
void MergeIndex::collect(std::size_t node, std::size_t lo, std::size_t hi, std::size_t upto, long long row, long long col,
                         const Entry*& best) const {
    if (lo >= upto || maxBottom_[node] < row) return;
    if (hi - lo == 1) {
        const Entry& e = byTop_[lo];
        // Comparing order keeps the later merge where several cover the cell.
        if (col >= e.box.c1 && col <= e.box.c2 && (!best || e.order > best->order)) best = &e;
        return;
    }
    std::size_t mid = lo + (hi - lo) / 2;
    collect(2 * node + 1, lo, mid, upto, row, col, best);
    collect(2 * node + 2, mid, hi, upto, row, col, best);
}

std::optional<CellAddress> MergeIndex::find(long long row, long long col) const {
    if (byTop_.empty()) return std::nullopt;
    // Counts entries whose top row is at or above the row: tops 1, 3, 5 and row 4 give upto = 2.
    auto upto = static_cast<std::size_t>(
        std::upper_bound(byTop_.begin(), byTop_.end(), row, [](long long r, const Entry& e) { return r < e.box.r1; }) -
        byTop_.begin());
    const Entry* best = nullptr;
    collect(0, 0, byTop_.size(), upto, row, col, best);
    if (!best) return std::nullopt;
    return best->first;
}

}  // namespace qz
