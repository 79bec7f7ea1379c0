/*
 * Works out the cells a fill-handle drag adds. fillCells reads each source column (or row) as a
 * sequence and asks fillValue for the k-th member of its series, which either continues an
 * arithmetic progression or repeats the sequence with formulas moved. The results are a list of
 * FillCell that storeFillCells writes back as typed input; nothing touches the sheet before that.
 */
#include "engine/edits/fill.h"

#include <cmath>

#include "engine/edits/clipboard.h"
#include "engine/edits/refshift.h"
#include "engine/model/selection.h"

namespace qz {

namespace {

Cell cellAt(const Sheet& sheet, int row, int col) {
    // A position with no stored cell becomes a blank carrying its address.
    if (const Cell* c = sheet.cells.find(row, col)) return *c;
    Cell empty;
    empty.row = row;
    empty.col = col;
    return empty;
}

bool isProgression(const std::vector<Cell>& seq, double& first, double& step) {
    // At least two cells, all finite numbers; the step comes from the first two and every cell
    // must lie within 1e-9 of first + step * i, so 2, 4, 6 gives first 2, step 2, and 2, 4, 7
    // fails.
    if (seq.size() < 2) return false;
    for (const Cell& c : seq)
        if (!c.value.isNumber() || !std::isfinite(c.value.asNumber())) return false;
    first = seq[0].value.asNumber();
    step = seq[1].value.asNumber() - first;
    for (std::size_t i = 0; i < seq.size(); ++i)
        if (std::fabs(seq[i].value.asNumber() - (first + step * static_cast<double>(i))) > 1e-9) return false;
    return true;
}

}  // namespace

FillCell fillValue(const std::vector<Cell>& seq, long long k, bool vertical) {
    FillCell out;
    if (seq.empty()) return out;
    long long n = static_cast<long long>(seq.size());
    // k modulo n made non-negative: for n = 3, k = -1 gives ((-1 % 3) + 3) % 3 = 2, so filling
    // upward starts from the last source cell.
    std::size_t j = static_cast<std::size_t>(((k % n) + n) % n);
    const Cell& src = seq[j];
    out.styleId = src.styleId;
    double first = 0, step = 0;
    if (isProgression(seq, first, step)) {
        // With 2, 4, 6, k = 5 gives 12 and k = -1 gives 0; the style still comes from cell j.
        out.value = CellValue::number(first + step * static_cast<double>(k));
        return out;
    }
    out.value = src.value;
    if (src.hasFormula()) {
        // The distance from the copied cell: with two source cells, k = 5 repeats cell 1 and moves
        // its formula by 4.
        long long shift = k - static_cast<long long>(j);
        out.formula = vertical ? shiftFormula(src.formulaText(), shift, 0) : shiftFormula(src.formulaText(), 0, shift);
    }
    return out;
}

std::vector<FillCell> fillCells(const Sheet& sheet, const CellRange& sourceIn, const CellRange& targetIn) {
    CellRange s = normalizeRange(sourceIn), t = normalizeRange(targetIn);
    std::vector<FillCell> out;
    // Rows inside the source are skipped; rows above it get negative k.
    if (t.r1 < s.r1 || t.r2 > s.r2) {
        for (int col = s.c1; col <= s.c2; ++col) {
            std::vector<Cell> seq;
            for (int row = s.r1; row <= s.r2; ++row) seq.push_back(cellAt(sheet, row, col));
            for (int row = t.r1; row <= t.r2; ++row) {
                if (row >= s.r1 && row <= s.r2) continue;
                FillCell f = fillValue(seq, row - s.r1, true);
                f.row = row;
                f.col = col;
                out.push_back(std::move(f));
            }
        }
    }
    // Both passes use only the source's own columns or rows, so a target grown both ways leaves
    // its corner block empty.
    if (t.c1 < s.c1 || t.c2 > s.c2) {
        for (int row = s.r1; row <= s.r2; ++row) {
            std::vector<Cell> seq;
            for (int col = s.c1; col <= s.c2; ++col) seq.push_back(cellAt(sheet, row, col));
            for (int col = t.c1; col <= t.c2; ++col) {
                if (col >= s.c1 && col <= s.c2) continue;
                FillCell f = fillValue(seq, col - s.c1, false);
                f.row = row;
                f.col = col;
                out.push_back(std::move(f));
            }
        }
    }
    return out;
}

void storeFillCells(Sheet& sheet, const std::vector<FillCell>& cells) {
    for (const FillCell& f : cells) {
        std::string input = f.formula ? "=" + *f.formula : valueText(f.value);
        setCellInput(sheet, f.row, f.col, input, f.styleId);
    }
}

}  // namespace qz
