/*
 * Builds the formula bar and the two text helpers it displays. The bar mirrors the controller:
 * each cell-edit, selection and document change re-runs sync. sync shows either the open edit's
 * text and caret, or the active cell's content with a formatted preview. Input flows back only
 * through GridRequests: a press on the field starts a bar edit, and typed text is forwarded while
 * an edit is open. An event filter on the field catches Enter, Tab, Escape and loss of focus and
 * turns them into commit or cancel requests.
 */
#include "window/editor/formula_bar.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QTimer>

#include "engine/format/conditional_style.h"
#include "engine/format/numfmt.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "window/controller/document_controller.h"
#include "window/editor/editor_rules.h"

namespace qz {

QString cellContentText(const Sheet& sheet, int row, int col) {
    const Cell* cell = sheet.cells.find(row, col);
    if (!cell) return {};
    // A formula is shown as the stored formula text with "=" put in front.
    if (cell->hasFormula()) return QStringLiteral("=") + QString::fromStdString(cell->formulaText());
    const CellValue& v = cell->value;
    switch (v.kind()) {
        // Numbers go through numberToText, not through the cell's number format; the format shows
        // only in the preview.
        case CellValue::Kind::Number: return QString::fromStdString(numberToText(v.asNumber()));
        case CellValue::Kind::Text: return QString::fromStdString(v.asText());
        case CellValue::Kind::Boolean: return v.asBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        case CellValue::Kind::Error: return QString::fromStdString(v.asError().code);
        case CellValue::Kind::Null: return {};
    }
    return {};
}

QString cellPreviewText(const Workbook& wb, const Sheet& sheet, int row, int col) {
    const Cell* cell = sheet.cells.find(row, col);
    if (!cell) return {};
    // The effective style for the stored style id supplies the number format. date1904 decides how
    // date serials are read.
    const CellStyle style = effectiveStyle(wb, sheet, row, col, storedStyleId(sheet, row, col));
    const QString shown = QString::fromStdString(formatValue(cell->value, style.numFmt, wb.date1904));
    // Example: 0.5 under a percent format shows "50%" beside the content 0.5. A value whose
    // formatted text equals its content text gets no preview.
    return shown == cellContentText(sheet, row, col) ? QString() : shown;
}

FormulaBar::FormulaBar(DocumentController& controller, GridRequests& requests, QWidget* parent)
    : QWidget(parent), controller_(controller), requests_(requests), address_(new QLabel(this)),
      fx_(new QLabel(QStringLiteral("fx"), this)), field_(new FormulaField(this)), preview_(new QLabel(this)) {
    setObjectName(QStringLiteral("formulaBar"));
    setMinimumHeight(34);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(8);
    QFont bold = address_->font();
    bold.setBold(true);
    address_->setFont(bold);
    address_->setMinimumWidth(56);
    address_->setAccessibleName(QStringLiteral("Cell address"));
    QFont italic = fx_->font();
    italic.setItalic(true);
    fx_->setFont(italic);
    field_->setAccessibleName(QStringLiteral("Formula"));
    QFont small = preview_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    preview_->setFont(small);
    layout->addWidget(address_);
    layout->addWidget(fx_);
    layout->addWidget(field_, 1);
    layout->addWidget(preview_);
    // With the filter installed, the bar sees the field's presses, keys and focus loss before the
    // field handles them.
    field_->installEventFilter(this);

    connect(field_, &FormulaField::edited, this, [this](const QString& text, int caret) {
        // Changes are forwarded only while an edit is open; outside one the field only displays
        // the cell.
        if (controller_.isEditing()) requests_.onEditChange(text, caret);
    });
    connect(&controller_, &DocumentController::cellEditChanged, this, &FormulaBar::sync);
    connect(&controller_, &DocumentController::selectionChanged, this, &FormulaBar::sync);
    connect(&controller_, &DocumentController::documentChanged, this, &FormulaBar::sync);
    // This first fill makes the bar show the current cell before any signal arrives.
    sync();
}

void FormulaBar::setTheme(const ThemeVars& vars, bool dark) {
    field_->setDark(dark);
    QPalette p = preview_->palette();
    p.setColor(QPalette::WindowText, vars.textMuted);
    preview_->setPalette(p);
}

void FormulaBar::sync() {
    const Sheet* sheet = controller_.activeSheet();
    const CellAddress at = controller_.selection().active;
    // With no sheet the address is blank; cellKey turns the row and column into the address text.
    address_->setText(sheet ? QString::fromStdString(cellKey(at.row, at.col)) : QString());
    const auto& edit = controller_.cellEdit();
    if (edit.editing) {
        // During an edit the bar shows the controller's text and caret, whichever editor the user
        // types in, so both editors stay in step.
        field_->showText(edit.value, edit.caret);
        preview_->hide();
        // An edit that opened in the bar takes keyboard focus here. The isVisible check keeps a
        // hidden bar from taking focus.
        if (edit.origin == EditOrigin::Bar && !field_->hasFocus() && isVisible()) field_->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Caret 0 keeps the start of long content in view.
    field_->showText(sheet ? cellContentText(*sheet, at.row, at.col) : QString(), 0);
    const QString previewText = sheet ? cellPreviewText(*controller_.workbook(), *sheet, at.row, at.col) : QString();
    preview_->setText(previewText);
    // The preview hides when its text is empty, meaning there is no sheet, no cell, or the
    // formatted value matches the content.
    preview_->setVisible(!previewText.isEmpty());
}

bool FormulaBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != field_) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A press on the shown content opens the edit here.
            if (!controller_.isEditing() && controller_.hasSheet()) requests_.onStartBarEdit();
            // Returning false lets the press also reach the field, so the field still places the
            // caret.
            return false;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Outside an edit, keys go to the field untouched.
            if (!controller_.isEditing()) return false;
            if (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
            // listSize is 0 because the bar has no suggestion list: Enter and Tab always commit
            // and Escape cancels.
            const EditorKey k = editorKey(key->key(), key->modifiers() & Qt::ShiftModifier, 0, 0);
            if (k.action == EditorKeyAction::Commit) requests_.onCommitEdit(k.move);
            else if (k.action == EditorKeyAction::Cancel) requests_.onCancelEdit();
            else return false;
            // Emitted after the request, so listeners give the keyboard back to the sheet only
            // once the edit is closed.
            emit keysHandedBack();
            return true;
        }
        case QEvent::FocusOut: {
            auto* focus = static_cast<QFocusEvent*>(event);
            // As in the cell editor: menus, window switches and focus moving to another formula
            // field all leave the edit open.
            if (focus->reason() == Qt::PopupFocusReason || focus->reason() == Qt::ActiveWindowFocusReason) return false;
            if (qobject_cast<FormulaField*>(QApplication::focusWidget())) return false;
            lostFocus();
            // The focus-out still reaches the field.
            return false;
        }
        default: return false;
    }
}

void FormulaBar::lostFocus() {
    if (!controller_.isEditing()) return;
    const auto& edit = controller_.cellEdit();
    // Plain values commit at once; only text starting with "=" waits for a possible reference
    // click.
    if (!edit.value.startsWith(QLatin1Char('='))) return requests_.onCommitEdit(std::nullopt);
    // In point mode a click in the grid inserts a reference after the focus
    // has moved: wait one turn and commit only when none was inserted.
    QTimer::singleShot(0, this, [this] {
        // Commits unless a grid click inserted a reference during the wait.
        if (controller_.isEditing() && !controller_.cellEdit().pointInserted) requests_.onCommitEdit(std::nullopt);
        // The flag is cleared either way, so the next loss of focus starts fresh.
        controller_.clearPointInserted();
    });
}

}  // namespace qz
