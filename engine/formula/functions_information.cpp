// CELL, N, NA, the IS functions, ERROR.TYPE and TYPE.
#include <cmath>
#include <iterator>

#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/unicode_text.h"
#include "engine/model/address.h"

namespace qz::fn {

CellValue fnCell(const FunctionArgs& args, const EvalContext& ctx) {
    // The info type is lower-cased before it is compared, so "ROW" and "Row" both match; a type
    // not handled below ends in #N/A.
    const std::string info = lowerText(toText(ctx.eval(*args[0])));
    // The target: A1 of the current sheet, or argument 2's cell (a range's first corner as written).
    long long row = 1, col = 1;
    // Only a reference node selects a target. A second argument that evaluates to a plain value is
    // ignored, and A1 is used.
    const ReferenceNode* ref = args.size() > 1 && args[1]->isReference() ? &args[1]->as<ReferenceNode>() : nullptr;
    if (ref) {
        row = ref->firstRow();
        col = ref->firstCol();
    }
    if (info == "filename") {
        // A reference with a non-empty sheet name asks for that sheet's file; any other case asks
        // for the current sheet's.
        const bool named = ref && ref->sheet && !ref->sheet->empty();
        return CellValue::text(ctx.workbook.filenameForCell(named ? *ref->sheet : ctx.currentSheetName()));
    }
    // The target's row and column as cellKey writes them.
    if (info == "address") return CellValue::text(cellKey(row, col));
    if (info == "col" || info == "column") return CellValue::number(static_cast<double>(col));
    if (info == "row") return CellValue::number(static_cast<double>(row));
    if (info == "contents") {
        // With no reference argument, empty sheet and external options are passed with row 1,
        // column 1, so getComputed reads A1 in the evaluating context.
        static const std::optional<std::string> noSheet;
        static const std::optional<ExternalRef> noExternal;
        return ctx.getComputed(ref ? ref->sheet.opt() : noSheet, row, col, ref ? ref->external.opt() : noExternal);
    }
    fail(ErrorCode::NA);
}

CellValue fnN(const FunctionArgs& args, const EvalContext& ctx) {
    // An error value read from a cell gives 0; an argument that fails still fails.
    return CellValue::number(toNumber(ctx.eval(*args[0])).value_or(0));
}

}  // namespace qz::fn

namespace qz::fn {

namespace {

// The argument's value with an error kept as a value (the IS functions test it).
CellValue probe(const FunctionArgs& args, const EvalContext& ctx) {
    // Only FormulaError is caught. For example, ISERROR(1/0) sees the error as a value and answers
    // TRUE, while any other failure still propagates.
    try {
        return ctx.eval(*args[0]);
    } catch (const FormulaError& e) {
        return errorValue(e);
    }
}

// A value that is not an error is never a match; an error matches when its code text equals the
// text errorText gives for code.
bool isCode(const CellValue& v, ErrorCode code) { return v.isError() && v.asError().code == errorText(code); }

CellValue parity(const FunctionArgs& args, const EvalContext& ctx, bool even) {
    // Truncation comes before the parity test, and fabs keeps fmod's remainder non-negative. For
    // example, 2.9 becomes 2 (even) and -3.7 becomes -3, whose absolute value 3 leaves 1 (odd).
    double x = std::trunc(argNumber(args, 0, ctx));
    bool isEven = std::fmod(std::fabs(x), 2.0) == 0;
    return CellValue::boolean(isEven == even);
}

}  // namespace

// Always fails, whatever arguments were written.
CellValue fnNa(const FunctionArgs&, const EvalContext&) { fail(ErrorCode::NA); }
CellValue fnIsBlank(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::boolean(probe(args, ctx).isNull()); }
CellValue fnIsError(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::boolean(probe(args, ctx).isError()); }
CellValue fnIsErr(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue v = probe(args, ctx);
    // Any error except #N/A. ISERROR, just above, counts #N/A too.
    return CellValue::boolean(v.isError() && !isCode(v, ErrorCode::NA));
}
CellValue fnIsNa(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::boolean(isCode(probe(args, ctx), ErrorCode::NA)); }
CellValue fnIsNumber(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::boolean(probe(args, ctx).isNumber()); }
CellValue fnIsText(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::boolean(probe(args, ctx).isText()); }
// Also TRUE for blanks and for errors, since only text is excluded.
CellValue fnIsNonText(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::boolean(!probe(args, ctx).isText()); }
CellValue fnIsLogical(const FunctionArgs& args, const EvalContext& ctx) { return CellValue::boolean(probe(args, ctx).isBoolean()); }
CellValue fnIsEven(const FunctionArgs& args, const EvalContext& ctx) { return parity(args, ctx, true); }
CellValue fnIsOdd(const FunctionArgs& args, const EvalContext& ctx) { return parity(args, ctx, false); }
// The context is not used: no evaluation happens, so an argument that would fail still gives an
// answer.
CellValue fnIsRef(const FunctionArgs& args, const EvalContext&) { return CellValue::boolean(args[0]->isReference()); }

CellValue fnErrorType(const FunctionArgs& args, const EvalContext& ctx) {
    CellValue v = probe(args, ctx);
    // A value that is not an error has no error number.
    if (!v.isError()) fail(ErrorCode::NA);
    // #NULL!, #DIV/0!, #VALUE!, #REF!, #NAME?, #NUM!, #N/A numbered 1 to 7.
    static constexpr ErrorCode kOrder[] = {ErrorCode::Null, ErrorCode::Div0, ErrorCode::Value, ErrorCode::Ref,
                                           ErrorCode::Name, ErrorCode::Num,  ErrorCode::NA};
    // The position in kOrder plus one is the answer; for example, #NUM! sits at index 5 and gives
    // 6.
    for (std::size_t i = 0; i < std::size(kOrder); ++i)
        if (isCode(v, kOrder[i])) return CellValue::number(static_cast<double>(i + 1));
    fail(ErrorCode::NA);
}

CellValue fnType(const FunctionArgs& args, const EvalContext& ctx) {
    // A range spanning more than one cell gives 64 without being read; a single-cell range falls
    // through and is evaluated.
    if (args[0]->kind == FormulaNode::Kind::Range) {
        const RefRect r = args[0]->as<RangeNode>().rect();
        if (r.r1 != r.r2 || r.c1 != r.c2) return CellValue::number(64);
    }
    CellValue v = probe(args, ctx);
    if (v.isText()) return CellValue::number(2);
    if (v.isBoolean()) return CellValue::number(4);
    if (v.isError()) return CellValue::number(16);
    // Numbers and blanks both reach this line.
    return CellValue::number(1);
}

}  // namespace qz::fn
