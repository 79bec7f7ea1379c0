/*
 * Turns grid requests into DocumentController calls. Workbook changes go through c_.edit, with the
 * active sheet's index captured before the lambda runs. While a formula edit is open (point mode),
 * selection requests are ignored and the edit stays open. Plain edits are committed before the
 * selection moves or a new edit opens. External reference offers go through the optional
 * FormulaPointLink, and context menus go through a callback that may be unset.
 */
#include "window/grid/controller_requests.h"

#include "engine/edits/fill.h"
#include "engine/edits/layout.h"
#include "engine/format/conditional_style.h"
#include "window/controller/document_controller.h"
#include "window/editor/formula_point.h"

namespace qz {

namespace {

// Every field of a copied style, its border record included.
StylePatch wholeStyle(const CellStyle& s) {
    // Every field comes from the source style, so the patch carries its whole look, border
    // included.
    StylePatch p;
    p.fontName = s.fontName;
    p.fontSize = s.fontSize;
    p.bold = s.bold;
    p.italic = s.italic;
    p.underline = s.underline;
    p.strike = s.strike;
    p.fontColor = s.fontColor;
    p.fill = s.fill;
    p.hAlign = s.hAlign;
    p.vAlign = s.vAlign;
    p.wrap = s.wrap;
    p.textRotation = s.textRotation;
    p.border = s.border;
    p.numFmtId = s.numFmtId;
    p.numFmt = s.numFmt;
    p.hidden = s.hidden;
    return p;
}

}  // namespace

ControllerRequests::ControllerRequests(DocumentController& controller, FormulaPointLink* point)
    : c_(controller), point_(point) {}

// Judged from the edit text alone, apart from whether FormulaPointLink has announced.
bool ControllerRequests::inPointMode() const {
    return c_.isEditing() && c_.cellEdit().value.startsWith(QLatin1Char('='));
}

void ControllerRequests::commitPlainEdit() {
    // Formula edits are left open, so clicks can still add references to them.
    if (c_.isEditing() && !inPointMode()) c_.commitCellEdit();
}

void ControllerRequests::onSelect(const Selection& selection) {
    // Without this check, clicking a cell during a formula edit would commit the formula and move
    // the selection.
    if (inPointMode()) return;
    // Committing first stores the edit in its own cell before the selection moves away.
    commitPlainEdit();
    c_.setSelection(selection);
}

void ControllerRequests::onStartEdit(int row, int col) {
    commitPlainEdit();
    // The selection moves to the edited cell before the edit opens, so the two stay together.
    c_.setSelection(singleCellSelection(row, col));
    c_.openEdit(row, col, std::nullopt, EditOrigin::Grid);
}

void ControllerRequests::onEditChange(const QString& text, int caret) { c_.setEditText(text, caret); }

void ControllerRequests::onCommitEdit(std::optional<std::pair<int, int>> move) { c_.commitCellEdit(move); }

void ControllerRequests::onCancelEdit() { c_.cancelCellEdit(); }

void ControllerRequests::onPaintCell(int row, int col) {
    const auto style = c_.painterStyle();
    if (!style) return;
    // The index is read before the edit, so the lambda changes the sheet that was active when
    // painting was asked for.
    const auto index = static_cast<std::size_t>(c_.activeSheetIndex());
    const StylePatch patch = wholeStyle(*style);
    // Paints exactly one cell; with no painter style set, nothing changes.
    c_.edit([&](Workbook& wb) { applyStyle(wb, index, {row}, {col}, patch); });
}

void ControllerRequests::onResizeColumns(const std::vector<int>& cols, const std::vector<double>& widths) {
    const auto index = static_cast<std::size_t>(c_.activeSheetIndex());
    c_.edit([&](Workbook& wb) {
        Sheet& sheet = wb.mutSheet(index);
        // Columns and widths pair by position, and entries of the longer vector are ignored.
        for (std::size_t i = 0; i < cols.size() && i < widths.size(); ++i) setColumnWidth(sheet, cols[i], widths[i]);
    });
}

void ControllerRequests::onResizeRows(const std::vector<int>& rows, const std::vector<double>& heights) {
    const auto index = static_cast<std::size_t>(c_.activeSheetIndex());
    c_.edit([&](Workbook& wb) {
        Sheet& sheet = wb.mutSheet(index);
        for (std::size_t i = 0; i < rows.size() && i < heights.size(); ++i) setRowHeight(sheet, rows[i], heights[i]);
    });
}

void ControllerRequests::onAutoFitColumns(const std::vector<int>& cols) {
    const auto index = static_cast<std::size_t>(c_.activeSheetIndex());
    c_.edit([&](Workbook& wb) {
        for (int col : cols) autoFitColumn(wb, index, col);
    });
}

void ControllerRequests::onAutoFitRows(const std::vector<int>& rows) {
    const auto index = static_cast<std::size_t>(c_.activeSheetIndex());
    c_.edit([&](Workbook& wb) {
        Sheet& sheet = wb.mutSheet(index);
        for (int row : rows) autoFitRow(sheet, row);
    });
}

void ControllerRequests::onFill(const CellRange& source, const CellRange& target) {
    const auto index = static_cast<std::size_t>(c_.activeSheetIndex());
    c_.edit([&](Workbook& wb) {
        Sheet& sheet = wb.mutSheet(index);
        // fillCells computes the filled cells from the source, and storeFillCells writes them
        // within the same edit.
        storeFillCells(sheet, fillCells(sheet, source, target));
    });
}

void ControllerRequests::onInsertRef(const QString& text) { c_.insertReference(text); }

// False when there is no link or no peer to send to, so the caller handles the click itself.
bool ControllerRequests::onOfferExternalRef(int row, int col) { return point_ && point_->offer(row, col); }

void ControllerRequests::onAcceptFunction(const QString& name, int start, int end) { c_.acceptFunction(name, start, end); }

void ControllerRequests::onContextMenu(ContextKind kind, int row, int col, QPoint globalPos) {
    // With no callback set, no menu appears.
    if (contextMenu_) contextMenu_(kind, row, col, globalPos);
}

void ControllerRequests::onPickList(int row, int col, const QString& text) {
    const auto index = static_cast<std::size_t>(c_.activeSheetIndex());
    const std::string input = text.toStdString();
    // The chosen text is stored as cell input, as if typed.
    c_.edit([&](Workbook& wb) { setCellInput(wb, index, row, col, input); });
}

void ControllerRequests::onDeselectChart() {
    // Clears the chart selection only when one exists, so there is no change when none was
    // selected.
    if (c_.selectedChart()) c_.setSelectedChart(std::nullopt);
}

void ControllerRequests::onStartBarEdit() {
    // With no sheet there is no cell to edit.
    if (!c_.hasSheet()) return;
    const CellAddress at = c_.selection().active;
    // The bar edit opens at the selection's active cell, marked with the Bar origin.
    c_.openEdit(at.row, at.col, std::nullopt, EditOrigin::Bar);
}

}  // namespace qz
