// Formulas that differ only by where they stand (=A1+B1 in C1, =A2+B2 in C2,
// ...) share one Formula and one parsed tree, as shared formulas in files
// do: each cell keeps only its distance from where the shared text is
// written. A cell's text and tree are that text and tree moved by the
// distance, and are exactly what its own text would read and parse to.
#pragma once

#include "engine/formula/ast.h"
#include "engine/model/workbook.h"

namespace qz {

// The tree of a cell's formula: the shared tree moved to the cell, or the
// own formula's tree. Throws like parsedFormula.
NodePtr formulaTree(const CellFormula& formula);

// Makes the formulas of a sheet that differ only by where they stand share
// one Formula. A cell is only joined to a shared formula when its text and
// tree come out exactly as its own; everything else keeps its own formula.
// Cells already sharing are left as they are. Safe on copies: only blocks
// holding cells that join a shared formula are written.
void shareFormulas(Sheet& sheet);
void shareFormulas(Workbook& wb);

}  // namespace qz
