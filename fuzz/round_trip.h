// The invariant of the package targets: a workbook that opens saves (or is
// refused with a message), and what was saved reads back with the same
// sheets and cells. A difference aborts, so the fuzzer keeps the input.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/recalc/dependencies.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"

namespace qz::fuzz {

[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "round trip broken: %s\n", what.c_str());
    std::abort();
}

// formulaValues: formula cells must also hold the same values (not so in a
// workbook with volatile formulas: RAND and the clock give new ones each
// recalculation, and so do the formulas that read them).
inline bool sameCell(const Cell& a, const Cell& b, bool formulaValues) {
    return (a.value.identical(b.value) || (!formulaValues && a.hasFormula())) && a.formulaText() == b.formulaText() &&
           a.styleId == b.styleId;
}

inline void expectSameCells(const Workbook& a, const Workbook& b) {
    if (a.sheetCount() != b.sheetCount()) broken("sheet count");
    const bool formulaValues = DependencyIndex::build(a)->volatiles().empty();
    for (std::size_t i = 0; i < a.sheetCount(); ++i) {
        const Sheet& x = a.sheet(i);
        const Sheet& y = b.sheet(i);
        if (x.name != y.name) broken("sheet name " + x.name + " / " + y.name);
        for (const Cell& c : x.cells) {
            const Cell* d = y.cells.find(c.row, c.col);
            const bool empty = !c.hasFormula() && c.value.isNull() && c.styleId == 0;
            if (d ? !sameCell(c, *d, formulaValues) : !empty) broken(x.name + " cell " + std::to_string(c.row) + "," + std::to_string(c.col));
        }
        for (const Cell& c : y.cells)
            if (!x.cells.find(c.row, c.col) && (c.hasFormula() || !c.value.isNull() || c.styleId != 0))
                broken(x.name + " extra cell " + std::to_string(c.row) + "," + std::to_string(c.col));
    }
}

// Open, recalculate, save, open again, recalculate: the same cells.
inline void roundTrip(const std::string& bytes) {
    Workbook wb;
    try {
        wb = readXlsx(bytes, "fuzz.xlsx");
    } catch (const XlsxError&) {
        return;  // refused with a message
    }
    recalculate(wb);
    std::string saved;
    try {
        saved = writeXlsx(wb, false);
    } catch (const XlsxError&) {
        return;
    }
    Workbook back;
    try {
        back = readXlsx(saved, "fuzz.xlsx");
    } catch (const XlsxError& e) {
        broken(std::string("the saved package does not open: ") + e.what());
    }
    recalculate(back);
    expectSameCells(wb, back);
}

}  // namespace qz::fuzz
