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

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/formula/evaluator.h"
#include "engine/recalc/slot_index.h"
#include "engine/model/workbook.h"

namespace qz {

// Formulas nested this deep in a chain of not-yet-computed formulas (each
// reading the next) make the cell being entered fail with #VALUE!. A chain
// level takes from about 0.5 KB of stack (=A1+1) to about 3 KB (several nested
// calls around IFERROR), so this limit fits the recalculation thread's stack
// for ordinary formulas; the stack check (stack_guard.h) covers the rest.
inline constexpr std::size_t kMaxChainDepth = 250000;

class RecalcPass final : public CellReader {
public:
    explicit RecalcPass(Workbook& wb);

    // Computes every formula of every sheet in order and counts the match report.
    MatchReport run();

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
    void store(std::size_t sheet, std::size_t slot, const CellValue& v);

    Workbook& wb_;
    std::vector<std::vector<std::uint8_t>> state_;  // per sheet, per slot
    std::vector<SlotIndex> index_;                   // per sheet, built on its first read
    bool externalFrozen_ = false;  // external references keep their stored values
    std::size_t depth_ = 0;        // formulas currently being computed, nested
};

}  // namespace qz
