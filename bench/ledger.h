// The ledger workbook used by the benchmarks: N rows × 6 columns — an id, a
// fee, a name, and the formulas =An+Bn, =IF(Dn>100,"big","small"), =SUM(An:Bn).
#pragma once

#include <string>

#include "engine/model/workbook.h"

namespace qz::bench {

inline Workbook makeLedger(int rows) {
    Workbook wb = newWorkbook("Ledger.xlsx");
    Sheet& sh = wb.mutSheet(0);
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r);
        Cell& a = sh.cells.append(r, 1);
        a.value = CellValue::number(r);
        a.cached = a.value;
        Cell& b = sh.cells.append(r, 2);
        b.value = CellValue::number((r * 37) % 250);
        b.cached = b.value;
        Cell& c = sh.cells.append(r, 3);
        c.value = CellValue::text("Name " + n);
        c.cached = c.value;
        sh.cells.append(r, 4).setFormula("A" + n + "+B" + n);
        sh.cells.append(r, 5).setFormula("IF(D" + n + ">100,\"big\",\"small\")");
        sh.cells.append(r, 6).setFormula("SUM(A" + n + ":B" + n + ")");
    }
    sh.cells.finishAppends();
    sheetExtent(sh);
    wb.rebuildSheetIndex();
    return wb;
}

}  // namespace qz::bench
