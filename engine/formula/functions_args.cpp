// Argument readers shared by the function families.
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

// Evaluates argument i (the caller keeps i below args.size()); an error value is thrown through
// fail instead of returned, so every caller of this reader only ever sees non-error values.
CellValue argValue(const FunctionArgs& args, std::size_t i, const EvalContext& ctx) {
    CellValue v = ctx.eval(*args[i]);
    if (v.isError()) fail(v);
    return v;
}

// A blank that is not text reads as 0; anything else goes through toNumber, and a value it cannot
// convert fails with #VALUE!.
double argNumber(const FunctionArgs& args, std::size_t i, const EvalContext& ctx) {
    CellValue v = argValue(args, i, ctx);
    if (v.isBlank() && !v.isText()) return 0;
    auto n = toNumber(v);
    if (!n) fail(ErrorCode::Value);
    return *n;
}

double argNumberOr(const FunctionArgs& args, std::size_t i, const EvalContext& ctx, double dflt) {
    // An argument past the end, or one written as an empty slot (a Blank node), takes the default
    // without being evaluated.
    if (i >= args.size() || args[i]->kind == FormulaNode::Kind::Blank) return dflt;
    return argNumber(args, i, ctx);
}

CellValue finiteNumber(double v) {
    // NaN and both infinities become #NUM!, so no result cell holds a non-finite number.
    if (!std::isfinite(v)) fail(ErrorCode::Num);
    return CellValue::number(v);
}

std::string argText(const FunctionArgs& args, std::size_t i, const EvalContext& ctx) {
    // Errors fail in argValue before any conversion to text is tried.
    return toText(argValue(args, i, ctx));
}

// Numbers from argument `from` onward, in argument order; inside arrays and references only number
// cells count (text, booleans and blanks are skipped), while any other argument must convert as a
// whole through argNumber.
std::vector<double> collectNumbers(const FunctionArgs& args, std::size_t from, const EvalContext& ctx) {
    std::vector<double> out;
    for (std::size_t i = from; i < args.size(); ++i) {
        // An array literal is read as it stands; otherwise referenceOf yields the reference node
        // the argument names, or null when it names none.
        const NodePtr ref = args[i]->kind == FormulaNode::Kind::Array ? args[i] : referenceOf(*args[i], args[i], ctx);
        if (ref) {
            forEachValue(*ref, ctx, [&](const CellValue& v) {
                if (v.isError()) fail(v);
                if (v.isNumber()) out.push_back(v.asNumber());
            });
        } else {
            out.push_back(argNumber(args, i, ctx));
        }
    }
    return out;
}

// Returns the node's values in row-major order (row by row, left to right); error values stay in
// the grid as cells rather than failing.
Grid argGrid(const FormulaNode& node, const EvalContext& ctx) {
    // A call whose result is a reference (OFFSET, INDIRECT) is read through the reference it
    // gives.
    if (NodePtr ref = calledReference(node, ctx)) return argGrid(*ref, ctx);
    if (node.isIndirect()) {
        // The NameDepth object stays alive while the resolved tree is read.
        NameDepth depth;
        const NodePtr tree = ctx.resolve(node);
        return argGrid(*tree, ctx);
    }
    Grid g;
    if (node.kind == FormulaNode::Kind::Array) {
        const auto& a = node.as<ArrayNode>();
        g.rows = a.rows;
        g.cols = a.cols;
        g.cells = a.values;
        return g;
    }
    if (node.isReference()) {
        const auto& ref = node.as<ReferenceNode>();
        const ReadTarget t = ctx.target(ref);
        // Only the stored part of the rectangle is read, so a whole-column reference holds as many
        // rows as the sheet stores.
        const RefRect rc = storedPart(ctx, t, ref.rect());
        g.rows = rc.r2 - rc.r1 + 1;
        g.cols = rc.c2 - rc.c1 + 1;
        // Every cell is held at once here: a range of a whole sheet would not fit in memory.
        if (g.rows > kMaxArrayCells / g.cols) fail(ErrorCode::Num);
        g.cells.reserve(static_cast<std::size_t>(g.rows * g.cols));
        for (long long r = rc.r1; r <= rc.r2; ++r)
            for (long long c = rc.c1; c <= rc.c2; ++c) g.cells.push_back(ctx.read(t, r, c));
        return g;
    }
    // Any other node is one value in a 1 x 1 grid.
    g.rows = g.cols = 1;
    g.cells.push_back(ctx.eval(node));
    return g;
}

}  // namespace qz::fn

