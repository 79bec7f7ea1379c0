/*
 * Lays a FormulaField over the cell being edited and drives a SuggestionList of functions beneath
 * it. Typing and caret moves go to the controller through GridRequests and then recompute the
 * suggestions for the current text and caret. Keys become actions through editorKey, so moving the
 * highlight, accepting an entry, committing and cancelling follow the same rules the formula bar
 * uses. The list is created under the editor's parent, not under the editor, and is positioned
 * against the cell box stored by placeOver, so placeOver has to supply that box before any
 * suggestions appear.
 */
#include "window/editor/cell_editor.h"

#include <QApplication>
#include <QKeyEvent>
#include <cmath>

#include "window/editor/editor_rules.h"
#include "window/editor/suggestion_list.h"

namespace qz {

CellEditor::CellEditor(GridRequests& requests, QWidget* parent)
    : FormulaField(parent), requests_(requests), list_(new SuggestionList(parent)) {
    setAccessibleName(QStringLiteral("Cell editor"));
    // Only user edits arrive here, because showText suppresses edited. The controller hears the
    // typed text and caret first, then the suggestions follow them.
    connect(this, &FormulaField::edited, this, [this](const QString& text, int caret) {
        requests_.onEditChange(text, caret);
        refreshSuggestions();
    });
    // Caret moves and programmatic text changes (showText emits no edited) also refresh the list,
    // so it stays in step when the controller writes the text back.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { refreshSuggestions(); });
    connect(this, &QLineEdit::textChanged, this, [this] { refreshSuggestions(); });
    connect(list_, &SuggestionList::chosen, this, &CellEditor::acceptEntry);
}

CellEditor::~CellEditor() = default;  // the list belongs to the same parent

void CellEditor::setLook(const CellEditorLook& look, const ThemeColors& theme, bool dark) {
    setDark(dark);
    QFont f;
    f.setFamilies({QString::fromStdString(look.fontName), QStringLiteral("Verdana"), QStringLiteral("sans-serif")});
    // Points become pixels at 96 per 72: an 11-point font gives lround(14.67) = 15 px. The max
    // keeps a zero or tiny size at 1 px, since a pixel size must be positive.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(look.fontSize * 96.0 / 72.0))));
    f.setBold(look.bold);
    f.setItalic(look.italic);
    setFont(f);
    // The colours come from the contrast rule in editor_rules, so the text stays readable over the
    // cell's fill or scale colour.
    const ReadableColors colors = editorColors(look.fontColor, look.background, theme, dark);
    QPalette p = palette();
    p.setColor(QPalette::Text, QColor(QString::fromStdString(colors.text)));
    p.setColor(QPalette::Base, QColor(QString::fromStdString(colors.background)));
    setPalette(p);
    setAutoFillBackground(true);
}

void CellEditor::setTheme(const ThemeVars& vars) { list_->setTheme(vars); }

void CellEditor::placeOver(const QRect& cell) {
    cell_ = cell;
    // Inset 2 px on each side: a 100×20 box at (x, y) becomes 96×16 at (x+2, y+2). raise keeps the
    // editor above the parent's other children.
    setGeometry(cell.adjusted(2, 2, -2, -2));
    raise();
    // A list already on screen moves along with the editor when the box changes.
    if (list_->isVisible()) list_->placeBelow(cell_);
}

void CellEditor::opened() {
    // Reset before the refresh so the new list is drawn with its first entry highlighted.
    highlight_ = 0;
    refreshSuggestions();
}

void CellEditor::refreshSuggestions() {
    // Suggestions appear only while the editor is shown and focused; otherwise an empty set is
    // passed to the list.
    suggestions_ = isVisible() && hasFocus() ? suggestionsAt(text(), cursorPosition()) : Suggestions{};
    // The highlight keeps its position while the list changes.
    list_->setEntries(suggestions_.entries, highlight_);
    if (!suggestions_.entries.empty()) list_->placeBelow(cell_);
}

void CellEditor::acceptEntry(int index) {
    // Out-of-range indexes are ignored, including a stale index from the list after it shrank.
    if (index < 0 || index >= static_cast<int>(suggestions_.entries.size())) return;
    // The controller receives the chosen name together with the start and end that suggestionsAt
    // returned for the text being replaced.
    requests_.onAcceptFunction(suggestions_.entries[static_cast<std::size_t>(index)].name, suggestions_.start,
                               suggestions_.end);
}

bool CellEditor::event(QEvent* e) {
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Tab and Backtab have to be taken here, because QWidget::event uses them for focus
        // navigation before keyPressEvent would run. Focus moves as usual only when handleKey
        // declines the key.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && handleKey(key)) return true;
    }
    return FormulaField::event(e);
}

void CellEditor::keyPressEvent(QKeyEvent* e) {
    if (!handleKey(e)) FormulaField::keyPressEvent(e);
    // Every key sent to the open editor ends here, handled or not (a lone
    // modifier, F2): none goes on to the grid that holds the editor.
    e->accept();
}

bool CellEditor::handleKey(QKeyEvent* e) {
    // Shortcuts with Ctrl, Meta or Alt go to the line edit's own handling, so Ctrl+Enter is never
    // read as a commit.
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier | Qt::AltModifier)) return false;
    const int listSize = static_cast<int>(suggestions_.entries.size());
    // Example: Down with 3 entries and the highlight at 2 stays at 2 (clamped); Enter with no list
    // shown commits one row down.
    const EditorKey k = editorKey(e->key(), e->modifiers() & Qt::ShiftModifier, listSize, highlight_);
    switch (k.action) {
        case EditorKeyAction::None: return false;
        case EditorKeyAction::MoveHighlight:
            highlight_ = k.highlight;
            // The same entries are drawn again with the new highlight; the suggestions themselves
            // do not change.
            list_->setEntries(suggestions_.entries, highlight_);
            break;
        case EditorKeyAction::Accept: acceptEntry(k.highlight); break;
        case EditorKeyAction::Commit: requests_.onCommitEdit(k.move); break;
        case EditorKeyAction::Cancel: requests_.onCancelEdit(); break;
    }
    e->accept();
    return true;
}

void CellEditor::focusOutEvent(QFocusEvent* e) {
    FormulaField::focusOutEvent(e);
    // A menu or another window taking over leaves the edit open: picking a
    // cell in another window must not end the formula being built here.
    if (e->reason() == Qt::PopupFocusReason || e->reason() == Qt::ActiveWindowFocusReason) return;
    // When focus moves to another formula field, such as the bar, the edit stays open so it can
    // continue there.
    if (qobject_cast<FormulaField*>(QApplication::focusWidget())) return;
    // A hidden editor commits nothing, so the focus-out caused by hiding a focused editor ends no
    // edit.
    if (!isVisible()) return;
    // Any other loss of focus commits in place: nullopt asks for no move.
    requests_.onCommitEdit(std::nullopt);
}

}  // namespace qz
