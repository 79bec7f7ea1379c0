#include "engine/model/cellstore.h"

#include <algorithm>

namespace qz {

namespace {
// Entries per shard before the index doubles. A copy that writes copies the
// list of shards, so fewer, larger shards keep each undo step small.
constexpr std::size_t kShardTarget = 512;

std::uint64_t mix(std::uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdULL;
    k ^= k >> 33;
    return k;
}
}  // namespace

CellStore::CellStore() { shards_.push_back(std::make_shared<Shard>()); }

std::size_t CellStore::Shard::find(std::uint64_t key) const {
    auto it = std::lower_bound(keys.begin(), keys.end(), key);
    return it != keys.end() && *it == key ? static_cast<std::size_t>(it - keys.begin()) : keys.size();
}

std::size_t CellStore::shardOf(std::uint64_t key) const { return mix(key) & (shards_.size() - 1); }

CellStore::Block& CellStore::mutBlock(std::size_t b) {
    auto& p = blocks_[b];
    if (p.use_count() > 1) p = std::make_shared<Block>(*p);
    return *p;
}

CellStore::Shard& CellStore::mutShard(std::size_t s) {
    auto& p = shards_[s];
    if (p.use_count() > 1) p = std::make_shared<Shard>(*p);
    return *p;
}

void CellStore::checkIndexed() const {
    // A reader that forgot finishAppends would see a stale index; build it now
    // rather than answer wrongly (the store is still private to its builder).
    if (appending_) const_cast<CellStore*>(this)->finishAppends();
}

std::optional<std::size_t> CellStore::slotOf(long long row, long long col) const {
    checkIndexed();
    auto key = packAddress(row, col);
    if (!key) return std::nullopt;
    const Shard& shard = *shards_[shardOf(*key)];
    const std::size_t i = shard.find(*key);
    if (i == shard.keys.size()) return std::nullopt;
    return shard.positions[i];
}

const Cell* CellStore::atSlot(std::size_t slot) const {
    if (slot >= slots_) return nullptr;
    const Cell& c = blocks_[slot / kBlockSize]->cells[slot % kBlockSize];
    return c.row == 0 ? nullptr : &c;
}

Cell* CellStore::mutAtSlot(std::size_t slot) {
    if (slot >= slots_) return nullptr;
    Cell& c = mutBlock(slot / kBlockSize).cells[slot % kBlockSize];
    return c.row == 0 ? nullptr : &c;
}

const Cell* CellStore::find(long long row, long long col) const {
    auto s = slotOf(row, col);
    return s ? atSlot(*s) : nullptr;
}

Cell* CellStore::findMut(long long row, long long col) {
    auto s = slotOf(row, col);
    return s ? mutAtSlot(*s) : nullptr;
}

void CellStore::insertIndex(std::uint64_t key, std::uint32_t slot) {
    Shard& shard = mutShard(shardOf(key));
    const auto at = std::lower_bound(shard.keys.begin(), shard.keys.end(), key) - shard.keys.begin();
    shard.keys.insert(shard.keys.begin() + at, key);
    shard.positions.insert(shard.positions.begin() + at, slot);
}

void CellStore::rebuildIndex(std::size_t shardCount) {
    std::vector<std::shared_ptr<Shard>> fresh(shardCount);
    for (auto& s : fresh) s = std::make_shared<Shard>();
    shards_.swap(fresh);
    // Each shard sized exactly (counted first), filled in slot order, then sorted by key.
    std::vector<std::uint32_t> counts(shardCount);
    for (std::size_t slot = 0; slot < slots_; ++slot)
        if (const Cell* c = atSlot(slot)) ++counts[shardOf(*packAddress(c->row, c->col))];
    for (std::size_t i = 0; i < shardCount; ++i) {
        shards_[i]->keys.reserve(counts[i]);
        shards_[i]->positions.reserve(counts[i]);
    }
    for (std::size_t slot = 0; slot < slots_; ++slot) {
        const Cell* c = atSlot(slot);
        if (!c) continue;
        const std::uint64_t key = *packAddress(c->row, c->col);
        Shard& shard = *shards_[shardOf(key)];
        shard.keys.push_back(key);
        shard.positions.push_back(static_cast<std::uint32_t>(slot));
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
    for (auto& sp : shards_) {
        Shard& shard = *sp;
        if (std::is_sorted(shard.keys.begin(), shard.keys.end())) continue;
        order.clear();
        for (std::size_t i = 0; i < shard.keys.size(); ++i) order.emplace_back(shard.keys[i], shard.positions[i]);
        std::sort(order.begin(), order.end());
        for (std::size_t i = 0; i < order.size(); ++i) {
            shard.keys[i] = order[i].first;
            shard.positions[i] = order[i].second;
        }
    }
}

Cell& CellStore::append(int row, int col, int styleId) {
    if (!packAddress(row, col)) return ensure(row, col, styleId);  // the guarded path
    appending_ = true;
    return pushCell(row, col, styleId);
}

Cell& CellStore::pushCell(int row, int col, int styleId) {
    if (slots_ % kBlockSize == 0) {
        blocks_.push_back(std::make_shared<Block>());
        blocks_.back()->cells.reserve(kBlockSize);
    }
    Block& b = mutBlock(slots_ / kBlockSize);
    Cell c;
    c.row = row;
    c.col = col;
    c.styleId = styleId;
    b.cells.push_back(std::move(c));
    ++slots_;
    ++live_;
    return b.cells.back();
}

void CellStore::finishAppends() {
    if (!appending_) return;
    appending_ = false;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> keys;
    keys.reserve(live_);
    for (std::size_t slot = 0; slot < slots_; ++slot) {
        const Cell& c = blocks_[slot / kBlockSize]->cells[slot % kBlockSize];
        if (c.row != 0) keys.emplace_back(*packAddress(c.row, c.col), static_cast<std::uint32_t>(slot));
    }
    std::sort(keys.begin(), keys.end());
    // Duplicates: the first slot takes the last content, later slots go.
    bool removed = false;
    for (std::size_t i = 0; i < keys.size();) {
        std::size_t j = i + 1;
        while (j < keys.size() && keys[j].first == keys[i].first) ++j;
        if (j - i > 1) {
            std::size_t first = keys[i].second, last = keys[j - 1].second;
            Cell& dst = mutBlock(first / kBlockSize).cells[first % kBlockSize];
            dst = blocks_[last / kBlockSize]->cells[last % kBlockSize];
            for (std::size_t k = i + 1; k < j; ++k) {
                std::size_t s = keys[k].second;
                mutBlock(s / kBlockSize).cells[s % kBlockSize] = Cell{};
                --live_;
            }
            removed = true;
        }
        i = j;
    }
    std::size_t shards = 1;
    while (live_ > shards * kShardTarget) shards *= 2;
    if (removed && slots_ - live_ > kBlockSize && slots_ - live_ > live_) {
        compact();  // rebuilds the index too
        return;
    }
    rebuildIndex(shards);
}

Cell& CellStore::ensure(int row, int col, int styleId) {
    checkIndexed();
    if (auto s = slotOf(row, col)) return *mutAtSlot(*s);
    auto key = packAddress(row, col);
    if (!key) {
        // Addresses outside the packable range cannot be stored; callers keep
        // within real sheet sizes, so this only guards against misuse.
        static thread_local Cell scratch;
        scratch = Cell{};
        return scratch;
    }
    std::size_t slot = slots_;
    Cell& cell = pushCell(row, col, styleId);
    if (live_ > shards_.size() * kShardTarget) {
        rebuildIndex(shards_.size() * 2);
    } else {
        insertIndex(*key, static_cast<std::uint32_t>(slot));
    }
    return cell;
}

bool CellStore::erase(long long row, long long col) {
    checkIndexed();
    auto key = packAddress(row, col);
    if (!key) return false;
    if (shards_[shardOf(*key)]->find(*key) == shards_[shardOf(*key)]->keys.size()) return false;
    Shard& shard = mutShard(shardOf(*key));
    const std::size_t i = shard.find(*key);
    const std::size_t slot = shard.positions[i];
    shard.keys.erase(shard.keys.begin() + static_cast<std::ptrdiff_t>(i));
    shard.positions.erase(shard.positions.begin() + static_cast<std::ptrdiff_t>(i));
    Cell& c = mutBlock(slot / kBlockSize).cells[slot % kBlockSize];
    c = Cell{};  // row 0: removed
    --live_;
    if (slots_ - live_ > kBlockSize && slots_ - live_ > live_) compact();
    return true;
}

void CellStore::compact() {
    std::vector<std::shared_ptr<Block>> fresh;
    std::size_t n = 0;
    for (std::size_t slot = 0; slot < slots_; ++slot) {
        const Cell* c = atSlot(slot);
        if (!c) continue;
        if (n % kBlockSize == 0) {
            fresh.push_back(std::make_shared<Block>());
            fresh.back()->cells.reserve(kBlockSize);
        }
        fresh.back()->cells.push_back(*c);
        ++n;
    }
    blocks_.swap(fresh);
    slots_ = n;
    live_ = n;
    rebuildIndex(shards_.size());
}

void CellStore::clear() { *this = CellStore(); }

bool CellStore::sharesAllWith(const CellStore& o) const {
    if (blocks_.size() != o.blocks_.size() || shards_.size() != o.shards_.size()) return false;
    for (std::size_t i = 0; i < blocks_.size(); ++i)
        if (blocks_[i] != o.blocks_[i]) return false;
    for (std::size_t i = 0; i < shards_.size(); ++i)
        if (shards_[i] != o.shards_[i]) return false;
    return true;
}

}  // namespace qz
