/*
 * Runs one recalculation. run walks every formula slot in order and tallies the match report,
 * while evaluateCell, also reached through readCell when one formula reads another, computes each
 * formula at most once using per-slot state bytes. compute does the evaluation, turning
 * depth-limit hits and failures into error values and keeping stored values for frozen external
 * links. Each computed formula records a chain height, built up through chainMax_ as reads nest.
 * runOnly reuses the same machinery for a chosen list of cells and treats every other formula as
 * already computed.
 */
#include "engine/recalc/pass.h"

#include <algorithm>
#include <cmath>

#include "engine/formula/coerce.h"
#include "engine/formula/parser.h"
#include "engine/formula/shared_formula.h"
#include "engine/recalc/external.h"
#include "engine/recalc/recalc.h"

namespace qz {

namespace {

// Keeps depth_ balanced when evaluation throws, since the destructor runs during unwinding.
struct DepthScope {
    std::size_t& depth;
    explicit DepthScope(std::size_t& d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
};

// Ties round toward positive infinity: 2.5 gives 3, and -2.5 (floor -3, gap 0.5) gives -2.
double roundHalfUp(double y) {
    double r = std::floor(y);
    return y - r >= 0.5 ? r + 1 : r;
}

}  // namespace

RecalcPass::RecalcPass(Workbook& wb, std::size_t chainLimit) : wb_(wb), chainLimit_(chainLimit) {
    heights_.resize(wb.sheetCount());
    state_.resize(wb.sheetCount());
    index_.resize(wb.sheetCount());
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) state_[i].assign(wb.sheet(i).cells.slotCount(), kFresh);
    // Links count as frozen when an external mode is set to anything other than "live"; with no
    // mode set they stay live.
    externalFrozen_ = wb.externalMode && *wb.externalMode != "live";
}

void RecalcPass::store(std::size_t sheet, std::size_t slot, const CellValue& v) {
    const Cell* c = wb_.sheet(sheet).cells.atSlot(slot);
    if (!c || c->value.identical(v)) return;  // unchanged: keep the block shared
    if (Cell* m = wb_.mutSheet(sheet).cells.mutAtSlot(slot)) m->value = v;
}

CellValue RecalcPass::compute(std::size_t sheet, const Cell& cell) {
    bool evaluating = false;  // past parsing: a depth failure now depends on the chain above
    try {
        // The limit is checked before depth_ is raised, so with limit N at most N formulas nest;
        // the handlers below turn the throw into an error value.
        if (depth_ >= chainLimit_) {
            depthHit_ = true;
            throw FormulaDepthError(kFormulaDepthMessage);
        }
        DepthScope scope(depth_);
        // Hold the tree before evaluating: computing may write, and so
        // detach, the block `cell` lives in. A shared formula is evaluated
        // on its shared tree, its references moved as they are read.
        NodePtr tree;
        TreeShift shift;
        const CellFormula& formula = cell.formula;
        if (formula.get()->isShared() && (formula.rowDistance() != 0 || formula.colDistance() != 0))
            if (const MovingRefs* refs = movingRefs(*formula.get())) {
                tree = refs->tree();
                shift = {refs, formula.rowDistance(), formula.colDistance()};
            }
        if (!tree) tree = formulaTree(formula);
        if (externalFrozen_ && hasExternalRef(*tree)) {
            // Links not live: the value the file stored, else the current one, else #N/A.
            if (cell.cached && !cell.cached->isNull()) return *cell.cached;
            if (!cell.value.isNull()) return cell.value;
            return errorValue(ErrorCode::NA);
        }
        EvalContext ctx{wb_, *this, sheet, cell.row, cell.col, &lookups_, shift.refs ? &shift : nullptr};
        evaluating = true;
        CellValue v = evaluate(*tree, ctx);
        // An empty result counts as the number 0.
        return v.isNull() ? CellValue::number(0) : v;
    } catch (const FormulaError& e) {
        return errorValue(e);
    } catch (const FormulaDepthError& e) {
        // A depth error raised while parsing, before evaluation began, does not mark the pass as
        // order dependent; the limit check above marks its own hits.
        if (evaluating) depthHit_ = true;
        return CellValue::error(FormulaError(ErrorCode::Value, e.what()));
    } catch (const std::exception& e) {
        return CellValue::error(FormulaError(ErrorCode::Value, e.what()));
    } catch (...) {
        return errorValue(ErrorCode::Value);
    }
}

const MovingRefs* RecalcPass::movingRefs(const Formula& shared) {
    // Neighbouring cells usually hold a few shared formulas in turn.
    RecentRefs& recent = recent_[(reinterpret_cast<std::uintptr_t>(&shared) >> 4) % recent_.size()];
    if (recent.formula == &shared) return recent.refs;
    auto [it, fresh] = moving_.try_emplace(&shared);
    if (fresh) {
        try {
            it->second = std::make_unique<MovingRefs>(shared);
        } catch (...) {
            // Dropping the empty entry when building fails means the next lookup builds again
            // instead of reading a null pointer.
            moving_.erase(it);
            throw;
        }
    }
    // An unusable set is cached as null, so compute falls back to the formula's own tree.
    recent = {&shared, it->second->usable() ? it->second.get() : nullptr};
    return recent.refs;
}

CellValue RecalcPass::evaluateCell(std::size_t sheet, std::size_t slot) {
    const Cell* cell = wb_.sheet(sheet).cells.atSlot(slot);
    if (!cell) return {};
    std::uint8_t& state = state_[sheet][slot];
    if (!cell->hasFormula() || state == kDone) return cell->value;
    if (state == kInProgress) {
        // The formula came back to itself: this cell ends the cycle.
        cycle_ = true;
        // The reader that closed the cycle gets #VALUE!, and the cell is marked done so it is not
        // entered again; the outer computation of the same cell still stores its own result
        // afterwards.
        CellValue err = errorValue(ErrorCode::Value);
        store(sheet, slot, err);
        state = kDone;
        return err;
    }
    state = kInProgress;
    ++evaluated_;
    // A formula's height is one more than the highest height it read: if A1 reads B1 and B1 reads
    // only constants, B1 gets 1 and A1 gets 2. The caller's running maximum is saved here and
    // merged back afterwards.
    const std::uint32_t outer = chainMax_;
    chainMax_ = 0;
    // `cell` may point into a block that computing detaches; compute copies what it needs first.
    CellValue v = compute(sheet, *cell);
    state_[sheet][slot] = kDone;
    const std::uint32_t h = chainMax_ + 1;
    heights_.set(sheet, slot, h);
    chainMax_ = std::max(outer, h);
    store(sheet, slot, v);
    return v;
}

CellValue RecalcPass::readCell(std::size_t sheet, long long row, long long col) {
    const Sheet& s = wb_.sheet(sheet);
    if (!s.mergeMaster->empty())
        if (auto tl = s.mergeTopLeft(row, col)) {
            row = tl->row;
            col = tl->col;
        }
    std::optional<std::size_t> slot;
    // The dense per-sheet table is built on the first read of that sheet.
    if (denseIndex_) {
        SlotIndex& index = index_[sheet];
        if (!index.built()) index.build(s.cells);
        slot = index.find(s.cells, row, col);
    } else {
        slot = s.cells.slotOf(row, col);
    }
    if (!slot) return {};
    const Cell* c = s.cells.atSlot(*slot);
    if (!c) return {};
    if (!c->hasFormula()) return c->value;
    // Formulas already computed, or taken as computed by runOnly, still add their recorded height
    // to the reader's chain.
    if (state_[sheet][*slot] == kDone) {
        chainMax_ = std::max(chainMax_, heights_.get(sheet, *slot));
        return c->value;
    }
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
    if (!i) fail(ErrorCode::Ref);
    return readCell(*i, row, col);
}

namespace {

// Counts per label while the pass runs: few labels, usually the same one many
// times in a row, so a short list beats a map lookup per formula.
class LabelCounts {
public:
    FunctionMatch& counts(std::string label) {
        // The last label used is tried first, then a linear scan. On a miss, last_ ends equal to
        // the old size, which is the index of the entry appended.
        if (last_ < entries_.size() && entries_[last_].first == label) return entries_[last_].second;
        for (last_ = 0; last_ < entries_.size(); ++last_)
            if (entries_[last_].first == label) return entries_[last_].second;
        entries_.emplace_back(std::move(label), FunctionMatch{});
        return entries_.back().second;
    }
    // The counts of a formula's label. Members of a shared formula have its
    // label (moving keeps the functions), found once.
    FunctionMatch& counts(const CellFormula& formula) {
        const Formula* f = formula.get();
        if (!f->isShared()) return counts(classifyFormula(f->text()));
        // Members of one shared formula have the same Formula pointer, so classification runs once
        // and later members go straight to the stored entry index.
        auto [it, fresh] = byShared_.try_emplace(f, 0);
        if (fresh) {
            counts(classifyFormula(f->text()));
            it->second = last_;
        }
        last_ = it->second;
        return entries_[last_].second;
    }
    void into(std::map<std::string, FunctionMatch>& out) {
        for (auto& [label, m] : entries_) out[label] = m;
    }

private:
    std::vector<std::pair<std::string, FunctionMatch>> entries_;
    std::size_t last_ = 0;
    std::unordered_map<const Formula*, std::size_t> byShared_;  // entry index
};

}  // namespace

void RecalcPass::runOnly(const std::vector<std::pair<std::size_t, std::size_t>>& cells, ChainHeights heights) {
    heights_ = std::move(heights);
    heights_.resize(wb_.sheetCount());
    denseIndex_ = false;  // few reads: the store's own index is cheaper than building tables
    // Everything starts as done, so reads of unlisted formulas return their present value and
    // height without computing; only the listed cells are fresh.
    for (auto& st : state_) std::fill(st.begin(), st.end(), std::uint8_t(kDone));
    for (auto [sheet, slot] : cells) state_[sheet][slot] = kFresh;
    for (auto [sheet, slot] : cells) {
        // Each listed cell starts a new chain, so one root's heights do not carry into the next.
        chainMax_ = 0;
        evaluateCell(sheet, slot);
    }
}

MatchReport RecalcPass::run() {
    MatchReport report;
    LabelCounts labels;
    for (std::size_t i = 0; i < wb_.sheetCount(); ++i) {
        const std::size_t slots = state_[i].size();
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const Cell* c = wb_.sheet(i).cells.atSlot(slot);
            if (!c || !c->hasFormula()) continue;
            CellValue v = evaluateCell(i, slot);
            c = wb_.sheet(i).cells.atSlot(slot);  // the block may have been detached meanwhile
            // Such formulas are still computed; they are only left out of the totals.
            if (!hasStoredResult(*c)) {
                ++report.skipped;
                continue;
            }
            const CellValue& stored = *c->cached;
            FunctionMatch& byLabel = labels.counts(c->formula);
            ++report.total;
            ++byLabel.total;
            // Errors and mismatches count only in the report's totals; the per-label counts keep
            // total and matched.
            switch (matchOutcome(v, stored)) {
                case MatchOutcome::Matched:
                    ++report.matched;
                    ++byLabel.matched;
                    break;
                case MatchOutcome::Error: ++report.errors; break;
                case MatchOutcome::Mismatched: ++report.mismatched; break;
            }
        }
    }
    labels.into(report.byFunction);
    report.percent = matchPercent(report.matched, report.total);
    return report;
}

bool hasStoredResult(const Cell& formula) { return formula.cached && !formula.cached->isNull(); }

MatchOutcome matchOutcome(const CellValue& v, const CellValue& stored) {
    if (valuesMatch(v, stored)) return MatchOutcome::Matched;
    // Error means a computed error where the file stored a non-error; an error against a different
    // stored error is a mismatch.
    if (v.isError() && !stored.isError()) return MatchOutcome::Error;
    return MatchOutcome::Mismatched;
}

double matchPercent(int matched, int total) {
    // Two of three gives 6666.67, rounded to 6667, then 66.67.
    return total == 0 ? 100 : roundHalfUp(double(matched) / total * 10000) / 100;
}

}  // namespace qz
