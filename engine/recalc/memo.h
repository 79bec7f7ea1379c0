// What one recalculation leaves for the next: the workbook's state right
// after the pass, its match report, how deep chains of formulas go, and
// (built on first need) the reverse dependency index.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/model/workbook.h"
#include "engine/recalc/dependencies.h"

namespace qz {

// Per formula cell, the length of the longest chain of formula reads that
// starts at it (1 for a formula reading no formula), by sheet and slot. Kept
// in chunks of the cell store's block size so copies share what they do not
// change. A missing chunk reads as zeros.
class ChainHeights {
public:
    using Chunk = std::array<std::uint32_t, CellStore::kBlockSize>;

    void resize(std::size_t sheets) { chunks_.resize(sheets); }
    std::uint32_t get(std::size_t sheet, std::size_t slot) const {
        const auto& v = chunks_[sheet];
        const std::size_t b = slot / CellStore::kBlockSize;
        return b < v.size() && v[b] ? (*v[b])[slot % CellStore::kBlockSize] : 0;
    }
    // Writes detach the chunk unless this holder made it since the last freeze().
    void set(std::size_t sheet, std::size_t slot, std::uint32_t h);
    // Marks every chunk shared again (call before handing copies out).
    void freeze() { owned_.clear(); }
    std::uint32_t max() const;

private:
    std::vector<std::vector<std::shared_ptr<const Chunk>>> chunks_;
    std::vector<std::vector<bool>> owned_;
};

struct RecalcMemo {
    std::vector<Cow<Sheet>> sheets;  // the workbook's sheets as the pass left them
    MatchReport report;
    std::size_t chainLimit = 0;  // the nesting limit the pass ran with
    // No cycle and no chain cut by the nesting limit: every result is the one
    // value its formula gives on its inputs, whatever the order.
    bool exact = false;
    ChainHeights heights;
    std::uint32_t maxHeight = 0;

    // The reverse index, built from `sheets` on first need, and the formulas
    // changed since it was built.
    std::shared_ptr<const DependencyIndex> index() const {
        std::call_once(indexOnce_, [&] {
            if (!index_) index_ = DependencyIndex::build(snapshot());
        });
        return index_;
    }
    void setIndex(std::shared_ptr<const DependencyIndex> index, std::shared_ptr<const DependencyOverlay> overlay) {
        index_ = std::move(index);
        overlay_ = std::move(overlay);
    }
    std::shared_ptr<const DependencyOverlay> overlay() const { return overlay_; }
    // Whether the index is there without building it.
    bool indexBuilt() const { return index_ != nullptr; }

    // A workbook holding the snapshot's sheets (for name lookups).
    Workbook snapshot() const {
        Workbook wb;
        wb.sheets = sheets;
        wb.rebuildSheetIndex();
        return wb;
    }

private:
    mutable std::once_flag indexOnce_;
    mutable std::shared_ptr<const DependencyIndex> index_;
    std::shared_ptr<const DependencyOverlay> overlay_ = std::make_shared<const DependencyOverlay>();
};

}  // namespace qz
