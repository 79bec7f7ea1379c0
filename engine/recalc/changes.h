// What an edit changed, found by comparing a workbook with the state its last
// recalculation left (copy-on-write makes unchanged sheets and cell blocks
// the very same objects, so only what was written is looked at cell by cell).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct ChangedCell {
    std::uint32_t sheet = 0;
    int row = 0, col = 0;
    std::size_t slot = 0;          // the same in both states (layouts that move make the change structural)
    const Cell* before = nullptr;  // in the earlier state; null when the cell was added
    const Cell* after = nullptr;   // in the workbook now; null when the cell was removed
    bool formulaChanged = false;   // formula text added, removed or different
    bool valueChanged = false;     // value (or formula) differs: readers must be computed again
};

struct WorkbookChanges {
    // Sheets added, removed, renamed or reordered, merges changed, or cells
    // moved between slots (the store compacted): only a full pass will do.
    bool structural = false;
    std::vector<ChangedCell> cells;  // value, formula or stored-result changes; style alone is left out
};

// `before` are the sheets the last pass left; the cells listed point into
// them and into `now`, so both must outlive the result.
WorkbookChanges diffWorkbook(const std::vector<Cow<Sheet>>& before, const Workbook& now);

}  // namespace qz
