// Sequences of structural edits decoded from bytes (6 bytes each: operation,
// sheet-independent position and count), applied to a small workbook with
// formulas and a merge; every cell stays on the sheet, and the result saves
// into a package that reads back with the same cells.
#include "engine/edits/structure.h"
#include "engine/model/geometry.h"
#include "fuzz/round_trip.h"

namespace {

int position(const unsigned char* p, int limit) {
    // small positions mostly, the sheet's far edge sometimes
    const int v = p[0] | p[1] << 8;
    return (p[0] & 0x80) ? limit - (v & 0x3FF) : 1 + (v & 0x3F);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    using namespace qz;
    Workbook wb = newWorkbook();
    Sheet& s = wb.mutSheet(0);
    setCellInput(s, 1, 1, "1");
    setCellInput(s, 2, 2, "=A1+SUM(A1:C3)");
    setCellInput(s, 3, 3, "=B2*2");
    setCellInput(s, 1, kMaxSheetCol, "edge");
    setCellInput(s, kMaxSheetRow, 1, "=A1");
    mergeCells(s, CellRange{4, 1, 5, 3});
    recalculate(wb);
    for (std::size_t i = 0; i + 6 <= size && i < 6 * 32; i += 6) {
        const unsigned char* p = data + i;
        const bool rows = p[0] & 1;
        const int at = position(p + 1, rows ? kMaxSheetRow : kMaxSheetCol);
        const int count = 1 + (p[3] & 0x7F) * ((p[3] & 0x80) ? 128 : 1);
        const int a = position(p + 4, kMaxSheetRow), b = 1 + (p[5] & 0x0F);
        switch ((p[0] >> 1) % 6) {
            case 0: rows ? insertRows(wb, 0, at, count) : insertColumns(wb, 0, at, count); break;
            case 1: rows ? deleteRows(wb, 0, at, count) : deleteColumns(wb, 0, at, count); break;
            case 2: insertCellsShiftDown(wb, 0, a, b, a + (count & 7), b + 1); break;
            case 3: insertCellsShiftRight(wb, 0, a, b, a + 1, b + (count & 7)); break;
            case 4: deleteCellsShiftUp(wb, 0, a, b, a + (count & 7), b + 1); break;
            case 5: deleteCellsShiftLeft(wb, 0, a, b, a + 1, b + (count & 7)); break;
        }
        for (const Cell& c : wb.sheet(0).cells)
            if (!onSheet(c.row, c.col)) fuzz::broken("a cell left the sheet");
    }
    commitEdit(wb);
    Workbook back = readXlsx(writeXlsx(wb, false), "edits.xlsx");
    recalculate(back);
    fuzz::expectSameCells(wb, back);
    return 0;
}
