// Formulas that differ only by where they stand (=A1+B1 in C1, =A2+B2 in C2,
// ...) share one Formula and one parsed tree, as shared formulas in files
// do: each cell keeps only its distance from where the shared text is
// written. A cell's text and tree are that text and tree moved by the
// distance, and are exactly what its own text would read and parse to.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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
// Cells already sharing, and own formulas already grouped, are left as they
// are. Safe on copies: only blocks holding cells that join a shared formula
// are written.
void shareFormulas(Sheet& sheet);
void shareFormulas(Workbook& wb);
// Gives every cell that shares a formula, or holds one already grouped, its
// own text again, for the sharer to weigh afresh (after texts changed under
// a grouping, or cells moved out of the order they were grouped in).
void unshareFormulas(CellStore& cells);

// What grouping needs of one formula text where it stands, found in one pass
// of the lexer, without parsing (readers find it on their worker threads).
struct FormulaShape {
    // Moving the text (shiftSharedFormula) rewrites its cell words and
    // nothing else.
    bool movable = false;
    // Its cell words are spelled as moving writes them, on rows from 1: a
    // movable text with the same key moved to this cell writes exactly this
    // text.
    bool canonical = false;
    // Every corner is on the sheet; the rows and columns of the corners that
    // move with the cell lie in these bounds (empty when none move).
    bool onSheet = false;
    int minRow = INT_MAX, maxRow = INT_MIN, minCol = INT_MAX, maxCol = INT_MIN;
};

// Appends the key of `text` standing at (row, col) to `key`: the text with
// each cell reference written relative to the cell, so formulas that differ
// only by where they stand get the same key. Returns the text's shape.
FormulaShape formulaShape(std::string_view text, long long row, long long col, std::string& key);

// The shape of a movable text on the sheet once moved by (dRow, dCol); its
// key stays the same. Nothing when a corner would leave the sheet.
std::optional<FormulaShape> movedShape(const FormulaShape& shape, long long dRow, long long dCol);

// A formula text: `written`, or, with a distance, `written` moved by it.
struct FormulaText {
    std::string_view written;
    int dRow = 0, dCol = 0;
    std::string resolve() const;
};

// Joins the own formulas of one sheet to shared ones, offered cell by cell in
// slot order: the first cell of each key holds the text the group shares; the
// group is settled (parsed, its moving corners and reach learnt) once, at its
// first repeat, and every later cell joins when the moved tree stays on the
// sheet and the moved text is the cell's own.
class FormulaGrouper {
public:
    explicit FormulaGrouper(CellStore& cells);
    ~FormulaGrouper();
    FormulaGrouper(const FormulaGrouper&) = delete;
    FormulaGrouper& operator=(const FormulaGrouper&) = delete;

    // The cell at `slot`, standing at (row, col), holds or is about to hold an
    // own formula of this text, key and shape. Returns the shared formula the
    // cell joins; null when it keeps its own, which must then be in the cell
    // before the next offer. Settling a group writes its first cell.
    CellFormula offer(std::size_t slot, int row, int col, std::string_view key, const FormulaShape& shape,
                      const FormulaText& text);

private:
    struct Groups;
    CellStore& cells_;
    std::unique_ptr<Groups> groups_;
};

}  // namespace qz
