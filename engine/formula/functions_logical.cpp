// IF, IFERROR, AND, OR, NOT: only the arguments a result needs are evaluated.
#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"

namespace qz::fn {

CellValue fnIf(const FunctionArgs& args, const EvalContext& ctx) {
    bool test = toBoolean(ctx.eval(*args[0]));
    if (test) return args.size() > 1 ? ctx.eval(*args[1]) : CellValue::boolean(true);
    return args.size() > 2 ? ctx.eval(*args[2]) : CellValue::boolean(false);
}

CellValue fnIfError(const FunctionArgs& args, const EvalContext& ctx) {
    bool failed = false;
    CellValue v;
    try {
        v = ctx.eval(*args[0]);
    } catch (const FormulaError&) {
        failed = true;  // only formula errors: other failures (nesting too deep) go on up
    }
    if (!failed && !v.isError()) return v;
    return args.size() > 1 ? ctx.eval(*args[1]) : CellValue();
}

CellValue fnAnd(const FunctionArgs& args, const EvalContext& ctx) {
    for (const NodePtr& a : args)
        if (!toBoolean(ctx.eval(*a))) return CellValue::boolean(false);
    return CellValue::boolean(true);
}

CellValue fnOr(const FunctionArgs& args, const EvalContext& ctx) {
    for (const NodePtr& a : args)
        if (toBoolean(ctx.eval(*a))) return CellValue::boolean(true);
    return CellValue::boolean(false);
}

CellValue fnNot(const FunctionArgs& args, const EvalContext& ctx) {
    return CellValue::boolean(!toBoolean(ctx.eval(*args[0])));
}

}  // namespace qz::fn
