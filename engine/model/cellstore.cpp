#include "engine/model/cellstore.h"

#include <algorithm>

namespace qz {

namespace {
// Entries per shard before the index doubles. A copy that writes copies the
// list of shards, so fewer, larger shards keep each undo step small.
constexpr std::size_t kShardTarget = 512;
// While appending, the keys of the first slots go into a small chunk and
// the rest into chunks large enough to be mapped apart from the heap: freed
// once the index is built, they give their memory back instead of leaving
// holes between the cells' blocks.
constexpr std::size_t kFirstKeys = 4096;
constexpr std::size_t kMoreKeys = std::size_t{1} << 22;  // 32 MB

std::pair<std::size_t, std::size_t> keyChunkOf(std::size_t slot) {
    if (slot < kFirstKeys) return {0, slot};
    return {1 + (slot - kFirstKeys) / kMoreKeys, (slot - kFirstKeys) % kMoreKeys};
}

std::size_t shardsFor(std::size_t cells) {
    std::size_t n = 1;
    while (cells > n * kShardTarget) n *= 2;
    return n;
}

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

template <class KeyAt>
void CellStore::buildIndex(std::size_t shardCount, const KeyAt& keyAt, bool keysSorted) {
    std::vector<std::shared_ptr<Shard>> fresh(shardCount);
    for (auto& s : fresh) s = std::make_shared<Shard>();
    shards_.swap(fresh);
    // Each shard sized exactly (counted first), filled in slot order.
    std::vector<std::uint32_t> counts(shardCount);
    for (std::size_t slot = 0; slot < slots_; ++slot)
        if (const std::uint64_t key = keyAt(slot)) ++counts[shardOf(key)];
    for (std::size_t i = 0; i < shardCount; ++i) {
        shards_[i]->keys.reserve(counts[i]);
        shards_[i]->positions.reserve(counts[i]);
    }
    for (std::size_t slot = 0; slot < slots_; ++slot) {
        const std::uint64_t key = keyAt(slot);
        if (!key) continue;
        Shard& shard = *shards_[shardOf(key)];
        shard.keys.push_back(key);
        shard.positions.push_back(static_cast<std::uint32_t>(slot));
    }
    if (keysSorted) return;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
    for (auto& sp : shards_) {
        Shard& shard = *sp;
        if (std::is_sorted(shard.keys.begin(), shard.keys.end())) continue;
        order.clear();
        for (std::size_t i = 0; i < shard.keys.size(); ++i) order.emplace_back(shard.keys[i], shard.positions[i]);
        std::sort(order.begin(), order.end());  // a repeated key keeps its slots in order
        for (std::size_t i = 0; i < order.size(); ++i) {
            shard.keys[i] = order[i].first;
            shard.positions[i] = order[i].second;
        }
    }
}

void CellStore::rebuildIndex(std::size_t shardCount) {
    buildIndex(
        shardCount,
        [this](std::size_t slot) {
            const Cell* c = atSlot(slot);
            return c ? *packAddress(c->row, c->col) : std::uint64_t{0};
        },
        false);
}

// Twice the shards from a current index: each shard splits by one more bit
// of its keys' hash, and a sorted shard splits into two sorted ones.
void CellStore::doubleShards() {
    const std::size_t n = shards_.size();
    std::vector<std::shared_ptr<Shard>> fresh(2 * n);
    for (std::size_t s = 0; s < n; ++s) {
        const Shard& old = *shards_[s];
        std::size_t high = 0;
        for (const std::uint64_t key : old.keys) high += (mix(key) & n) != 0;
        auto lo = std::make_shared<Shard>(), hi = std::make_shared<Shard>();
        lo->keys.reserve(old.keys.size() - high);
        lo->positions.reserve(old.keys.size() - high);
        hi->keys.reserve(high);
        hi->positions.reserve(high);
        for (std::size_t i = 0; i < old.keys.size(); ++i) {
            Shard& to = (mix(old.keys[i]) & n) ? *hi : *lo;
            to.keys.push_back(old.keys[i]);
            to.positions.push_back(old.positions[i]);
        }
        fresh[s] = std::move(lo);
        fresh[s + n] = std::move(hi);
    }
    shards_.swap(fresh);
}

// In a freshly built index, sorted with a repeated key's slots in order:
// the first slot of each repeated address takes the last one's content and
// the later slots go. Returns whether any went.
bool CellStore::mergeRepeatedKeys() {
    bool removed = false;
    for (auto& sp : shards_) {
        Shard& shard = *sp;  // fresh, not shared
        std::size_t to = 0;
        for (std::size_t i = 0; i < shard.keys.size();) {
            std::size_t j = i + 1;
            while (j < shard.keys.size() && shard.keys[j] == shard.keys[i]) ++j;
            if (j - i > 1) {
                const std::size_t first = shard.positions[i], last = shard.positions[j - 1];
                mutBlock(first / kBlockSize).cells[first % kBlockSize] = blocks_[last / kBlockSize]->cells[last % kBlockSize];
                for (std::size_t k = i + 1; k < j; ++k) {
                    const std::size_t slot = shard.positions[k];
                    mutBlock(slot / kBlockSize).cells[slot % kBlockSize] = Cell{};
                    --live_;
                }
            }
            shard.keys[to] = shard.keys[i];
            shard.positions[to] = shard.positions[i];
            ++to;
            i = j;
        }
        if (to == shard.keys.size()) continue;
        removed = true;
        shard.keys.resize(to);
        shard.positions.resize(to);
        shard.keys.shrink_to_fit();
        shard.positions.shrink_to_fit();
    }
    return removed;
}

void CellStore::pushKey(std::size_t slot, std::uint64_t key) {
    const auto [chunk, at] = keyChunkOf(slot);
    if (at == 0) {
        slotKeys_.emplace_back();
        slotKeys_.back().reserve(chunk == 0 ? kFirstKeys : kMoreKeys);
    }
    slotKeys_.back().push_back(key);
}

Cell& CellStore::pushCell(int row, int col, int styleId) {
    if (slots_ % kBlockSize == 0) {
        blocks_.push_back(std::make_shared<Block>());
        blocks_.back()->cells.reserve(kBlockSize);
    }
    Cell& c = mutBlock(slots_ / kBlockSize).cells.emplace_back();
    c.row = row;
    c.col = col;
    c.styleId = styleId;
    ++slots_;
    ++live_;
    return c;
}

Cell& CellStore::append(int row, int col, int styleId) {
    const auto key = packAddress(row, col);
    if (!key) return ensure(row, col, styleId);  // the guarded path
    if (!appending_) beginAppends();
    if (*key <= lastKey_) appendsOrdered_ = false;
    lastKey_ = *key;
    pushKey(slots_, *key);
    return pushCell(row, col, styleId);
}

void CellStore::beginAppends() {
    appending_ = true;
    appendsOrdered_ = true;
    lastKey_ = 0;
    slotKeys_.clear();
    // Cells stored before join the build (removed slots as 0).
    for (std::size_t slot = 0; slot < slots_; ++slot) {
        const Cell* c = atSlot(slot);
        if (!c) {
            pushKey(slot, 0);
            continue;
        }
        const std::uint64_t key = *packAddress(c->row, c->col);
        if (key <= lastKey_) appendsOrdered_ = false;
        lastKey_ = key;
        pushKey(slot, key);
    }
}

void CellStore::finishAppends() {
    if (!appending_) return;
    appending_ = false;
    std::vector<std::vector<std::uint64_t>> keys;
    keys.swap(slotKeys_);
    // Keys that rose with the slots are sorted in every shard and never repeat.
    buildIndex(
        shardsFor(live_), [&keys](std::size_t slot) {
            const auto [chunk, at] = keyChunkOf(slot);
            return keys[chunk][at];
        }, appendsOrdered_);
    keys = {};
    if (appendsOrdered_ || !mergeRepeatedKeys()) return;
    if (slots_ - live_ > kBlockSize && slots_ - live_ > live_) compact(shardsFor(live_));  // rebuilds the index too
    else if (shardsFor(live_) != shards_.size()) rebuildIndex(shardsFor(live_));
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
    if (live_ > shards_.size() * kShardTarget) doubleShards();
    insertIndex(*key, static_cast<std::uint32_t>(slot));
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
    if (slots_ - live_ > kBlockSize && slots_ - live_ > live_) compact(shards_.size());
    return true;
}

void CellStore::compact(std::size_t shardCount) {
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
    rebuildIndex(shardCount);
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
