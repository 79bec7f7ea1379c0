#include "engine/recalc/incremental.h"
#include "engine/recalc/preparse.h"

#include <algorithm>
#include <future>
#include <unordered_set>

#include "engine/formula/shared_formula.h"
#include "engine/formula/stack_guard.h"
#include "engine/recalc/changes.h"
#include "engine/recalc/dependencies.h"
#include "engine/recalc/pass.h"
#include "engine/recalc/memo.h"
#include "engine/recalc/recalc.h"

namespace qz {

namespace {

// Formulas changed since the index was built, beyond which it is built again
// (from the state this recalculation leaves) rather than carried.
constexpr std::size_t kOverlayLimit = 2048;

// A bound on the stack one level of a chain of formulas takes, per node on
// the formula's longest tree path (plus a few for the cell's own frames).
// Used only to decide whether a full pass could run out of stack where the
// partial one did not; it is generous on purpose.
constexpr std::size_t kStackPerTreeLevel = 2048;
constexpr std::size_t kStackLevelsPerCell = 8;

std::shared_ptr<RecalcMemo> memoAfterPass(const Workbook& wb, const MatchReport& report, std::size_t chainLimit,
                                          ChainHeights heights, bool exact) {
    auto memo = std::make_shared<RecalcMemo>();
    memo->sheets = wb.sheets;
    memo->report = report;
    memo->chainLimit = chainLimit;
    memo->heights = std::move(heights);
    memo->heights.freeze();
    memo->maxHeight = memo->heights.max();
    memo->exact = exact;
    return memo;
}

// Adds (sign +1) or removes (-1) one formula cell's count in a match report.
void count(MatchReport& report, const Cell* cell, int sign) {
    if (!cell || !cell->hasFormula()) return;
    if (!hasStoredResult(*cell)) {
        report.skipped += sign;
        return;
    }
    const CellValue& stored = *cell->cached;
    const std::string label = classifyFormula(cell->formula.get()->text());  // moving keeps its functions
    FunctionMatch& byLabel = report.byFunction[label];
    report.total += sign;
    byLabel.total += sign;
    switch (matchOutcome(cell->value, stored)) {
        case MatchOutcome::Matched:
            report.matched += sign;
            byLabel.matched += sign;
            break;
        case MatchOutcome::Error: report.errors += sign; break;
        case MatchOutcome::Mismatched: report.mismatched += sign; break;
    }
    if (byLabel.total == 0) report.byFunction.erase(label);
}

using SlotList = std::vector<std::pair<std::size_t, std::size_t>>;  // (sheet, slot)

// Formulas to compute again: the changed formulas, every formula that may
// read a changed cell or another such formula, and the volatile ones.
SlotList dirtyFormulas(const Workbook& wb, const WorkbookChanges& changes, const DependencyView& deps) {
    std::unordered_set<FormulaKey, FormulaKeyHash> dirty;
    std::vector<FormulaKey> todo;
    auto push = [&](const FormulaKey& k) {
        if (dirty.insert(k).second) todo.push_back(k);
    };
    auto markReaders = [&](std::uint32_t sheet, int row, int col) {
        deps.forEachReader(sheet, row, col, row, col, push);
        // Reads inside a merge go to its top-left cell.
        const Sheet& sh = wb.sheet(sheet);
        if (sh.mergeMaster->empty()) return;
        auto tl = sh.mergeTopLeft(row, col);
        if (!tl || tl->row != row || tl->col != col) return;
        for (const CellRange& m : *sh.merges)
            if (m.r1 <= row && row <= m.r2 && m.c1 <= col && col <= m.c2)
                deps.forEachReader(sheet, m.r1, m.c1, m.r2, m.c2, push);
    };
    for (const ChangedCell& ch : changes.cells) {
        if (!ch.valueChanged) continue;
        if (ch.after && ch.after->hasFormula()) push({ch.sheet, ch.row, ch.col});
        markReaders(ch.sheet, ch.row, ch.col);
    }
    deps.forEachVolatile(push);
    while (!todo.empty()) {
        FormulaKey k = todo.back();
        todo.pop_back();
        markReaders(k.sheet, k.row, k.col);
    }
    SlotList out;
    out.reserve(dirty.size());
    for (const FormulaKey& k : dirty) {
        const CellStore& cells = wb.sheet(k.sheet).cells;
        auto slot = cells.slotOf(k.row, k.col);
        if (!slot) continue;
        const Cell* c = cells.atSlot(*slot);
        if (c && c->hasFormula()) out.emplace_back(k.sheet, *slot);
    }
    std::sort(out.begin(), out.end());  // the full pass's order: sheets, then cells in order
    return out;
}

// The workbook's first formula cells, up to `enough`, and how many of them
// hold no value yet: a pass writes the result of each of those.
struct FormulaSample {
    std::size_t formulas = 0, uncomputed = 0;
};
FormulaSample sampleFormulas(const Workbook& wb, std::size_t enough) {
    FormulaSample n;
    for (std::size_t s = 0; s < wb.sheetCount(); ++s)
        for (const Cell& c : wb.sheet(s).cells) {
            if (!c.hasFormula()) continue;
            if (c.value.isNull()) ++n.uncomputed;
            if (++n.formulas >= enough) return n;
        }
    return n;
}

}  // namespace

MatchReport recalculateFull(Workbook& wb, std::size_t chainLimit, RecalcOutcome* outcome) {
    MatchReport report;
    ChainHeights heights;
    bool exact = false;
    std::size_t evaluated = 0;
    shareFormulas(wb);
    preparseFormulas(wb);
    // A large workbook's dependency index is built with the pass, so the
    // first edit after an open finds it ready instead of building it then.
    // Beside the pass, the builder reads its own copy of the sheets (the
    // pass's writes detach from it), and formulas and their places are what
    // the index depends on: the pass changes values only. A pass that writes
    // most results (formulas never computed, as after an import) would
    // detach every block from that copy, doubling the cells: then the index
    // is built after the pass, from the sheets themselves.
    const FormulaSample sample = sampleFormulas(wb, kIndexBesidePassFormulas);
    const bool large = sample.formulas >= kIndexBesidePassFormulas;
    std::future<std::shared_ptr<const DependencyIndex>> index;
    if (large && sample.uncomputed * 2 <= sample.formulas) {
        Workbook before;
        before.sheets = wb.sheets;
        before.rebuildSheetIndex();
        index = std::async(std::launch::async, [snapshot = std::move(before)] { return DependencyIndex::build(snapshot); });
    }
    // A chain of formulas each reading the next nests as deep as it is long:
    // the pass runs on a thread whose stack can hold that.
    runWithLargeStack([&] {
        RecalcPass pass(wb, chainLimit);
        report = pass.run();
        exact = !pass.orderDependent();
        heights = std::move(pass.heights());
        evaluated = pass.evaluatedCount();
    });
    wb.match = report;
    auto memo = memoAfterPass(wb, report, chainLimit, std::move(heights), exact);
    if (index.valid())
        memo->setIndex(index.get(), std::make_shared<const DependencyOverlay>());
    else if (large)
        memo->setIndex(DependencyIndex::build(wb), std::make_shared<const DependencyOverlay>());
    wb.recalcMemo = std::move(memo);
    if (outcome) outcome->evaluated = evaluated;
    return report;
}

RecalcOutcome recalculateAfterEdit(Workbook& wb, std::size_t chainLimit) {
    RecalcOutcome outcome;
    auto full = [&](const char* why) {
        recalculateFull(wb, chainLimit, &outcome);
        outcome.incremental = false;
        outcome.fallback = why;
        return outcome;
    };
    const std::shared_ptr<const RecalcMemo> memo = wb.recalcMemo;
    if (!memo) return full("no earlier pass");
    if (!memo->exact) return full("the earlier pass met a cycle or the nesting limit");
    if (memo->chainLimit != chainLimit) return full("another nesting limit");

    WorkbookChanges changes = diffWorkbook(memo->sheets, wb);
    if (changes.structural) return full("structural change");

    // Dependencies: the index, with the formulas changed since it was built.
    std::shared_ptr<const DependencyIndex> index = memo->index();
    std::shared_ptr<const DependencyOverlay> overlay = memo->overlay();
    if (std::any_of(changes.cells.begin(), changes.cells.end(), [](const ChangedCell& c) { return c.formulaChanged; })) {
        auto next = std::make_shared<DependencyOverlay>(*overlay);
        for (const ChangedCell& ch : changes.cells) {
            if (!ch.formulaChanged) continue;
            FormulaDeps deps;
            if (ch.after && ch.after->hasFormula()) deps = formulaDependencies(ch.after->formula, wb, ch.sheet);
            (*next)[{ch.sheet, ch.row, ch.col}] = std::move(deps);
        }
        overlay = std::move(next);
    }
    const DependencyView view(*index, *overlay);
    const SlotList dirty = dirtyFormulas(wb, changes, view);

    // Chain heights of cells that changed start again from nothing.
    ChainHeights heights = memo->heights;
    heights.resize(wb.sheetCount());
    for (const ChangedCell& ch : changes.cells) heights.set(ch.sheet, ch.slot, 0);

    bool orderDependent = false;
    std::size_t stackRoom = 0;
    runWithLargeStack([&] {
        stackRoom = stackRoomLeft();
        RecalcPass pass(wb, chainLimit);
        pass.runOnly(dirty, std::move(heights));
        orderDependent = pass.orderDependent();
        heights = std::move(pass.heights());
        outcome.evaluated = pass.evaluatedCount();
    });
    if (orderDependent) return full("a cycle or the nesting limit");
    // A full pass nests at most as deep as the longest chain of formula reads.
    const std::uint32_t maxHeight = heights.max();
    if (maxHeight >= chainLimit) return full("a chain as long as the nesting limit");
    const double stackBound = double(maxHeight) * double(view.maxTreeDepth() + kStackLevelsPerCell) *
                              double(kStackPerTreeLevel);
    if (stackBound >= double(stackRoom)) return full("a chain that could run out of stack");

    // The match report: take out what changed and dirty cells counted before, add what they count now.
    MatchReport report = memo->report;
    SlotList touched = dirty;
    for (const ChangedCell& ch : changes.cells) touched.emplace_back(ch.sheet, ch.slot);
    std::sort(touched.begin(), touched.end());
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    for (auto [sheet, slot] : touched) {
        count(report, memo->sheets[sheet]->cells.atSlot(slot), -1);
        count(report, wb.sheet(sheet).cells.atSlot(slot), +1);
    }
    report.percent = matchPercent(report.matched, report.total);

    auto next = memoAfterPass(wb, report, chainLimit, std::move(heights), true);
    if (overlay->size() <= kOverlayLimit) next->setIndex(index, overlay);
    wb.match = report;
    wb.recalcMemo = std::move(next);
    outcome.incremental = true;
    return outcome;
}

}  // namespace qz
