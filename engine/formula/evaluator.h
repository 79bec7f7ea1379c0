// The meaning of a parsed formula: node rules, operators, and the context
// functions receive (the workbook, the current sheet, a cell reader, and a way
// to evaluate their own argument nodes lazily).
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/formula/ast.h"
#include "engine/model/workbook.h"

namespace qz {

// How formulas read cells. The recalculation pass implements it, computing a
// formula cell first when it has not been computed in the pass yet.
class CellReader {
public:
    virtual ~CellReader() = default;
    // A cell of the workbook's sheet `sheet` (an index); merges are the reader's business.
    virtual CellValue readCell(std::size_t sheet, long long row, long long col) = 0;
    // A cell of a linked workbook; `sheetName` empty means the formula's own sheet name.
    virtual CellValue readExternal(const ExternalRef& ref, const std::string& sheetName,
                                   const std::string& ownSheetName, long long row, long long col) = 0;
};

// Reading a function argument that was not written: a failure that is not a
// FormulaError, so IFERROR does not catch it and the cell gets #VALUE!.
struct MissingArgument : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where a ref or range node points, resolved once (a range reads many cells).
struct ReadTarget {
    std::size_t sheet = 0;                 // used when there is no external part
    const ExternalRef* external = nullptr;
    const std::string* externalSheet = nullptr;  // the sheet name as written (may be empty)
};

class LookupIndex;  // lookup_index.h
class MovingRefs;   // shared_formula.h

// A shared formula's tree evaluated for one of its cells: its references
// read moved by the cell's distance from where the shared text stands.
struct TreeShift {
    const MovingRefs* refs = nullptr;
    long long dRow = 0, dCol = 0;
};

struct EvalContext {
    const Workbook& workbook;
    CellReader& reader;
    std::size_t currentSheet;  // index of the sheet holding the formula
    long long row = 0, col = 0;  // the formula's own cell (ROW() and COLUMN() read it)
    // Exact-match lookups of one recalculation share it; none: every lookup scans.
    LookupIndex* lookups = nullptr;
    // None: the tree is the formula's own, read as it stands.
    const TreeShift* shift = nullptr;

    const std::string& currentSheetName() const { return workbook.sheet(currentSheet).name; }

    // Where a ref or range node of the formula reads (normalised), and its
    // first corner as written: moved when the tree is a shared one.
    RefRect rect(const ReferenceNode& ref) const { return shift ? movedRect(ref) : ref.rect(); }
    std::pair<long long, long long> corner(const ReferenceNode& ref) const {
        return shift ? movedCorner(ref) : std::pair{ref.firstRow(), ref.firstCol()};
    }
    // A node of the formula as a tree of its own, for code that reads
    // reference nodes directly: the node itself, or a moved copy when the
    // tree is a shared one.
    NodePtr own(const NodePtr& node) const;
    std::vector<NodePtr> ownArgs(const std::vector<NodePtr>& args) const;

    // Evaluates an argument node with this context's sheet as the current sheet.
    CellValue eval(const FormulaNode& node) const;

    // The reader given to formulas: sheet absent or empty = the current sheet;
    // an unknown sheet fails with #REF!.
    CellValue getComputed(const std::optional<std::string>& sheet, long long row, long long col,
                          const std::optional<ExternalRef>& external) const;

