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

inline const CellStyle& styleOf(const Workbook& wb, int id) {
    return id >= 0 && static_cast<std::size_t>(id) < wb.styles.size() ? wb.styles[static_cast<std::size_t>(id)] : wb.styles[0];
}

// formulaValues: formula cells must also hold the same values (not so in a
// workbook with volatile formulas: RAND and the clock give new ones each
// recalculation, and so do the formulas that read them). Styles compare by
// what they are: a package written anew numbers them afresh, and formats the
// source told apart only by flags the model does not keep become one.
inline bool sameCell(const Workbook& wa, const Cell& a, const Workbook& wb, const Cell& b, bool formulaValues) {
    return (a.value.identical(b.value) || (!formulaValues && a.hasFormula())) && a.formulaText() == b.formulaText() &&
           styleOf(wa, a.styleId) == styleOf(wb, b.styleId);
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
            if (d ? !sameCell(a, c, b, *d, formulaValues) : !empty) broken(x.name + " cell " + std::to_string(c.row) + "," + std::to_string(c.col));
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
