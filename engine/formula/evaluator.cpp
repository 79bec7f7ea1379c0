/*
 * Evaluates parsed formula trees: evaluate dispatches on each node's kind, reads references
 * through the context's CellReader, hands calls to the bound function's impl, and turns defined
 * names and structured table references into ref or range trees before evaluating those. When a
 * shared formula's tree is evaluated for another cell, the context's TreeShift moves every
 * reference read, and calls get moved copies of their arguments unless the function only reads
 * values. A thread-local counter, held through NameDepth, limits how deeply names resolve through
 * names. Failures leave by throwing (through fail), while error values read from cells arrive as
 * values that operators and functions examine.
 */
#include "engine/formula/evaluator.h"

#include <algorithm>
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions.h"
#include "engine/formula/parser.h"
#include "engine/formula/shared_formula.h"
#include "engine/formula/stack_guard.h"

namespace qz {

namespace {

using Kind = FormulaNode::Kind;

// An arithmetic operand: null and "" count as 0; anything without a number fails.
double arithmeticOperand(const CellValue& v) {
    // Blankness is tested before toNumber ever sees the value, so with A1 empty, =A1*3 gives 0
    // rather than #VALUE!.
    if (v.isBlank()) return 0;
    if (auto n = toNumber(v)) return *n;
    fail(ErrorCode::Value);
}

CellValue binary(const BinaryNode& node, const EvalContext& ctx) {
    // Left is evaluated first, so a failure there means the right operand is never evaluated;
    // error values read from cells do not throw here but reach applyBinary.
    CellValue a = evaluate(node.left(), ctx);
    CellValue b = evaluate(node.right(), ctx);
    return applyBinary(node.op, a, b);
}

CellValue call(const CallNode& node, const EvalContext& ctx) {
    // makeCall keeps a null function for an unknown name, so the #NAME? appears only now, at
    // evaluation, and it carries the written name.
    if (!node.function) throw FormulaError(ErrorCode::Name, node.name);
    if (node.tooFewArguments) fail(ErrorCode::Value);
    // Functions look at their arguments' shapes (a range, a reference), so a
    // defined name passes the tree it stands for, and a shared tree its
    // references moved, unless the function only reads argument values.
    const bool names = std::any_of(node.args.begin(), node.args.end(), [](const NodePtr& a) { return a->isIndirect(); });
    // A value-only function gets the shared tree unmoved: its reads go through ctx.eval or
    // forEachValue, whose rect and corner apply the shift themselves, so a moved copy would be
    // wasted work.
    const bool moving = ctx.shift && !readsArgumentValuesOnly(*node.function);
    if (!names && !moving) return node.function->impl(node.args, ctx);
    // A local copy is made even when only names need resolving, because the loop below swaps
    // entries and must leave the parsed tree untouched.
    FunctionArgs args = moving ? ctx.ownArgs(node.args) : node.args;
    if (!names) return node.function->impl(args, ctx);
    // One level covers resolving all of this call's names and the function's run that follows;
    // past kMaxNameDepth it fails with #NAME?.
    NameDepth depth;
    for (NodePtr& a : args) {
        if (!a->isIndirect()) continue;
        // One that fails stays: the function meets the failure where it reads the argument (IFERROR catches it).
        try {
            a = ctx.resolve(*a);
        } catch (const FormulaError&) {
        }
    }
    return node.function->impl(args, ctx);
}

// One count per thread, so formulas evaluated on different threads do not add to each other's
// depth.
thread_local int nameDepth = 0;

}  // namespace

NodePtr calledReference(const FormulaNode& node, const EvalContext& ctx) {
    if (node.kind != Kind::Call) return nullptr;
    const auto& c = node.as<CallNode>();
    if (!c.function || !c.function->reference || c.tooFewArguments) return nullptr;
    // Under a shift the hook receives moved copies, so OFFSET or INDIRECT starts from where this
    // cell's references point, not the shared text's.
    if (ctx.shift) return c.function->reference(ctx.ownArgs(c.args), ctx);
    return c.function->reference(c.args, ctx);
}

NodePtr referenceOf(const FormulaNode& node, const NodePtr& self, const EvalContext& ctx) {
    if (node.isReference()) return ctx.own(self);
    if (node.isIndirect()) {
        // Each name level followed here takes its own guard, so a name defined through itself
        // stops at kMaxNameDepth with #NAME? instead of recursing without end.
        NameDepth depth;
        const NodePtr tree = ctx.resolve(node);
        return referenceOf(*tree, tree, ctx);
    }
    return calledReference(node, ctx);
}

CellValue applyBinary(BinaryOp op, const CellValue& a, const CellValue& b) {
    // Concatenation is taken before the error checks below, so error operands go to toText rather
    // than to those checks.
    if (op == BinaryOp::Concat) {
        std::string s = toText(a);
        s += toText(b);
        return CellValue::text(std::move(s));
    }
    // When both sides are errors the left one wins: #N/A in a and #DIV/0! in b give #N/A.
    if (a.isError()) fail(a);
    if (b.isError()) fail(b);
    switch (op) {
        case BinaryOp::Equal: return CellValue::boolean(compareValues(a, b) == 0);
        case BinaryOp::NotEqual: return CellValue::boolean(compareValues(a, b) != 0);
        case BinaryOp::Less: return CellValue::boolean(compareValues(a, b) < 0);
        case BinaryOp::LessEqual: return CellValue::boolean(compareValues(a, b) <= 0);
        case BinaryOp::Greater: return CellValue::boolean(compareValues(a, b) > 0);
        case BinaryOp::GreaterEqual: return CellValue::boolean(compareValues(a, b) >= 0);
        default: break;
    }
    double x = arithmeticOperand(a), y = arithmeticOperand(b);
    switch (op) {
        case BinaryOp::Add: return CellValue::number(x + y);
        case BinaryOp::Subtract: return CellValue::number(x - y);
        case BinaryOp::Multiply: return CellValue::number(x * y);
        case BinaryOp::Divide:
            // Tested after coercion, so a blank divisor also fails: =5/A1 with A1 empty gives
            // #DIV/0!.
            if (y == 0) fail(ErrorCode::Div0);
            return CellValue::number(x / y);
        case BinaryOp::Power: return CellValue::number(std::pow(x, y));
        default: break;
    }
    return {};  // every operator is handled above
}

CellValue EvalContext::eval(const FormulaNode& node) const { return evaluate(node, *this); }

RefRect EvalContext::movedRect(const ReferenceNode& ref) const { return shift->refs->movedRect(ref, shift->dRow, shift->dCol); }

std::pair<long long, long long> EvalContext::movedCorner(const ReferenceNode& ref) const {
    return shift->refs->movedCorner(ref, shift->dRow, shift->dCol);
}

NodePtr EvalContext::own(const NodePtr& node) const {
    return shift && node ? shift->refs->moved(node, shift->dRow, shift->dCol) : node;
}

std::vector<NodePtr> EvalContext::ownArgs(const std::vector<NodePtr>& args) const {
    std::vector<NodePtr> out;
    out.reserve(args.size());
    for (const NodePtr& a : args) out.push_back(own(a));
    return out;
}

NameDepth::NameDepth() {
    // The check comes before the increment, so with kMaxNameDepth 32 the 33rd nested level fails;
    // a constructor that throws leaves no object, so no destructor runs and the count stays
    // balanced.
    if (nameDepth >= kMaxNameDepth) fail(ErrorCode::Name);
    ++nameDepth;
}
NameDepth::~NameDepth() { --nameDepth; }

std::pair<std::size_t, std::size_t> EvalContext::sheetSpan(const ReferenceNode& ref) const {
    const std::size_t first = namedTarget(ref).sheet;
    const auto last = workbook.findSheet(*ref.lastSheet);
    if (!last) fail(ErrorCode::Ref);
    // Ordered by index, so Sheet3:Sheet1 covers what Sheet1:Sheet3 does: first 2 and last 0 give
    // {0, 2}.
    return {std::min(first, *last), std::max(first, *last)};
}

NodePtr EvalContext::resolve(const FormulaNode& node) const {
    if (node.kind == Kind::Name) return resolveName(node.as<NameNode>());
    return resolveTable(node.as<TableRefNode>());
}

NodePtr EvalContext::resolveTable(const TableRefNode& n) const {
    const TableDef* t = n.table.empty() ? tableAt(workbook.tables, currentSheetName(), row, col)
                                        : findTable(workbook.tables, n.table);
    if (!t) throw FormulaError(ErrorCode::Ref, n.table.empty() ? std::string("No table here") : n.table);
    // Rows: the areas written, from the first to the last; the data rows when none is.
    const unsigned char areas = n.areas ? n.areas : static_cast<unsigned char>(TableRefNode::Data);
    long long r1 = 0, r2 = 0;
    // This row overrides every other area bit and must fall among the data rows.
    if (areas & TableRefNode::ThisRow) {
        if (row < t->firstDataRow() || row > t->lastDataRow()) fail(ErrorCode::Value);
        r1 = r2 = row;
    } else {
        // Worked case: a table on rows 1 to 10 with one header and one totals row has data rows 2
        // to 9; Headers alone give rows 1 to firstDataRow-1 = 1, Totals alone give lastDataRow+1 =
        // 10 to 10, Headers with Totals give 1 to 10, data included.
        r1 = (areas & TableRefNode::Headers) ? t->ref.r1 : (areas & TableRefNode::Data) ? t->firstDataRow() : t->lastDataRow() + 1;
        r2 = (areas & TableRefNode::Totals) ? t->ref.r2 : (areas & TableRefNode::Data) ? t->lastDataRow() : t->firstDataRow() - 1;
        if ((areas & TableRefNode::Headers) && t->headerRows == 0 && !(areas & TableRefNode::Data)) fail(ErrorCode::Ref);
        if ((areas & TableRefNode::Totals) && t->totalsRows == 0 && !(areas & TableRefNode::Data)) fail(ErrorCode::Ref);
        if (r2 < r1) fail(ErrorCode::Ref);
    }
    long long c1 = t->ref.c1, c2 = t->ref.c2;
    // Columns are offsets from the table's left edge, in either order: with the table starting at
    // column 3 and offsets 2 and 0, the span is columns 3 to 5.
    if (!n.firstColumn.empty()) {
        const auto a = t->column(n.firstColumn);
        const auto b = n.lastColumn.empty() ? a : t->column(n.lastColumn);
        if (!a || !b) fail(ErrorCode::Ref);
        c1 = t->ref.c1 + std::min(*a, *b);
        c2 = t->ref.c1 + std::max(*a, *b);
    }
    if (r1 == r2 && c1 == c2) {
        auto ref = std::make_shared<RefNode>();
        ref->sheet = t->sheet;
        ref->row = r1;
        ref->col = c1;
        return ref;
    }
    auto range = std::make_shared<RangeNode>();
    range->sheet = t->sheet;
    range->r1 = r1;
    range->c1 = c1;
    range->r2 = r2;
    range->c2 = c2;
    return range;
}

NodePtr EvalContext::resolveName(const NameNode& n) const {
    const DefinedName* def =
        workbook.definedNames ? workbook.definedNames->find(n.name, n.sheet ? *n.sheet : currentSheetName()) : nullptr;
    if (!def) {
        // A table's name alone stands for its data rows.
        if (!n.sheet && findTable(workbook.tables, n.name)) {
            auto whole = std::make_shared<TableRefNode>();
            whole->table = n.name;
            return resolveTable(*whole);
        }
        throw FormulaError(ErrorCode::Name, n.name);
    }
    return cachedParse(workbook, def->formula);
}

ReadTarget EvalContext::namedTarget(const ReferenceNode& n) const {
    ReadTarget t;
    // Static, so externalSheet can point at something that outlives this call when no sheet is
    // written; the other pointers borrow from the node, which must outlive the target.
    static const std::string kEmpty;
    if (n.external) {
        t.external = &*n.external;
        t.externalSheet = n.sheet ? &*n.sheet : &kEmpty;
        return t;
    }
    if (!n.sheet || n.sheet->empty()) {
        t.sheet = currentSheet;
        return t;
    }
    auto i = workbook.findSheet(*n.sheet);
    if (!i) fail(ErrorCode::Ref);
    t.sheet = *i;
    return t;
}

CellValue EvalContext::read(const ReadTarget& t, long long atRow, long long atCol) const {
    if (t.external) return reader.readExternal(*t.external, *t.externalSheet, currentSheetName(), atRow, atCol);
    return reader.readCell(t.sheet, atRow, atCol);
}

CellValue EvalContext::getComputed(const std::optional<std::string>& sheet, long long atRow, long long atCol,
                                   const std::optional<ExternalRef>& external) const {
    if (external) return reader.readExternal(*external, sheet.value_or(std::string()), currentSheetName(), atRow, atCol);
    if (!sheet || sheet->empty()) return reader.readCell(currentSheet, atRow, atCol);
    auto i = workbook.findSheet(*sheet);
    if (!i) fail(ErrorCode::Ref);
    return reader.readCell(*i, atRow, atCol);
}

CellValue evaluate(const FormulaNode& node, const EvalContext& ctx) {
    // Checked at every node before any recursion below, so very deep nesting fails with a thrown
    // error instead of overflowing the stack.
    checkStackRoom();
    switch (node.kind) {
        case Kind::Number: return CellValue::number(node.as<NumberNode>().value);
        case Kind::String: return CellValue::text(node.as<StringNode>().value);
        case Kind::Boolean: return CellValue::boolean(node.as<BooleanNode>().value);
        case Kind::Blank: return {};
        case Kind::Error: fail(node.as<ErrorNode>().code);
        case Kind::Ref:
        case Kind::Range: {
            // A range where one value is wanted reads its first corner as written.
            const auto& ref = node.as<ReferenceNode>();
            // A range in a single-value place reads its first corner as written, moved under a
            // shift: =B3:A1 reads B3.
            const auto [row, col] = ctx.corner(ref);
            return ctx.read(ctx.target(ref), row, col);
        }
        case Kind::Unary: {
            const auto& unary = node.as<UnaryNode>();
            double x = arithmeticOperand(evaluate(unary.operand(), ctx));
            return CellValue::number(unary.op == UnaryOp::Minus ? -x : x);
        }
        case Kind::Percent: {
            auto x = toNumber(evaluate(node.as<PercentNode>().operand(), ctx));
            if (!x) fail(ErrorCode::Value);
            return CellValue::number(*x / 100);
        }
        case Kind::Binary: return binary(node.as<BinaryNode>(), ctx);
        case Kind::Call: return call(node.as<CallNode>(), ctx);
        case Kind::Missing: throw MissingArgument(node.as<MissingNode>().message);
        case Kind::Array: {
            const CellValue& first = node.as<ArrayNode>().values.front();
            if (first.isError()) fail(first);
            return first;
        }
        case Kind::Name:
        case Kind::Table: {
            // The guard lasts until the resolved tree has been evaluated, so names nested through
            // names count level by level.
            NameDepth depth;
            const NodePtr tree = ctx.resolve(node);
            return evaluate(*tree, ctx);
        }
    }
    return {};
}

}  // namespace qz
