// DocumentController: cell editing, the keyboard and the system paste.
#include <algorithm>

#include "engine/edits/clipboard.h"
#include "files/csv/clipboard_text.h"
#include "window/controller/document_controller.h"
#include "window/controller/selection_moves.h"

namespace qz {

namespace {

// What an edit of the cell starts with: "=" + formula, else the value as
// typed text; nothing for an empty cell or an error.
QString cellContentText(const Sheet& sheet, int row, int col) {
    // A cell that was never stored has no entry, so its edit starts empty.
    const Cell* cell = sheet.cells.find(row, col);
    if (!cell) return {};
    // For example, formula text SUM(A1:A3) opens as "=SUM(A1:A3)".
    if (cell->hasFormula()) return QStringLiteral("=") + QString::fromStdString(cell->formulaText());
    if (cell->value.isNull() || cell->value.isError()) return {};
    return QString::fromStdString(valueText(cell->value));
}

}  // namespace

// When there is no sheet, this answers false and leaves the status alone; only a sheet without
// cells sets the explanation.
bool DocumentController::cellsEditable() {
    const Sheet* sheet = activeSheet();
    if (!sheet) return false;
    if (sheet->holdsCells) return true;
    setStatus(QStringLiteral("This sheet holds a chart or a dialog: its cells can't be edited."));
    return false;
}

void DocumentController::openEdit(int row, int col, std::optional<QString> initial, EditOrigin origin) {
    const Sheet* sheet = activeSheet();
    // On a chart or dialog sheet no edit opens, and the status says why.
    if (!sheet || !cellsEditable()) return;
    edit_.editing = true;
    edit_.row = row;
    edit_.col = col;
    edit_.origin = origin;
    edit_.value = initial ? *initial : cellContentText(*sheet, row, col);
    // The caret starts at the end, so typing "7" opens "7" with the caret at 1.
    edit_.caret = static_cast<int>(edit_.value.size());
    // A fresh edit has no reference inserted by pointing yet.
    edit_.pointInserted = false;
    emit cellEditChanged();
}

void DocumentController::setEditText(const QString& value, int caret) {
    if (!edit_.editing) return;
    edit_.value = value;
    // For example, caret 10 on "abc" becomes 3.
    edit_.caret = std::clamp(caret, 0, static_cast<int>(value.size()));
    emit cellEditChanged();
}

void DocumentController::commitCellEdit(std::optional<std::pair<int, int>> move) {
    if (!edit_.editing) return;
    const int row = edit_.row, col = edit_.col;
    // The edit's text and sheet are copied before edit_ is reset below.
    const std::string text = edit_.value.toStdString();
    const auto sheetIndex = static_cast<std::size_t>(activeSheet_);
    edit_ = CellEditState{};
    // The edit is closed before the change lands, so views redrawing on the
    // change already see the cell rather than the editor.
    emit cellEditChanged();
    edit([&](Workbook& wb) {
        // The sheet index was captured when the edit closed; if the workbook no longer has that
        // sheet, the text is dropped.
        if (sheetIndex < wb.sheetCount()) setCellInput(wb, sheetIndex, row, col, text);
    });
    if (move) {
        if (const Sheet* sheet = activeSheet()) {
            // The offset is added in long long so it cannot overflow int, then clamped to the
            // view. For example, committing row 5 with move {1,0} selects row 6 in the same
            // column.
            const CellAddress to = clampToView(*sheet, static_cast<long long>(row) + move->first,
                                               static_cast<long long>(col) + move->second);
            setSelection(singleCellSelection(to.row, to.col));
        }
    }
}

void DocumentController::cancelCellEdit() {
    if (!edit_.editing) return;
    edit_ = CellEditState{};
    emit cellEditChanged();
}

void DocumentController::insertReference(const QString& text) {
    if (!edit_.editing) return;
    // The caret is re-clamped because the value may have changed since it was set.
    const int at = std::clamp(edit_.caret, 0, static_cast<int>(edit_.value.size()));
    edit_.value.insert(at, text);
    // For example, caret 1 in "=" plus "A1" gives "=A1" with the caret at 3.
    edit_.caret = at + static_cast<int>(text.size());
    edit_.pointInserted = true;
    emit cellEditChanged();
}

// Replaces [start, end) with the name and "(". For example, "=SU" with start 1, end 3 and name SUM
// becomes "=SUM(" with the caret at 5.
void DocumentController::acceptFunction(const QString& name, int start, int end) {
    if (!edit_.editing) return;
    const int size = static_cast<int>(edit_.value.size());
    start = std::clamp(start, 0, size);
    // end is never below start, so the replaced length is never negative.
    end = std::clamp(end, start, size);
    const QString inserted = name + QLatin1Char('(');
    edit_.value.replace(start, end - start, inserted);
    edit_.caret = start + static_cast<int>(inserted.size());
    emit cellEditChanged();
}

bool DocumentController::handleKey(const KeyPress& key, bool inTextField) {
    const KeyResult result = mapKey(key, {hasSheet(), inTextField, edit_.editing});
    // Unhandled keys answer false, so their default action goes ahead.
    if (!result.handled()) return false;
    performKey(result);
    return true;
}

void DocumentController::performKey(const KeyResult& key) {
    const Sheet* sheet = activeSheet();
    switch (key.action) {
        case KeyAction::Menu:
            // Save with Shift held is still Save; the menu's Save As has its own shortcut.
            return handleMenu(key.menuId);
        // Clipboard keys run through the registry, so they share the menu's handlers and obey its
        // enabled and sheet checks.
        case KeyAction::Copy: commands_->run(QStringLiteral("edit-copy")); return;
        case KeyAction::Cut: commands_->run(QStringLiteral("edit-cut")); return;
        case KeyAction::Paste: commands_->run(QStringLiteral("edit-paste")); return;
        case KeyAction::SelectRows:
            if (sheet) setSelection(selectWholeRows(*sheet, selection_));
            return;
        case KeyAction::SelectColumns:
            if (sheet) setSelection(selectWholeColumns(*sheet, selection_));
            return;
        case KeyAction::Move:
        case KeyAction::Home:
        case KeyAction::End:
        case KeyAction::Tab:
            if (sheet) setSelection(moveByKey(*sheet, selection_, key));
            return;
        case KeyAction::OpenEdit:
            return openEdit(selection_.active.row, selection_.active.col, std::nullopt, EditOrigin::Grid);
        case KeyAction::TypeChar:
            // Typing a character opens the edit with that text in place of the cell's content.
            return openEdit(selection_.active.row, selection_.active.col, key.text, EditOrigin::Grid);
        case KeyAction::Clear: {
            if (!cellsEditable()) return;
            // Clears only the contents of the selection's primary rows and columns.
            const std::vector<int> rows = primaryRows(selection_), cols = primaryCols(selection_);
            const auto index = static_cast<std::size_t>(activeSheet_);
            return edit([&](Workbook& wb) { clearCells(wb.mutSheet(index), rows, cols, "contents"); });
        }
        case KeyAction::None:
        case KeyAction::Stop: return;
    }
}

void DocumentController::pasteFromSystem(const std::optional<std::string>& html, const std::string& text) {
    if (!cellsEditable()) return;
    std::optional<std::vector<std::vector<std::string>>> rows;
    if (html) rows = parseHtmlTable(*html);
    // The tab-separated text is used when there is no HTML or no table could be parsed from it.
    if (!rows) rows = parseTsv(text);
    // With nothing to paste there is no edit and no status.
    if (rows->empty()) return;
    const CellAddress at = selection_.active;
    const auto index = static_cast<std::size_t>(activeSheet_);
    edit([&](Workbook& wb) { pasteText(wb.mutSheet(index), at, *rows); });
    setStatus(QStringLiteral("Pasted"));
}

}  // namespace qz