namespace qz::fn {

namespace {

// Turns a thrown FormulaError into its error value, so one failing element becomes an error cell
// instead of failing the whole array.
CellValue guarded(const auto& f) {
    try {
        return f();
    } catch (const FormulaError& e) {
        return errorValue(e);
    }
}

}  // namespace

// Evaluates operators element by element over grids, so a comparison inside SUMPRODUCT yields one
// result per cell.
Grid arrayValue(const FormulaNode& node, const EvalContext& ctx) {
    using Kind = FormulaNode::Kind;
    if (node.kind == Kind::Binary) {
        const auto& b = node.as<BinaryNode>();
        Grid l = arrayValue(b.left(), ctx), r = arrayValue(b.right(), ctx);
        Grid out;
        // A single value stretches over the other side; otherwise the common part.
        out.rows = l.rows == 1 ? r.rows : r.rows == 1 ? l.rows : std::min(l.rows, r.rows);
        out.cols = l.cols == 1 ? r.cols : r.cols == 1 ? l.cols : std::min(l.cols, r.cols);
        out.cells.reserve(static_cast<std::size_t>(out.rows * out.cols));
        for (long long i = 0; i < out.rows; ++i)
            for (long long j = 0; j < out.cols; ++j) {
                // A stretched side is always read at index 0 along that axis.
                const CellValue& a = l.at(l.rows == 1 ? 0 : i, l.cols == 1 ? 0 : j);
                const CellValue& c = r.at(r.rows == 1 ? 0 : i, r.cols == 1 ? 0 : j);
                out.cells.push_back(guarded([&] { return applyBinary(b.op, a, c); }));
            }
        return out;
    }
    if (node.kind == Kind::Unary) {
        const auto& u = node.as<UnaryNode>();
        Grid g = arrayValue(u.operand(), ctx);
        for (CellValue& v : g.cells)
            v = guarded([&] {
                // Unary plus is multiplication by 1 as well, so every element gets the same
                // conversion arithmetic gives it.
                return applyBinary(BinaryOp::Multiply, v, CellValue::number(u.op == UnaryOp::Minus ? -1 : 1));
            });
        return g;
    }
    if (node.isReference() || node.kind == Kind::Array) return argGrid(node, ctx);
    if (node.isIndirect()) {
        NameDepth depth;
        const NodePtr tree = ctx.resolve(node);
        return arrayValue(*tree, ctx);
    }
    if (node.kind == Kind::Call) {
        const auto& call = node.as<CallNode>();
        if (NodePtr ref = calledReference(node, ctx)) return argGrid(*ref, ctx);
        // Only a TRANSPOSE call bound to fnTranspose with enough arguments is flipped here; a
        // short call falls through to ordinary evaluation.
        if (call.function && call.function->impl == fnTranspose && !call.tooFewArguments) {
            Grid in = arrayValue(*call.args[0], ctx), out;
            out.rows = in.cols;
            out.cols = in.rows;
            out.cells.reserve(in.cells.size());
            for (long long r = 0; r < out.rows; ++r)
                for (long long c = 0; c < out.cols; ++c) out.cells.push_back(in.at(c, r));
            return out;
        }
    }
    Grid g;
    g.rows = g.cols = 1;
    // Anything else is evaluated once; a thrown error is kept as the single cell.
    g.cells.push_back(guarded([&] { return ctx.eval(node); }));
    return g;
}

}  // namespace qz::fn