    // The sheet of a ref or range node (fails with #REF! for an unknown sheet).
    ReadTarget target(const ReferenceNode& ref) const {
        if (!ref.external && (!ref.sheet || ref.sheet->empty())) return {currentSheet};
        return namedTarget(ref);
    }
    ReadTarget namedTarget(const ReferenceNode& ref) const;
    // The tree a defined name stands for in this formula: the name local to
    // the sheet it is qualified with (or the formula's sheet), else the
    // workbook-wide one. Unknown names fail with #NAME?.
    NodePtr resolveName(const NameNode& name) const;
    // The cells a structured reference covers, as a ref or range on the
    // table's sheet (#REF! for an unknown table or column, #VALUE! for
    // "this row" outside the table's data rows).
    NodePtr resolveTable(const TableRefNode& ref) const;
    // A name or a structured reference, resolved as above.
    NodePtr resolve(const FormulaNode& indirect) const;
    // The sheets a reference spanning sheets covers, by position (first,
    // last in tab order, either way round); #REF! when either is unknown.
    std::pair<std::size_t, std::size_t> sheetSpan(const ReferenceNode& ref) const;
    CellValue read(const ReadTarget& t, long long row, long long col) const;

private:
    RefRect movedRect(const ReferenceNode& ref) const;
    std::pair<long long, long long> movedCorner(const ReferenceNode& ref) const;
};

// Evaluates a node: the value, or a thrown FormulaError (or another failure,
// such as FormulaDepthError when nesting runs out of stack).
CellValue evaluate(const FormulaNode& node, const EvalContext& ctx);

// The reference a node stands for: a ref or range node itself, or the
// result of a function that gives references (OFFSET, INDIRECT); null for
// anything else. Fails as the function does.
NodePtr referenceOf(const FormulaNode& node, const NodePtr& self, const EvalContext& ctx);
// The same for a call node only (no shared pointer to hand back for a plain reference).
NodePtr calledReference(const FormulaNode& node, const EvalContext& ctx);

// A binary operator on two values (errors fail, as in a formula).
CellValue applyBinary(BinaryOp op, const CellValue& a, const CellValue& b);

// The values an aggregate argument stands for: every cell of a range row by
// row, the one cell of a ref, else the node's value. Cells of a range that
// can only read as empty (null) go to `blanks(n)` in bulk.
template <class Visit, class Blanks>
void forEachValue(const FormulaNode& node, const EvalContext& ctx, Visit&& visit, Blanks&& blanks);

// For visitors on which an empty value has no effect.
template <class Visit>
void forEachValue(const FormulaNode& node, const EvalContext& ctx, Visit&& visit) {
    forEachValue(node, ctx, visit, [](long long) {});
}

// ---- ranges walked over what their cells hold (range_walk.cpp) -------------
// A range of the whole sheet (17 billion addresses) costs in proportion to
// the cells stored in it.

// The addresses of the rectangle r1:c1 … r2:c2 (normalised) on `t` that can
// read as something, row by row: stored cells and cells covered by a merge
// (those read the merge's first cell). Nothing when walking every address is
// no dearer: small rectangles, and linked workbooks, whose cells the engine
// does not hold.
std::optional<std::vector<CellAddress>> occupiedAddresses(const EvalContext& ctx, const ReadTarget& t, long long r1,
                                                          long long c1, long long r2, long long c2);

// A rectangle reaching the sheet's last row or column (whole columns and
// rows) cut at the last row and column holding a stored cell or a merge on
// `t` (never above its first row or column): what lies past them reads as
// empty, so a whole column costs what the sheet holds. Others as they are.
RefRect storedPart(const EvalContext& ctx, const ReadTarget& t, RefRect rect);

// Visits the values of the rectangle row by row. Addresses that can only
// read as empty are passed over in bulk: `blanks(n)` learns how many.
template <class Visit, class Blanks>
void forEachRangeValue(const EvalContext& ctx, const ReadTarget& t, long long r1, long long c1, long long r2,
                       long long c2, Visit&& visit, Blanks&& blanks) {
    if (auto cells = occupiedAddresses(ctx, t, r1, c1, r2, c2)) {
        for (const CellAddress& a : *cells) visit(ctx.read(t, a.row, a.col));
        const long long area = (r2 - r1 + 1) * (c2 - c1 + 1);
        if (area > static_cast<long long>(cells->size())) blanks(area - static_cast<long long>(cells->size()));
        return;
    }
    for (long long r = r1; r <= r2; ++r)
        for (long long c = c1; c <= c2; ++c) visit(ctx.read(t, r, c));
}

// Names defined through other names are followed this many times at most
// (a name defined through itself fails with #NAME?).
inline constexpr int kMaxNameDepth = 32;

// Holds one level of name resolution on this thread; fails past kMaxNameDepth.
class NameDepth {
public:
    NameDepth();
    ~NameDepth();
    NameDepth(const NameDepth&) = delete;
    NameDepth& operator=(const NameDepth&) = delete;
};

template <class Visit, class Blanks>
void forEachValue(const FormulaNode& node, const EvalContext& ctx, Visit&& visit, Blanks&& blanks) {
    if (node.isIndirect()) {
        NameDepth depth;
        const NodePtr tree = ctx.resolve(node);
        forEachValue(*tree, ctx, visit, blanks);
    } else if (node.kind == FormulaNode::Kind::Array) {
        for (const CellValue& v : node.as<ArrayNode>().values) visit(v);
    } else if (node.isReference() && node.as<ReferenceNode>().lastSheet) {
        const auto& ref = node.as<ReferenceNode>();
        const RefRect rc = ctx.rect(ref);
        const auto [first, last] = ctx.sheetSpan(ref);
        for (std::size_t sheet = first; sheet <= last; ++sheet)
            forEachRangeValue(ctx, ReadTarget{sheet}, rc.r1, rc.c1, rc.r2, rc.c2, visit, blanks);
    } else if (node.kind == FormulaNode::Kind::Range) {
        const auto& range = node.as<RangeNode>();
        const RefRect rc = ctx.rect(range);
        forEachRangeValue(ctx, ctx.target(range), rc.r1, rc.c1, rc.r2, rc.c2, visit, blanks);
    } else if (node.kind == FormulaNode::Kind::Ref) {
        const auto& ref = node.as<RefNode>();
        const auto [row, col] = ctx.corner(ref);
        visit(ctx.read(ctx.target(ref), row, col));
    } else if (NodePtr ref = calledReference(node, ctx)) {
        forEachValue(*ref, ctx, visit, blanks);
    } else {
        visit(ctx.eval(node));
    }
}

}  // namespace qz
