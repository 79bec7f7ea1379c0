/*
 * Copy-on-write writes to chain heights: set copies a shared chunk the first time it changes one
 * of its entries since the last freeze and marks it owned, so later writes go straight in; max
 * scans every chunk present.
 */
#include "engine/recalc/memo.h"

#include <algorithm>

namespace qz {

void ChainHeights::set(std::size_t sheet, std::size_t slot, std::uint32_t h) {
    auto& v = chunks_[sheet];
    const std::size_t b = slot / CellStore::kBlockSize;
    if (b >= v.size()) {
        // A zero past the end needs no chunk, since missing chunks read as zero.
        if (h == 0) return;
        v.resize(b + 1);
    }
    const std::size_t i = slot % CellStore::kBlockSize;
    if (v[b] && (*v[b])[i] == h) return;  // unchanged: keep the chunk shared
    if (!v[b] && h == 0) return;
    if (owned_.size() <= sheet) owned_.resize(sheet + 1);
    auto& owned = owned_[sheet];
    if (owned.size() <= b) owned.resize(b + 1, false);
    if (!owned[b]) {
        v[b] = v[b] ? std::make_shared<const Chunk>(*v[b]) : std::make_shared<const Chunk>(Chunk{});
        owned[b] = true;
    }
    // The chunk is this holder's own copy: writing through it is safe.
    const_cast<Chunk&>(*v[b])[i] = h;
}

std::uint32_t ChainHeights::max() const {
    std::uint32_t m = 0;
    for (const auto& v : chunks_)
        for (const auto& c : v)
            if (c) m = std::max(m, *std::max_element(c->begin(), c->end()));
    return m;
}

}  // namespace qz
