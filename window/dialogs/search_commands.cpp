/*
 * Carries out Go To, Find Next, Replace and Replace All on the controller's active sheet and
 * returns the status text each dialog shows. Find Next and Replace locate a match with findNext,
 * starting from the active cell, then select the hit as a single cell. Replacements run inside the
 * controller's edit call. Replace All always makes one edit, even with empty search text.
 */
#include "window/dialogs/search_commands.h"

#include "engine/edits/find.h"
#include "engine/model/address.h"
#include "engine/model/goto.h"

namespace qz {

namespace {
const QString kNoMatches = QStringLiteral("No matches");

// Formats a cell position as its key text for the "Found at" and "Replaced at" messages.
QString a1(int row, int col) { return QString::fromStdString(cellKey(row, col)); }

void selectCell(DocumentController& c, int row, int col) { c.setSelection(singleCellSelection(row, col)); }
}  // namespace

void goToText(DocumentController& c, const QString& text) {
    if (!c.hasSheet()) return;
    // parseGoTo answers nothing for text that names no cell or range; the hint then goes to the
    // status line and the selection stays as it was.
    const std::optional<CellRange> target = parseGoTo(text.toStdString());
    if (!target) return c.setStatus(kGoToHint);
    Selection sel;
    // The stored range is normalized, while the anchor and active cell stay at the first-named
    // corner (r1, c1).
    sel.ranges = {normalizeRange(*target)};
    sel.anchor = sel.active = {target->r1, target->c1};
    c.setSelection(sel);
}

QString findNextCommand(DocumentController& c, const QString& text, bool matchCase) {
    const Sheet* sheet = c.activeSheet();
    // Empty search text never searches; it reports no matches.
    if (!sheet || text.isEmpty()) return kNoMatches;
    // The hit becomes the active cell, so repeated calls start each search from the previous
    // match.
    const auto hit = findNext(*sheet, c.selection().active, text.toStdString(), matchCase);
    if (!hit) return kNoMatches;
    selectCell(c, hit->row, hit->col);
    return QStringLiteral("Found at %1").arg(a1(hit->row, hit->col));
}

QString replaceCommand(DocumentController& c, const QString& text, const QString& replacement, bool matchCase) {
    const Sheet* sheet = c.activeSheet();
    if (!sheet || text.isEmpty()) return kNoMatches;
    const CellAddress active = c.selection().active;
    // Starting just left of the active cell makes the active cell the first tried.
    // (Column 0 is fine: the search only compares positions.)
    const CellAddress from{active.row, active.col - 1};
    const auto hit = findNext(*sheet, from, text.toStdString(), matchCase);
    if (!hit) return kNoMatches;
    // The sheet index is captured before the edit, so the lambda changes the sheet that was
    // searched.
    const auto index = static_cast<std::size_t>(c.activeSheetIndex());
    const std::string find = text.toStdString(), with = replacement.toStdString();
    // Only the cell findNext found is changed; the selection then moves to it.
    c.edit([&](Workbook& wb) { replaceInCell(wb.mutSheet(index), hit->row, hit->col, find, with, matchCase); });
    selectCell(c, hit->row, hit->col);
    return QStringLiteral("Replaced at %1").arg(a1(hit->row, hit->col));
}

QString replaceAllCommand(DocumentController& c, const QString& text, const QString& replacement, bool matchCase) {
    if (!c.hasSheet()) return QStringLiteral("Replaced 0 times");
    const auto index = static_cast<std::size_t>(c.activeSheetIndex());
    const std::string find = text.toStdString(), with = replacement.toStdString();
    int n = 0;
    c.edit([&](Workbook& wb) {
        // The empty check runs inside the edit, so empty text still makes an edit that changes
        // nothing and reports 0.
        if (!find.empty()) n = replaceAll(wb.mutSheet(index), find, with, matchCase);
    });
    // For example, n = 1 gives "Replaced 1 time" and n = 3 gives "Replaced 3 times".
    return n == 1 ? QStringLiteral("Replaced 1 time") : QStringLiteral("Replaced %1 times").arg(n);
}

}  // namespace qz
