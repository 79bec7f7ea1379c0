// The meaning of a parsed formula: node rules, operators, and the context
// functions receive (the workbook, the current sheet, a cell reader, and a way
// to evaluate their own argument nodes lazily).
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>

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

// Where a ref or range node points, resolved once (a range reads many cells).
struct ReadTarget {
    std::size_t sheet = 0;                 // used when there is no external part
    const ExternalRef* external = nullptr;
    const std::string* externalSheet = nullptr;  // the sheet name as written (may be empty)
};

struct EvalContext {
    const Workbook& workbook;
    CellReader& reader;
    std::size_t currentSheet;  // index of the sheet holding the formula

    const std::string& currentSheetName() const { return workbook.sheet(currentSheet).name; }

    // Evaluates an argument node with this context's sheet as the current sheet.
    CellValue eval(const FormulaNode& node) const;

    // The reader given to formulas: sheet absent or empty = the current sheet;
    // an unknown sheet fails with #REF!.
    CellValue getComputed(const std::optional<std::string>& sheet, long long row, long long col,
                          const std::optional<ExternalRef>& external) const;

    // The sheet of a ref or range node (fails with #REF! for an unknown sheet).
    ReadTarget target(const FormulaNode& refOrRange) const {
        if (!refOrRange.external && (!refOrRange.sheet || refOrRange.sheet->empty())) return {currentSheet};
        return namedTarget(refOrRange);
    }
    ReadTarget namedTarget(const FormulaNode& refOrRange) const;
    CellValue read(const ReadTarget& t, long long row, long long col) const;
};

// Evaluates a node: the value, or a thrown FormulaError (or another failure,
// such as FormulaDepthError when nesting runs out of stack).
CellValue evaluate(const FormulaNode& node, const EvalContext& ctx);

// The values an aggregate argument stands for: every cell of a range row by
// row (empty cells as null), the one cell of a ref, else the node's value.
template <class Visit>
void forEachValue(const FormulaNode& node, const EvalContext& ctx, Visit&& visit) {
    if (node.kind == FormulaNode::Kind::Range) {
        ReadTarget t = ctx.target(node);
        const long long r1 = std::min(node.r1, node.r2), r2 = std::max(node.r1, node.r2);
        const long long c1 = std::min(node.c1, node.c2), c2 = std::max(node.c1, node.c2);
        for (long long r = r1; r <= r2; ++r)
            for (long long c = c1; c <= c2; ++c) visit(ctx.read(t, r, c));
    } else if (node.kind == FormulaNode::Kind::Ref) {
        visit(ctx.read(ctx.target(node), node.row, node.col));
    } else {
        visit(ctx.eval(node));
    }
}

}  // namespace qz
