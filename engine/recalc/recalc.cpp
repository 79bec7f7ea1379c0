// Whole-workbook recalculation entry points.
#include "engine/recalc/recalc.h"

#include "engine/formula/stack_guard.h"
#include "engine/recalc/pass.h"

namespace qz {

MatchReport recalculate(Workbook& wb) {
    MatchReport report;
    // A chain of formulas each reading the next nests as deep as it is long:
    // the pass runs on a thread whose stack can hold that.
    runWithLargeStack([&] {
        RecalcPass pass(wb);
        report = pass.run();
    });
    wb.match = report;
    return report;
}

Workbook& commitEdit(Workbook& wb) {
    // The index first, so the pass finds renamed sheets without a scan.
    wb.rebuildSheetIndex();
    recalculate(wb);
    wb.dirty = true;
    return wb;
}

}  // namespace qz
