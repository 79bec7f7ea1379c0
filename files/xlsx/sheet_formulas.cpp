/*
 * Stores each record's formula as records are appended in file order. Plain formulas and shared
 * anchors go through place, which offers them to the FormulaGrouper. Anchors are kept by their si,
 * so later members reuse the anchor's key and shape moved by their offset, or else its shifted
 * text. Members met before their anchor wait in pending_ until finish fills them in and regroups
 * the sheet when cell order was lost.
 */
#include "files/xlsx/sheet_formulas.h"

#include "engine/formula/parser.h"

namespace qz {

namespace {

// Removes one leading '=' so that shifted text matches the form own formulas are stored in.
std::string withoutEquals(std::string t) {
    if (!t.empty() && t.front() == '=') t.erase(0, 1);
    return t;
}

// A member's text: its anchor's moved to it.
std::string memberText(const std::string& anchor, long long fromRow, long long fromCol, long long row, long long col) {
    return withoutEquals(shiftSharedFormula(anchor, fromRow, fromCol, row, col));
}

}  // namespace

void RecordFormulas::place(std::size_t slot, int row, int col, std::string_view key, const FormulaShape& shape,
                           const FormulaText& text) {
    // The grouper returns an empty formula when the cell joins no shared formula.
    CellFormula f = grouper_.offer(slot, row, col, key, shape, text);
    if (!f) {
        // A nonzero offset means the text is an anchor's and must be resolved to this cell;
        // otherwise the written text is already the cell's own.
        std::string own = text.dRow || text.dCol ? withoutEquals(text.resolve()) : std::string(text.written);
        f = FormulaPtr::make(std::move(own), Formula::Grouped{});
    }
    cells_.mutAtSlot(slot)->formula = std::move(f);
}

void RecordFormulas::store(const sheetrec::CellRec& rec, const sheetrec::Piece& piece, std::size_t slot, int row,
                           int col) {
    using sheetrec::FormulaKind;
    if (rec.kind == FormulaKind::None) return;
    if (rec.kind == FormulaKind::Plain || rec.kind == FormulaKind::Anchor) {
        std::string_view key;
        FormulaShape shape;
        // The worker already found the key and shape into the piece's keys. Unshaped records (no
        // known row, or keys turned off) are worked out here into the scratch key_.
        if (rec.shaped) {
            key = std::string_view(piece.keys).substr(rec.keyAt, rec.keyLength);
            shape = rec.shape;
        } else {
            key_.clear();
            shape = formulaShape(rec.formula, row, col, key_);
            key = key_;
        }
        place(slot, row, col, key, shape, FormulaText{rec.formula});
        if (rec.kind == FormulaKind::Anchor) {
            const std::string_view si = piece.groups[rec.si];
            Anchor a{std::string(rec.formula), row, col, std::string(key), shape};
            // A later anchor with the same si replaces the earlier one, so members after it move
            // from the newer anchor.
            if (auto it = anchors_.find(si); it != anchors_.end()) it->second = std::move(a);
            else anchors_.emplace(std::string(si), std::move(a));
        }
        return;
    }
    const std::string_view si = piece.groups[rec.si];
    auto it = anchors_.find(si);
    if (it == anchors_.end()) {
        // The member gets its text only in finish, once its anchor may have been seen.
        pending_.push_back({row, col, std::string(si)});
        return;
    }
    const Anchor& a = it->second;
    // For example, an anchor at (2,3) and a member at (5,3) give dRow 3 and dCol 0.
    const long long dRow = row - a.row, dCol = col - a.col;
    // The anchor's key and shape moved, where moving is known to keep the key.
    if (auto moved = movedShape(a.shape, dRow, dCol)) {
        place(slot, row, col, a.key, *moved, FormulaText{a.text, static_cast<int>(dRow), static_cast<int>(dCol)});
        return;
    }
    // When the moved shape is not known to keep the key, the text is shifted and its key and shape
    // are found afresh.
    const std::string text = memberText(a.text, a.row, a.col, row, col);
    key_.clear();
    const FormulaShape shape = formulaShape(text, row, col, key_);
    place(slot, row, col, key_, shape, FormulaText{text});
}

void RecordFormulas::finish(bool merged) {
    bool late = false;
    for (const Member& p : pending_) {
        auto it = anchors_.find(p.si);
        // A member whose si never gained an anchor keeps no formula.
        if (it == anchors_.end()) continue;
        Cell* cell = cells_.findMut(p.row, p.col);
        // The cell may have been replaced by a later append of the same address or already hold a
        // formula; either way it is left alone.
        if (!cell || cell->hasFormula()) continue;
        cell->setFormula(memberText(it->second.text, it->second.row, it->second.col, p.row, p.col));
        late = true;
    }
    // Cells that no longer stand in the order they were grouped in: the
    // sharer groups the sheet afresh.
    if (merged || late) unshareFormulas(cells_);
    // Both are cleared so the next run of appends starts without these groups.
    anchors_.clear();
    pending_.clear();
}

}  // namespace qz
