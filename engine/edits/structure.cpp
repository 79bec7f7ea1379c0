/*
 * Applies row and column inserts and deletes, whole or within a block, and keeps everything that
 * points at cells in step. Each edit is a StructuralShift: cells from `edge` onward along the
 * shifted axis, inside the across band, move by `delta`, and a delete removes the band just before
 * the edge. Whole shifts go through shiftWhole, which first rewrites references held elsewhere
 * (defined names, other sheets' formulas, validation sources, chart series) and then rebuilds the
 * edited sheet's cells, row and column formats, merges, conditional formats, validations, chart
 * anchors, auto filter and shift log. Block shifts rewrite formulas where they stand and then
 * re-key the affected cells one at a time. Inserts are refused when a cell with content would be
 * pushed past the sheet's last row or column.
 */
#include "engine/edits/structure.h"

#include "engine/edits/defined_names.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/edits/refscan.h"

namespace qz {

namespace {

FormulaPtr makeFormula(std::string text) { return FormulaPtr::make(std::move(text)); }

SheetTarget targetFor(const Workbook& wb, std::size_t idx) { return SheetTarget{&wb, idx, wb.sheet(idx).name}; }

// The coordinate the shift runs along (the row for row shifts) and, below, the one it runs across,
// which is checked against acrossLo..acrossHi.
long long along(const StructuralShift& sh, const Cell& c) { return sh.rows ? c.row : c.col; }
long long across(const StructuralShift& sh, const Cell& c) { return sh.rows ? c.col : c.row; }

// The first row (or column) whose cells change address.
long long firstMoved(const StructuralShift& sh) { return sh.deletes() ? sh.bandFirst() : sh.edge; }

// The last row or column in the shift's direction; anything shifted past it leaves the sheet.
long long edgeOf(const StructuralShift& sh) { return sh.rows ? kMaxSheetRow : kMaxSheetCol; }

// Whether the shift would carry a cell with content past the sheet's edge.
bool pushesContentOff(const Sheet& s, const StructuralShift& sh) {
    // Only inserts push cells outward; a delete pulls them in and cannot lose content off the
    // edge.
    if (sh.delta <= 0) return false;
    // Example: inserting 3 rows leaves room up to the edge minus 3, so a cell at the edge minus 1,
    // at or below the insertion point, would land at the edge plus 2. Cells with only a format are
    // not counted and may fall off.
    const long long last = edgeOf(sh) - sh.delta;  // cells past this one leave the sheet
    for (const Cell& c : s.cells) {
        long long a = across(sh, c);
        if (along(sh, c) >= sh.edge && along(sh, c) > last && a >= sh.acrossLo && a <= sh.acrossHi &&
            (c.hasFormula() || !c.value.isBlank()))
            return true;
    }
    return false;
}

// True for a cell whose address changes: at or past the first moved row or column and inside the
// across band.
bool moves(const StructuralShift& sh, const Cell& c) {
    long long a = across(sh, c);
    return along(sh, c) >= firstMoved(sh) && a >= sh.acrossLo && a <= sh.acrossHi;
}

// Formulas of a sheet's cells rewritten where they stay. `onEdited` tells
// whether unqualified references point into the shifted sheet.
void rewriteFormulasInPlace(Sheet& s, const StructuralShift& sh, bool onEdited, const SheetTarget& target,
                            bool markDirty) {
    // Rewrites are gathered first and stored after the loop, so the store is written only once the
    // walk over it is done.
    std::vector<std::pair<std::size_t, std::string>> changes;
    for (auto it = s.cells.begin(); it != s.cells.end(); ++it) {
        // Moving a shared text changes only its cell references: no "!" where it is written, none anywhere.
        if (!it->formula || (!onEdited && it->formula.get()->text().find('!') == std::string::npos)) continue;
        const std::string text = it->formulaText();
        // Only formulas for which shiftReferences returns a new text are replaced and, when asked,
        // marked dirty.
        if (auto r = shiftReferences(text, sh, onEdited, target)) changes.emplace_back(it.slot(), std::move(*r));
    }
    for (auto& [slot, text] : changes) {
        Cell* c = s.cells.mutAtSlot(slot);
        c->formula = makeFormula(std::move(text));
        if (markDirty) markCellDirty(s, c->row, c->col);
    }
}

// Uses the same filter as rewriteFormulasInPlace, letting callers skip the rewrite pass and the
// mutable sheet access for sheets with nothing to check.
bool hasFormulaToCheck(const Sheet& s, bool onEdited) {
    for (const Cell& c : s.cells)
        if (c.formula && (onEdited || c.formula.get()->text().find('!') != std::string::npos)) return true;
    return false;
}

// Whole rows/columns: the cells are re-keyed in their existing order.
void shiftCells(Sheet& s, const StructuralShift& sh, const SheetTarget& target) {
    bool any = false;
    for (const Cell& c : s.cells)
        if (moves(sh, c)) {
            any = true;
            break;
        }
    // When nothing moves (say, an insert below the last cell), formulas elsewhere on the sheet may
    // still point into the shifted area, so only they are rewritten.
    if (!any) {
        rewriteFormulasInPlace(s, sh, true, target, false);
        return;
    }
    // Otherwise a new store is built by appending each surviving cell at its new address; cells
    // whose position was deleted or pushed past the edge are left out.
    CellStore fresh;
    for (const Cell& c : s.cells) {
        auto to = shiftPoint(sh, along(sh, c));
        if (!to || *to > edgeOf(sh)) continue;
        int row = sh.rows ? static_cast<int>(*to) : c.row;
        int col = sh.rows ? c.col : static_cast<int>(*to);
        Cell& dst = fresh.append(row, col);
        dst = c;
        dst.row = row;
        dst.col = col;
        // The new text is made from the original cell's formula, so each reference is shifted
        // once.
        if (c.formula)
            if (auto r = shiftReferences(c.formulaText(), sh, true, target)) dst.formula = makeFormula(std::move(*r));
    }
    fresh.finishAppends();
    s.cells = std::move(fresh);
}

void shiftRowFormats(Sheet& s, const StructuralShift& sh) {
    // Row formats apply only to row shifts and are keyed by row number.
    if (!sh.rows || s.rows->empty()) return;
    std::map<int, RowFormat> fresh;
    bool changed = false;
    for (const auto& [row, f] : s.rows.get()) {
        auto to = shiftPoint(sh, row);
        if (to && *to > kMaxSheetRow) to.reset();  // pushed off the sheet
        // Tracks any deleted or moved row, so the map is replaced only when something differs.
        changed = changed || !to || *to != row;
        if (!to) continue;  // the row itself was deleted
        RowFormat g = f;
        g.row = static_cast<int>(*to);
        fresh[g.row] = g;
    }
    if (changed) s.rows.set(std::move(fresh));
}

void shiftColumnFormats(Sheet& s, const StructuralShift& sh) {
    if (sh.rows || s.columns->empty()) return;
    std::vector<ColumnFormat> fresh;
    bool changed = false;
    for (const ColumnFormat& f : s.columns.get()) {
        // A column format covers min..max; a span starting past the last column is dropped and one
        // reaching past it is cut at the last column.
        auto span = shiftSpan(sh, f.min, f.max);
        if (span && span->first > kMaxSheetCol) span.reset();
        if (span) span->second = std::min<long long>(span->second, kMaxSheetCol);
        changed = changed || !span || span->first != f.min || span->second != f.max;
        if (!span) continue;
        ColumnFormat g = f;
        g.min = static_cast<int>(span->first);
        g.max = static_cast<int>(span->second);
        fresh.push_back(g);
    }
    if (changed) s.columns.set(std::move(fresh));
}

void shiftMerges(Sheet& s, const StructuralShift& sh) {
    if (s.merges->empty()) return;
    std::vector<CellRange> fresh;
    for (const CellRange& m : s.merges.get()) {
        auto r = shiftRect(sh, m);
        // A merge cut down to one cell merges nothing.
        if (r && !(r->r1 == r->r2 && r->c1 == r->c2)) fresh.push_back(*r);
    }
    // When no merge changed, neither the list nor the merge masters are touched; otherwise the
    // masters are rebuilt from the new list.
    if (fresh == s.merges.get()) return;
    s.merges.set(std::move(fresh));
    rebuildMergeMaster(s);
}

void shiftConditionalFormats(Sheet& s, const StructuralShift& sh) {
    if (s.cf->empty()) return;
    std::vector<ConditionalFormat> fresh;
    for (const ConditionalFormat& rule : s.cf.get()) {
        ConditionalFormat g = rule;
        g.ranges.clear();
        for (const CellRange& r : rule.ranges)
            if (auto m = shiftRect(sh, r)) g.ranges.push_back(*m);
        // A rule is dropped only when every one of its ranges was deleted; a rule that had no
        // ranges to begin with is kept.
        if (g.ranges.empty() && !rule.ranges.empty()) continue;
        fresh.push_back(std::move(g));
    }
    if (fresh != s.cf.get()) {
        s.cf.set(std::move(fresh));
        s.dirtyCf = true;
    }
}

void shiftValidationRects(Sheet& s, const StructuralShift& sh) {
    if (s.validations->empty()) return;
    std::vector<ListValidation> fresh;
    for (const ListValidation& v : s.validations.get()) {
        auto r = shiftRect(sh, CellRange{v.r1, v.c1, v.r2, v.c2});
        if (!r) continue;
        ListValidation g = v;
        g.r1 = r->r1;
        g.c1 = r->c1;
        g.r2 = r->r2;
        g.c2 = r->c2;
        fresh.push_back(std::move(g));
    }
    if (fresh != s.validations.get()) {
        s.validations.set(std::move(fresh));
        s.dirtyValidations = true;
    }
}

// Anchors count from 0; one inside a deleted band lands on the band's first
// row (or column) with no offset, so a chart never turns inside out.
bool shiftAnchor(const StructuralShift& sh, ChartAnchor& a) {
    // Position and pixel offset along the shift's axis, bound by reference so they are updated in
    // place.
    int& pos = sh.rows ? a.row : a.col;
    double& off = sh.rows ? a.rowOffPx : a.colOffPx;
    // Converted to the 1-based numbering that shiftPoint and the shift's edge use.
    long long v = pos + 1;
    auto to = shiftPoint(sh, v);
    if (!to) {
        // The anchor's row or column was deleted: it snaps to the band's first position, 0-based,
        // with no offset.
        pos = static_cast<int>(sh.bandFirst() - 1);
        off = 0;
        return true;
    }
    // An unmoved anchor reports false so an unchanged chart is not marked dirty.
    if (*to == v) return false;
    // Clamped to the last row or column, then turned back to 0-based.
    pos = static_cast<int>(std::min(*to, edgeOf(sh)) - 1);
    return true;
}

void shiftChartAnchors(Sheet& s, const StructuralShift& sh) {
    if (s.charts->empty()) return;
    std::vector<SheetChart> fresh = s.charts.get();
    bool changed = false;
    for (SheetChart& ch : fresh) {
        bool moved = shiftAnchor(sh, ch.from);
        // The call comes first so the `to` anchor is shifted even when `from` already moved;
        // `moved || shiftAnchor(...)` would skip it.
        moved = shiftAnchor(sh, ch.to) || moved;
        if (moved) ch.dirtyAnchor = true;
        changed = changed || moved;
    }
    if (changed) {
        s.charts.set(std::move(fresh));
        s.dirtyDrawings = true;
    }
}

// Appended to the sheet's log, which starts over when it was kept for other
// source bytes than the workbook's.
void logShift(Sheet& s, const StructuralShift& sh, const std::shared_ptr<const std::string>& source) {
    ShiftLog& log = s.shiftLog.mut();
    // The log holds only a weak link to the source bytes; a log tied to bytes other than the
    // workbook's current ones is cleared before this shift is added.
    if (log.source.lock() != source) {
        log.shifts.clear();
        log.source = source;
    }
    log.shifts.push_back(sh);
}

void shiftWhole(Workbook& wb, std::size_t idx, const StructuralShift& sh) {
    // Names, other sheets' formulas, validation sources and chart series are rewritten first; this
    // sheet's own formulas are rewritten in shiftCells as its cells move.
    shiftReferencesOutsideCells(wb, idx, sh);
    SheetTarget target = targetFor(wb, idx);
    Sheet& s = wb.mutSheet(idx);
    shiftCells(s, sh, target);
    shiftRowFormats(s, sh);
    shiftColumnFormats(s, sh);
    shiftMerges(s, sh);
    shiftConditionalFormats(s, sh);
    shiftValidationRects(s, sh);
    shiftChartAnchors(s, sh);
    logShift(s, sh, wb.sourceBytes);
    // An auto filter whose rows or columns were all deleted becomes empty, since shiftRect returns
    // nullopt.
    if (s.autoFilter) s.autoFilter = shiftRect(sh, *s.autoFilter);
    s.dirtyStructure = true;
    s.dirtyMerges = true;
    if (!sh.rows) s.dirtyCols = true;
}

// Block shifts: moved cells are re-keyed one by one in the order the move
// needs (so no cell lands on one that has not moved yet).
bool shiftBlock(Workbook& wb, std::size_t idx, bool rows, bool insert, int r1, int c1, int r2, int c2) {
    if (idx >= wb.sheetCount()) return false;
    if (r1 > r2) std::swap(r1, r2);
    if (c1 > c2) std::swap(c1, c2);
    if (r1 < 1 || c1 < 1) return false;
    // lo..hi is the block's extent along the shift and size its length.
    long long lo = rows ? r1 : c1, hi = rows ? r2 : c2, size = hi - lo + 1;
    // An insert moves cells from lo by +size; a delete removes lo..hi and pulls cells from hi+1
    // back by size. Example: deleting B3:D4 upward gives edge 5, delta -2 and across band columns
    // 2..4, so B5 moves to B3.
    StructuralShift sh{rows, insert ? lo : hi + 1, insert ? size : -size, rows ? c1 : r1, rows ? c2 : r2};
    // Only an insert can be refused here; the delete wrappers discard the result.
    if (pushesContentOff(wb.sheet(idx), sh)) return false;

    shiftReferencesOutsideCells(wb, idx, sh);
    SheetTarget target = targetFor(wb, idx);
    Sheet& s = wb.mutSheet(idx);
    // Formulas are rewritten before any cell moves, so a moving cell already carries shifted text
    // and is copied below as it stands.
    rewriteFormulasInPlace(s, sh, true, target, true);

    std::vector<std::pair<int, int>> removed, moved;
    for (const Cell& c : s.cells) {
        long long a = along(sh, c), x = across(sh, c);
        if (x < sh.acrossLo || x > sh.acrossHi) continue;
        // Cells of a deleted block are collected here and erased before any cell moves, so moved
        // cells can take their places.
        if (!insert && a >= lo && a <= hi) removed.emplace_back(c.row, c.col);
        else if (a >= sh.edge) moved.emplace_back(c.row, c.col);
    }
    for (auto [r, c] : removed) s.cells.erase(r, c);
    const long long edge = edgeOf(sh);
    auto key = [&](const std::pair<int, int>& p) { return rows ? p.first : p.second; };
    // Inserts move the farthest cells first and deletes the nearest first, so each cell lands on a
    // position already vacated; the stable sort keeps store order among cells in the same row or
    // column.
    std::stable_sort(moved.begin(), moved.end(), [&](const auto& a, const auto& b) {
        return insert ? key(a) > key(b) : key(a) < key(b);
    });
    for (auto [r, c] : moved) {
        Cell copy = *s.cells.find(r, c);
        s.cells.erase(r, c);
        // pushesContentOff already refused inserts that move content past the edge, so only cells
        // without formula or value reach this; they are dropped and their old position marked
        // dirty.
        if ((rows ? r : c) + sh.delta > edge) {  // a format-only cell falls off the sheet
            markCellDirty(s, r, c);
            continue;
        }
        if (rows) copy.row += static_cast<int>(sh.delta);
        else copy.col += static_cast<int>(sh.delta);
        Cell& dst = s.cells.ensure(copy.row, copy.col);
        dst = std::move(copy);
        // On insert the old position stays empty unless a later cell in the order fills it, so it
        // is marked dirty too.
        if (insert) markCellDirty(s, r, c);
        markCellDirty(s, dst.row, dst.col);
    }
    s.dirtyStructure = true;
    // With the current value as lower bound, the clamp grows the view to take in the block's new
    // end, never shrinks it, and caps it at the last row.
    if (insert && rows) s.viewMaxRow = std::clamp(r2 + static_cast<int>(size), s.viewMaxRow, kMaxSheetRow);
    if (insert && !rows) {
        s.viewMaxCol = std::clamp(c2 + static_cast<int>(size), s.viewMaxCol, kMaxSheetCol);
        s.dirtyCols = true;
    }
    return true;
}

bool validSheet(const Workbook& wb, std::size_t idx, int at, int count) {
    // Does not check `at` against the sheet's far edge; insertRows and insertColumns do that
    // themselves.
    return idx < wb.sheetCount() && at >= 1 && count >= 1;
}

}  // namespace

std::optional<CellRange> shiftRect(const StructuralShift& sh, CellRange r) {
    // Corners are normalised so the range may be given either way round; only the span along the
    // shift changes.
    int r1 = std::min(r.r1, r.r2), r2 = std::max(r.r1, r.r2), c1 = std::min(r.c1, r.c2), c2 = std::max(r.c1, r.c2);
    auto span = sh.rows ? shiftSpan(sh, r1, r2) : shiftSpan(sh, c1, c2);
    // Pushed past the edge: gone, or cut at it.
    const long long edge = edgeOf(sh);
    if (!span || span->first > edge) return std::nullopt;
    span->second = std::min(span->second, edge);
    if (sh.rows) {
        r1 = static_cast<int>(span->first);
        r2 = static_cast<int>(span->second);
    } else {
        c1 = static_cast<int>(span->first);
        c2 = static_cast<int>(span->second);
    }
    return CellRange{r1, c1, r2, c2};
}

bool validationSourceIsReference(std::string_view source) {
    // Leading and trailing whitespace is ignored; an all-blank source is not a reference.
    std::size_t b = source.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return false;
    std::size_t e = source.find_last_not_of(" \t\r\n") + 1;
    std::string_view s = source.substr(b, e - b);
    // A leading "=" marks a formula, whose references are all shifted.
    if (s.front() == '=') return true;
    std::vector<RefToken> tokens;
    scanFormulaReferences(s, tokens);
    // Without "=", the source counts only when the scanner finds exactly one reference covering
    // the whole trimmed text.
    return tokens.size() == 1 && tokens[0].start == 0 && tokens[0].end == s.size();
}

void shiftReferencesOutsideCells(Workbook& wb, std::size_t idx, const StructuralShift& sh) {
    SheetTarget target = targetFor(wb, idx);
    // Names hold sheet-qualified references; those without a sheet belong to no sheet of their own.
    rewriteDefinedNames(wb, [&](std::string_view f) { return shiftReferences(f, sh, false, target); });
    for (std::size_t j = 0; j < wb.sheetCount(); ++j) {
        // The edited sheet's own formulas are left to shiftCells and shiftBlock; here only other
        // sheets are rewritten, and only when one of their formulas contains "!".
        bool own = j == idx;
        if (!own && hasFormulaToCheck(wb.sheet(j), false))
            rewriteFormulasInPlace(wb.mutSheet(j), sh, false, target, true);

        const Sheet& s = wb.sheet(j);
        std::vector<std::pair<std::size_t, std::string>> sources;
        for (std::size_t k = 0; k < s.validations->size(); ++k) {
            const std::string& src = (*s.validations)[k].source;
            if (!validationSourceIsReference(src)) continue;
            // Validation sources are rewritten on every sheet; unqualified references count as
            // pointing into the shifted sheet only on the edited sheet itself.
            if (auto r = shiftReferences(src, sh, own, target)) sources.emplace_back(k, std::move(*r));
        }
        if (!sources.empty()) {
            Sheet& m = wb.mutSheet(j);
            auto& list = m.validations.mut();
            for (auto& [k, text] : sources) list[k].source = std::move(text);
            m.dirtyValidations = true;
        }

        const Sheet& s2 = wb.sheet(j);
        if (s2.charts->empty()) continue;
        // Charts are copied, changed and stored back whole, and only when some series reference
        // changed.
        std::vector<SheetChart> charts = s2.charts.get();
        bool changed = false;
        for (SheetChart& ch : charts)
            for (ChartSeries& se : ch.series)
                for (auto* ref : {&se.titleRef, &se.catRef, &se.valRef})
                    if (*ref)
                        if (auto r = shiftReferences(**ref, sh, own, target)) {
                            *ref = std::move(*r);
                            changed = true;
                        }
        if (changed) wb.mutSheet(j).charts.set(std::move(charts));
    }
}

bool insertWouldMoveContentOff(const Workbook& wb, std::size_t idx, bool rows, int at, int count, int acrossLo,
                               int acrossHi) {
    // Checks without editing, for callers that need to know before inserting; an unknown sheet or
    // a count below 1 answers false.
    if (idx >= wb.sheetCount() || count < 1) return false;
    return pushesContentOff(wb.sheet(idx), StructuralShift{rows, at, count, acrossLo, acrossHi});
}

bool insertRows(Workbook& wb, std::size_t idx, int at, int count) {
    // An insertion point past the last row is refused, and count is capped at the sheet's row
    // count before the content check.
    if (!validSheet(wb, idx, at, count) || at > kMaxSheetRow) return false;
    StructuralShift sh{true, at, std::min(count, kMaxSheetRow)};
    if (pushesContentOff(wb.sheet(idx), sh)) return false;
    shiftWhole(wb, idx, sh);
    Sheet& s = wb.mutSheet(idx);
    // The visible row extent grows by the inserted count, capped at the last row.
    s.viewMaxRow = static_cast<int>(std::min<long long>(s.viewMaxRow + sh.delta, kMaxSheetRow));
    return true;
}

bool insertColumns(Workbook& wb, std::size_t idx, int at, int count) {
    if (!validSheet(wb, idx, at, count) || at > kMaxSheetCol) return false;
    StructuralShift sh{false, at, std::min(count, kMaxSheetCol)};
    if (pushesContentOff(wb.sheet(idx), sh)) return false;
    shiftWhole(wb, idx, sh);
    Sheet& s = wb.mutSheet(idx);
    s.viewMaxCol = static_cast<int>(std::min<long long>(s.viewMaxCol + sh.delta, kMaxSheetCol));
    return true;
}

void deleteRows(Workbook& wb, std::size_t idx, int at, int count) {
    if (!validSheet(wb, idx, at, count)) return;
    // Example: at 3, count 2 gives edge 5 and delta -2: rows 3 and 4 go and row 5 becomes row 3.
    // The sum is taken in long long so a large count cannot overflow int.
    shiftWhole(wb, idx, StructuralShift{true, static_cast<long long>(at) + count, -static_cast<long long>(count)});
    Sheet& s = wb.mutSheet(idx);
    // The visible row extent shrinks by count but never below 1.
    s.viewMaxRow = std::max(1, s.viewMaxRow - count);
}

void deleteColumns(Workbook& wb, std::size_t idx, int at, int count) {
    if (!validSheet(wb, idx, at, count)) return;
    // Same as deleteRows, along columns; the visible column extent shrinks but never below 1.
    shiftWhole(wb, idx, StructuralShift{false, static_cast<long long>(at) + count, -static_cast<long long>(count)});
    Sheet& s = wb.mutSheet(idx);
    s.viewMaxCol = std::max(1, s.viewMaxCol - count);
}

bool insertCellsShiftDown(Workbook& wb, std::size_t idx, int r1, int c1, int r2, int c2) {
    return shiftBlock(wb, idx, true, true, r1, c1, r2, c2);
}
bool insertCellsShiftRight(Workbook& wb, std::size_t idx, int r1, int c1, int r2, int c2) {
    return shiftBlock(wb, idx, false, true, r1, c1, r2, c2);
}
void deleteCellsShiftUp(Workbook& wb, std::size_t idx, int r1, int c1, int r2, int c2) {
    shiftBlock(wb, idx, true, false, r1, c1, r2, c2);
}
void deleteCellsShiftLeft(Workbook& wb, std::size_t idx, int r1, int c1, int r2, int c2) {
    shiftBlock(wb, idx, false, false, r1, c1, r2, c2);
}

}  // namespace qz
