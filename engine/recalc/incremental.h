// Recalculation after an edit: only the formulas that can change are
// computed again; everything else keeps the value the last pass gave it.
// The results, error texts and match report are those of a full pass; where
// that cannot be guaranteed cheaply, a full pass runs instead.
#pragma once

#include <cstddef>

#include "engine/model/workbook.h"
#include "engine/recalc/chain_limit.h"

namespace qz {

struct RecalcOutcome {
    bool incremental = false;   // false: a full pass ran
    std::size_t evaluated = 0;  // formulas computed
    const char* fallback = "";  // why a full pass ran
};

// Workbooks with at least this many formulas get their dependency index
// built during the full pass, on another thread; smaller ones build it on the
// first edit that needs it.
inline constexpr std::size_t kIndexBesidePassFormulas = 4096;

// A full pass that also leaves what the next recalculation needs in the
// workbook's memo. `recalculate` is this with the standard nesting limit.
MatchReport recalculateFull(Workbook& wb, std::size_t chainLimit = kMaxChainDepth,
                            RecalcOutcome* outcome = nullptr);

// Recalculates a workbook changed since its last recalculation (found through
// its memo), computing only what can change. Falls back to a full pass when
// there is no memo, the last pass met a cycle or the nesting limit, the edit
// changed the workbook's structure (sheets, names, merges, cell layout), the
// partial pass meets a cycle or the limit, or a full pass could nest deeper
// than the limit or the stack allows.
RecalcOutcome recalculateAfterEdit(Workbook& wb, std::size_t chainLimit = kMaxChainDepth);

}  // namespace qz
