/*
 * Compares a workbook with the sheets its last recalculation left and lists the cells whose value,
 * formula or stored result differ. Sheets still shared are skipped whole. For each other sheet,
 * the name, merges and merge index are compared first, then the cells slot by slot. Any layout
 * difference ends the comparison with structural set and an empty list.
 */
#include "engine/recalc/changes.h"

namespace qz {

namespace {

// Both formulas are the same object, or both are absent. Otherwise the text decides, so a formula
// re-entered unchanged is no change.
bool sameFormula(const Cell& a, const Cell& b) {
    if (a.formula == b.formula) return true;
    if (!a.formula || !b.formula) return false;
    return a.formulaText() == b.formulaText();
}

bool sameCached(const Cell& a, const Cell& b) {
    if (a.cached.has_value() != b.cached.has_value()) return false;
    return !a.cached || a.cached->identical(*b.cached);
}

// Compares the cells of one sheet slot by slot; false when the layout moved.
bool diffCells(std::uint32_t sheet, const CellStore& before, const CellStore& now, std::vector<ChangedCell>& out) {
    const std::size_t oldSlots = before.slotCount(), newSlots = now.slotCount();
    // The comparison relies on every old slot keeping its number in the new state.
    if (newSlots < oldSlots) return false;  // compacted: slots were renumbered
    constexpr std::size_t kBlock = CellStore::kBlockSize;
    for (std::size_t first = 0; first < oldSlots; first += kBlock) {
        const std::size_t end = std::min(first + kBlock, oldSlots);
        // A shared block holds the very same cells: equal addresses of a live cell say so.
        if (const Cell* p = before.atSlot(first); p && p == now.atSlot(first)) continue;
        for (std::size_t slot = first; slot < end; ++slot) {
            const Cell* a = before.atSlot(slot);
            const Cell* b = now.atSlot(slot);
            if (a == b) continue;
            if (!a) return false;  // a removed slot came back to life: not an edit a store makes in place
            // The slot now holds another address, so slots were reused and the layout moved.
            if (b && (a->row != b->row || a->col != b->col)) return false;
            ChangedCell ch{sheet, a->row, a->col, slot, a, b};
            if (!b) {
                ch.formulaChanged = a->hasFormula();
                ch.valueChanged = true;
                out.push_back(ch);
                continue;
            }
            ch.formulaChanged = !sameFormula(*a, *b);
            // A change only in the stored result is still listed, with both flags false.
            ch.valueChanged = ch.formulaChanged || !a->value.identical(b->value);
            if (ch.valueChanged || !sameCached(*a, *b)) out.push_back(ch);
        }
    }
    // Slots beyond the old count are cells added since the last pass.
    for (std::size_t slot = oldSlots; slot < newSlots; ++slot) {
        const Cell* b = now.atSlot(slot);
        if (!b) continue;
        ChangedCell ch{sheet, b->row, b->col, slot, nullptr, b};
        ch.formulaChanged = b->hasFormula();
        ch.valueChanged = true;
        out.push_back(ch);
    }
    return true;
}

}  // namespace

WorkbookChanges diffWorkbook(const std::vector<Cow<Sheet>>& before, const Workbook& now) {
    WorkbookChanges changes;
    // A different sheet count makes the change structural without comparing any sheet.
    if (before.size() != now.sheetCount()) {
        changes.structural = true;
        return changes;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (before[i].sharedWith(now.sheets[i])) continue;
        const Sheet& a = *before[i];
        const Sheet& b = now.sheet(i);
        const bool sameMerges = a.merges.sharedWith(b.merges) || *a.merges == *b.merges;
        const bool sameMasters = a.mergeMaster.sharedWith(b.mergeMaster) || *a.mergeMaster == *b.mergeMaster;
        // A structural sheet clears the cells collected from earlier sheets, so the result never
        // mixes a cell list with the structural flag.
        if (a.name != b.name || !sameMerges || !sameMasters ||
            !diffCells(static_cast<std::uint32_t>(i), a.cells, b.cells, changes.cells)) {
            changes.structural = true;
            changes.cells.clear();
            return changes;
        }
    }
    return changes;
}

}  // namespace qz
