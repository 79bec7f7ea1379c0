// Formulas that differ only by where they stand (=A1+B1 in C1, =A2+B2 in C2,
// ...) share one Formula and one parsed tree, as shared formulas in files
// do: each cell keeps only its distance from where the shared text is
// written. A cell's text and tree are that text and tree moved by the
// distance, and are exactly what its own text would read and parse to.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/formula/ast.h"
#include "engine/model/workbook.h"

namespace qz {

// The tree of a cell's formula: the shared tree moved to the cell, or the
// own formula's tree. Throws like parsedFormula.
NodePtr formulaTree(const CellFormula& formula);

// The references of a shared formula's tree with the corners of each that
// move with the cell, found by node: a member cell's formula is evaluated on
// the shared tree itself, reading each reference moved by the cell's
// distance, instead of building the moved tree for every cell.
class MovingRefs {
public:
    // Throws like parsedFormula; `shared` must be a shared formula.
    explicit MovingRefs(const Formula& shared);

    const NodePtr& tree() const { return tree_; }
    // Whether looking a reference node up finds the corners of the place it
    // stands in (not so for a node standing in two places that move
    // differently, as in trees made by hand). Otherwise members use moved trees.
    bool usable() const { return usable_; }
    // The corners of `ref` that move (0: none, or not a reference of the tree).
    std::uint8_t corners(const FormulaNode& ref) const;
    RefRect movedRect(const ReferenceNode& ref, long long dRow, long long dCol) const;
    // The first corner as written, moved.
    std::pair<long long, long long> movedCorner(const ReferenceNode& ref, long long dRow, long long dCol) const;
    // A part of the tree as it stands moved: references copied with their
    // moving corners shifted, operators above them copied, the rest shared.
    NodePtr moved(const NodePtr& node, long long dRow, long long dCol) const;

private:
    NodePtr tree_;
    std::vector<std::pair<const FormulaNode*, std::uint8_t>> refs_;  // by node address
    bool usable_ = false;
};

// Makes the formulas of a sheet that differ only by where they stand share
// one Formula. A cell is only joined to a shared formula when its text and
// tree come out exactly as its own; everything else keeps its own formula.
// Cells already sharing are left as they are. Safe on copies: only blocks
// holding cells that join a shared formula are written.
void shareFormulas(Sheet& sheet);
void shareFormulas(Workbook& wb);

}  // namespace qz
