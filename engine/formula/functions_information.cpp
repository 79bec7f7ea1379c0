// CELL and N.
#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/unicode_text.h"
#include "engine/model/address.h"

namespace qz::fn {

CellValue fnCell(const FunctionArgs& args, const EvalContext& ctx) {
    if (args.empty()) fail("#VALUE!");
    const std::string info = lowerText(toText(ctx.eval(*args[0])));
    // The target: A1 of the current sheet, or argument 2's cell (a range's first corner as written).
    long long row = 1, col = 1;
    const FormulaNode* ref = args.size() > 1 && isRefOrRange(*args[1]) ? args[1].get() : nullptr;
    if (ref) {
        const bool single = ref->kind == FormulaNode::Kind::Ref;
        row = single ? ref->row : ref->r1;
        col = single ? ref->col : ref->c1;
    }
    if (info == "filename") {
        const bool named = ref && ref->sheet && !ref->sheet->empty();
        return CellValue::text(ctx.workbook.filenameForCell(named ? *ref->sheet : ctx.currentSheetName()));
    }
    if (info == "address") return CellValue::text(cellKey(row, col));
    if (info == "col" || info == "column") return CellValue::number(static_cast<double>(col));
    if (info == "row") return CellValue::number(static_cast<double>(row));
    if (info == "contents") {
        static const std::optional<std::string> noSheet;
        static const std::optional<ExternalRef> noExternal;
        return ctx.getComputed(ref ? ref->sheet.opt() : noSheet, row, col, ref ? ref->external.opt() : noExternal);
    }
    fail("#N/A");
}

CellValue fnN(const FunctionArgs& args, const EvalContext& ctx) {
    // An error value read from a cell gives 0; an argument that fails still fails.
    return CellValue::number(toNumber(evalArg(args, 0, "N", ctx)).value_or(0));
}

}  // namespace qz::fn
