// IF, IFERROR, AND, OR, NOT (only the arguments a result needs are evaluated), IFNA, IFS, SWITCH, XOR, TRUE, FALSE.
#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

CellValue fnIf(const FunctionArgs& args, const EvalContext& ctx) {
    // Only the chosen branch is evaluated. A missing branch gives the test's own outcome, so IF(0)
    // gives FALSE.
    bool test = toBoolean(ctx.eval(*args[0]));
    if (test) return args.size() > 1 ? ctx.eval(*args[1]) : CellValue::boolean(true);
    return args.size() > 2 ? ctx.eval(*args[2]) : CellValue::boolean(false);
}

CellValue fnIfError(const FunctionArgs& args, const EvalContext& ctx) {
    // failed records a thrown formula error; an error returned as a value is checked separately on
    // the next line.
    bool failed = false;
    CellValue v;
    try {
        v = ctx.eval(*args[0]);
    } catch (const FormulaError&) {
        failed = true;  // only formula errors: other failures (nesting too deep) go on up
    }
    // The first value is returned only when its evaluation neither threw nor produced an error
    // value.
    if (!failed && !v.isError()) return v;
    return args.size() > 1 ? ctx.eval(*args[1]) : CellValue();
}

CellValue fnAnd(const FunctionArgs& args, const EvalContext& ctx) {
    // Stops at the first false argument, so AND(FALSE, 1/0) is FALSE and the division is never
    // evaluated.
    for (const NodePtr& a : args)
        if (!toBoolean(ctx.eval(*a))) return CellValue::boolean(false);
    return CellValue::boolean(true);
}

CellValue fnOr(const FunctionArgs& args, const EvalContext& ctx) {
    // Stops at the first true argument; any arguments after it are never evaluated.
    for (const NodePtr& a : args)
        if (toBoolean(ctx.eval(*a))) return CellValue::boolean(true);
    return CellValue::boolean(false);
}

CellValue fnNot(const FunctionArgs& args, const EvalContext& ctx) {
    return CellValue::boolean(!toBoolean(ctx.eval(*args[0])));
}

}  // namespace qz::fn

namespace qz::fn {

namespace {

// The value of an argument, or the error it fails with, as a value.
CellValue valueOrError(const FormulaNode& node, const EvalContext& ctx) {
    // Same capture as the IS functions use: a thrown FormulaError comes back as an error value,
    // and other failures propagate.
    try {
        return ctx.eval(node);
    } catch (const FormulaError& e) {
        return errorValue(e);
    }
}

}  // namespace

CellValue fnTrue(const FunctionArgs&, const EvalContext&) { return CellValue::boolean(true); }
CellValue fnFalse(const FunctionArgs&, const EvalContext&) { return CellValue::boolean(false); }

CellValue fnIfNa(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue v = valueOrError(*args[0], ctx);
    // Only #N/A evaluates the fallback.
    if (v.isError() && v.asError().code == errorText(ErrorCode::NA)) return ctx.eval(*args[1]);
    // Any other error is raised again unchanged rather than returned as a value.
    if (v.isError()) fail(v);
    return v;
}

CellValue fnIfs(const FunctionArgs& args, const EvalContext& ctx) {
    // i + 1 < size keeps every read inside a complete pair, so a lone last test is never
    // evaluated.
    for (std::size_t i = 0; i + 1 < args.size(); i += 2)
        if (toBoolean(argValue(args, i, ctx))) return ctx.eval(*args[i + 1]);
    fail(ErrorCode::NA);
}

CellValue fnSwitch(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue subject = argValue(args, 0, ctx);
    std::size_t i = 1;
    // For example, SWITCH(x, 1, "a", 2, "b", "z") has six arguments: the loop checks i = 1 and 3
    // and leaves i = 5 for the default.
    for (; i + 1 < args.size(); i += 2) {
        CellValue c = argValue(args, i, ctx);
        // The kinds must be the same before comparing, so text "1" never matches the number 1.
        if (c.kind() == subject.kind() && compareValues(c, subject) == 0) return ctx.eval(*args[i + 1]);
        if (subject.isNull() && c.isNull()) return ctx.eval(*args[i + 1]);
    }
    if (i < args.size()) return ctx.eval(*args[i]);  // the default
    fail(ErrorCode::NA);
}

CellValue fnXor(const FunctionArgs& args, const EvalContext& ctx) {
    bool result = false;
    for (const NodePtr& a : args)
        forEachValue(*a, ctx, [&](const CellValue& v) {
            if (v.isError()) fail(v);
            if (v.isBoolean() || v.isNumber()) result ^= toBoolean(v);
        });
    return CellValue::boolean(result);
}

}  // namespace qz::fn
