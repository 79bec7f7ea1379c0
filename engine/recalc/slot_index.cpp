/*
 * Builds a sheet's slot table: one scan finds the bounding box of its cells, and a second fills a
 * row-major table with slot+1 when the box is small enough.
 */
#include "engine/recalc/slot_index.h"

#include <algorithm>
#include <limits>

namespace qz {

void SlotIndex::build(const CellStore& cells) {
    // Marked built before any early return, so a sheet left sparse is not scanned again.
    built_ = true;
    const std::size_t slots = cells.slotCount();
    // Slots are stored as slot+1 in 32 bits, so slot counts that would not fit keep the store's
    // own index.
    if (slots == 0 || slots >= std::numeric_limits<std::uint32_t>::max()) return;
    long long rMin = std::numeric_limits<long long>::max(), rMax = 0;
    long long cMin = std::numeric_limits<long long>::max(), cMax = 0;
    for (std::size_t s = 0; s < slots; ++s) {
        const Cell* c = cells.atSlot(s);
        if (!c) continue;
        rMin = std::min<long long>(rMin, c->row);
        rMax = std::max<long long>(rMax, c->row);
        cMin = std::min<long long>(cMin, c->col);
        cMax = std::max<long long>(cMax, c->col);
    }
    if (rMax == 0) return;
    const long long rows = rMax - rMin + 1, cols = cMax - cMin + 1;
    // Dense only when the table costs at most a few entries per cell.
    const double area = static_cast<double>(rows) * static_cast<double>(cols);
    // 100 cells in a 50 by 50 box (2500) stay under 4*100+4096 = 4496 and get a table; 1000 cells
    // spread over 1000 by 1000 do not.
    if (area > 4.0 * static_cast<double>(cells.size()) + 4096 || area > double(1 << 26)) return;
    r0_ = rMin;
    c0_ = cMin;
    rows_ = rows;
    cols_ = cols;
    table_.assign(static_cast<std::size_t>(area), 0);
    for (std::size_t s = 0; s < slots; ++s) {
        const Cell* c = cells.atSlot(s);
        if (!c) continue;
        table_[static_cast<std::size_t>(c->row - r0_) * static_cast<std::size_t>(cols_) +
               static_cast<std::size_t>(c->col - c0_)] = static_cast<std::uint32_t>(s + 1);
    }
    dense_ = true;
}

}  // namespace qz
