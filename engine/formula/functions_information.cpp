// CELL and N.
#include "engine/formula/coerce.h"
#include "engine/formula/functions_impl.h"
#include "engine/formula/unicode_text.h"
#include "engine/model/address.h"

namespace qz::fn {

CellValue fnCell(const FunctionArgs& args, const EvalContext& ctx) {
    const std::string info = lowerText(toText(ctx.eval(*args[0])));
    // The target: A1 of the current sheet, or argument 2's cell (a range's first corner as written).
    long long row = 1, col = 1;
    const ReferenceNode* ref = args.size() > 1 && args[1]->isReference() ? &args[1]->as<ReferenceNode>() : nullptr;
    if (ref) {
        row = ref->firstRow();
        col = ref->firstCol();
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
    fail(ErrorCode::NA);
}

CellValue fnN(const FunctionArgs& args, const EvalContext& ctx) {
    // An error value read from a cell gives 0; an argument that fails still fails.
    return CellValue::number(toNumber(ctx.eval(*args[0])).value_or(0));
}

}  // namespace qz::fn
