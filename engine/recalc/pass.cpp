#include "engine/recalc/pass.h"

#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/parser.h"
#include "engine/recalc/external.h"
#include "engine/recalc/recalc.h"

namespace qz {

namespace {

struct DepthScope {
    std::size_t& depth;
    explicit DepthScope(std::size_t& d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
};

double roundHalfUp(double y) {
    double r = std::floor(y);
    return y - r >= 0.5 ? r + 1 : r;
}

}  // namespace

RecalcPass::RecalcPass(Workbook& wb) : wb_(wb) {
    state_.resize(wb.sheetCount());
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) state_[i].assign(wb.sheet(i).cells.slotCount(), kFresh);
    externalFrozen_ = wb.externalMode && *wb.externalMode != "live";
}

void RecalcPass::store(std::size_t sheet, std::size_t slot, const CellValue& v) {
    const Cell* c = wb_.sheet(sheet).cells.atSlot(slot);
    if (!c || c->value.identical(v)) return;  // unchanged: keep the block shared
    if (Cell* m = wb_.mutSheet(sheet).cells.mutAtSlot(slot)) m->value = v;
}

CellValue RecalcPass::compute(std::size_t sheet, const Cell& cell) {
    // Keep the formula alive: computing it may write (and so detach) its own block.
    FormulaPtr formula = cell.formula;
    try {
        if (depth_ >= kMaxChainDepth) throw FormulaDepthError(kFormulaDepthMessage);
        DepthScope scope(depth_);
        NodePtr tree = parsedFormula(*formula);
        if (externalFrozen_ && hasExternalRef(*tree)) {
            // Links not live: the value the file stored, else the current one, else #N/A.
            if (cell.cached && !cell.cached->isNull()) return *cell.cached;
            if (!cell.value.isNull()) return cell.value;
            return errorValue("#N/A");
        }
        EvalContext ctx{wb_, *this, sheet};
        CellValue v = evaluate(*tree, ctx);
        return v.isNull() ? CellValue::number(0) : v;
    } catch (const FormulaError& e) {
        return errorValue(e);
    } catch (const std::exception& e) {
        return CellValue::error(FormulaError("#VALUE!", e.what()));
    } catch (...) {
        return errorValue("#VALUE!");
    }
}

CellValue RecalcPass::evaluateCell(std::size_t sheet, std::size_t slot) {
    const Cell* cell = wb_.sheet(sheet).cells.atSlot(slot);
    if (!cell) return {};
    std::uint8_t& state = state_[sheet][slot];
    if (!cell->hasFormula() || state == kDone) return cell->value;
    if (state == kInProgress) {
        // The formula came back to itself: this cell ends the cycle.
        CellValue err = errorValue("#VALUE!");
        store(sheet, slot, err);
        state = kDone;
        return err;
    }
    state = kInProgress;
    // `cell` may point into a block that computing detaches; compute copies what it needs first.
    CellValue v = compute(sheet, *cell);
    state_[sheet][slot] = kDone;
    store(sheet, slot, v);
    return v;
}

CellValue RecalcPass::readCell(std::size_t sheet, long long row, long long col) {
    const Sheet& s = wb_.sheet(sheet);
    if (auto tl = s.mergeTopLeft(row, col)) {
        row = tl->row;
        col = tl->col;
    }
    auto slot = s.cells.slotOf(row, col);
    if (!slot) return {};
    const Cell* c = s.cells.atSlot(*slot);
    if (!c) return {};
    if (!c->hasFormula() || state_[sheet][*slot] == kDone) return c->value;
    return evaluateCell(sheet, *slot);
}

CellValue RecalcPass::readExternal(const ExternalRef& ref, const std::string& sheetName,
                                   const std::string& ownSheetName, long long row, long long col) {
    return externalValue(wb_, ref, sheetName.empty() ? ownSheetName : sheetName, row, col);
}

CellValue RecalcPass::getComputed(const std::string& sheetName, long long row, long long col,
                                  const std::optional<ExternalRef>& external) {
    if (external) return externalValue(wb_, *external, sheetName, row, col);
    auto i = wb_.findSheet(sheetName);
    if (!i) fail("#REF!");
    return readCell(*i, row, col);
}

MatchReport RecalcPass::run() {
    MatchReport report;
    for (std::size_t i = 0; i < wb_.sheetCount(); ++i) {
        const std::size_t slots = state_[i].size();
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const Cell* c = wb_.sheet(i).cells.atSlot(slot);
            if (!c || !c->hasFormula()) continue;
            CellValue v = evaluateCell(i, slot);
            c = wb_.sheet(i).cells.atSlot(slot);  // the block may have been detached meanwhile
            static const CellValue kNull;
            const CellValue& stored = c->cached ? *c->cached : kNull;
            FunctionMatch& byLabel = report.byFunction[classifyFormula(c->formulaText())];
            ++report.total;
            ++byLabel.total;
            if (valuesMatch(v, stored)) {
                ++report.matched;
                ++byLabel.matched;
            } else if (v.isError() && !stored.isError()) {
                ++report.errors;
            } else {
                ++report.mismatched;
            }
        }
    }
    report.skipped = 0;
    report.percent = report.total == 0 ? 100 : roundHalfUp(double(report.matched) / report.total * 10000) / 100;
    return report;
}

}  // namespace qz
