// A pass-local index from address to cell slot for one sheet. When the
// sheet's cells fill a good part of their bounding box it is a dense
// row-major table (one array read per lookup); otherwise it defers to the
// store's own index. Built once per pass, only for sheets formulas read.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/model/cellstore.h"

namespace qz {

class SlotIndex {
public:
    void build(const CellStore& cells);
    bool built() const { return built_; }

    std::optional<std::size_t> find(const CellStore& cells, long long row, long long col) const {
        if (!dense_) return cells.slotOf(row, col);
        if (row < r0_ || row >= r0_ + rows_ || col < c0_ || col >= c0_ + cols_) return std::nullopt;
        std::uint32_t s = table_[static_cast<std::size_t>(row - r0_) * static_cast<std::size_t>(cols_) +
                                 static_cast<std::size_t>(col - c0_)];
        if (s == 0) return std::nullopt;
        return s - 1;
    }

private:
    bool built_ = false;
    bool dense_ = false;
    long long r0_ = 0, c0_ = 0, rows_ = 0, cols_ = 0;
    std::vector<std::uint32_t> table_;  // slot + 1; 0 = no cell
};

}  // namespace qz
