// Whole-workbook recalculation entry points.
#include "engine/recalc/recalc.h"

#include "engine/recalc/incremental.h"

namespace qz {

MatchReport recalculate(Workbook& wb) { return recalculateFull(wb); }

Workbook& commitEdit(Workbook& wb) {
    // The index first, so the pass finds renamed sheets without a scan.
    wb.rebuildSheetIndex();
    // Only what the edit can change is computed again; the results equal a full pass.
    recalculateAfterEdit(wb);
    wb.dirty = true;
    return wb;
}

}  // namespace qz
