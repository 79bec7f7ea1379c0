// One recalculation pass over a workbook: every formula is computed at most
// once, on demand when another formula reads it, and cycles end in #VALUE!.
//
// The pass keeps, per sheet, one state byte per cell slot (not yet computed,
// in progress, computed) instead of sets of "Sheet!A1" texts: the same
// observable rule, without building a text per read. Results are written to a
// cell only when they differ from its value, so a recalculation after a small
// edit leaves the copy-on-write blocks it did not change shared with the
// previous workbook.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/formula/evaluator.h"
#include "engine/formula/lookup_index.h"
#include "engine/formula/shared_formula.h"
#include "engine/recalc/chain_limit.h"
#include "engine/recalc/memo.h"
#include "engine/recalc/slot_index.h"
#include "engine/model/workbook.h"

namespace qz {


// A formula without a stored result (new, or saved without values) has
// nothing to be compared with: the report counts it as skipped.
bool hasStoredResult(const Cell& formula);
// How one formula's result counts in the match report against the value the
// file stored: matched, a new error, or mismatched.
enum class MatchOutcome { Matched, Error, Mismatched };
MatchOutcome matchOutcome(const CellValue& computed, const CellValue& stored);
// The report's percentage: 100 without formulas, else two decimals.
double matchPercent(int matched, int total);

class RecalcPass final : public CellReader {
public:
    explicit RecalcPass(Workbook& wb, std::size_t chainLimit = kMaxChainDepth);

    // Computes every formula of every sheet in order and counts the match report.
    MatchReport run();

    // Computes only the given formula cells (sheet, slot), in that order, on
    // top of `heights`; every other formula keeps its value as already
    // computed. No match report.
    void runOnly(const std::vector<std::pair<std::size_t, std::size_t>>& cells, ChainHeights heights);

    // Whether the outcome depended on the order cells were entered in: a
    // formula came back to itself, or a chain ran into the nesting limit (or
    // out of stack). Only a full pass in the standard order is exact then.
    bool orderDependent() const { return cycle_ || depthHit_; }
    // Chain heights of every formula computed (and of those taken as computed).
    ChainHeights& heights() { return heights_; }
    std::size_t evaluatedCount() const { return evaluated_; }

    // The cell reader given to formulas: sheet by exact name, else ignoring
    // case (none fails with #REF!); merges read their top-left cell.
    CellValue getComputed(const std::string& sheetName, long long row, long long col,
                          const std::optional<ExternalRef>& external = std::nullopt);
    // Computes one formula cell unless already computed in this pass; gives its value.
    CellValue evaluateCell(std::size_t sheet, std::size_t slot);

    CellValue readCell(std::size_t sheet, long long row, long long col) override;
    CellValue readExternal(const ExternalRef& ref, const std::string& sheetName, const std::string& ownSheetName,
                           long long row, long long col) override;

private:
    enum State : std::uint8_t { kFresh = 0, kInProgress = 1, kDone = 2 };

    CellValue compute(std::size_t sheet, const Cell& cell);
    // The moving references of a shared formula, found once per pass; none
    // when its cells need moved trees. Throws like parsedFormula.
    const MovingRefs* movingRefs(const Formula& shared);
    void store(std::size_t sheet, std::size_t slot, const CellValue& v);

    Workbook& wb_;
    std::vector<std::vector<std::uint8_t>> state_;  // per sheet, per slot
    std::vector<SlotIndex> index_;                   // per sheet, built on its first read
    bool externalFrozen_ = false;  // external references keep their stored values
    std::size_t depth_ = 0;        // formulas currently being computed, nested
    std::size_t chainLimit_;
    bool denseIndex_ = true;  // build per-sheet address tables (worth it when most cells are read)
    ChainHeights heights_;
    std::uint32_t chainMax_ = 0;  // highest chain read so far by the formula being computed
    bool cycle_ = false, depthHit_ = false;
    LookupIndex lookups_;  // ranges read for exact lookups in this pass
    std::unordered_map<const Formula*, std::unique_ptr<MovingRefs>> moving_;
    struct RecentRefs {
        const Formula* formula = nullptr;
        const MovingRefs* refs = nullptr;
    };
    std::array<RecentRefs, 8> recent_{};
    std::size_t evaluated_ = 0;
};

}  // namespace qz
