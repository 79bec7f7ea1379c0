/*
 * Builds the Find & Replace panel and routes each button through search_commands. The text each
 * command returns appears in a status label that stays hidden until the first answer. Every call
 * reads the current field texts and the Match case state at click time, so the dialog keeps no
 * search state of its own.
 */
#include "window/dialogs/find_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/dialogs/search_commands.h"

namespace qz {

FindReplaceDialog::FindReplaceDialog(QWidget* parent, DocumentController& controller)
    : DialogFrame(parent, QStringLiteral("findReplaceDialog"), QStringLiteral("Find & Replace"), 420), c_(controller) {
    auto* form = new QFormLayout;
    find_ = new QLineEdit(this);
    replace_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Find"), find_);
    form->addRow(QStringLiteral("Replace with"), replace_);
    body()->addLayout(form);
    matchCase_ = new QCheckBox(QStringLiteral("Match case"), this);
    body()->addWidget(matchCase_);
    // Hidden at first so the panel opens without an empty line. showAnswer reveals it, and the
    // panel's layout request then triggers re-placing.
    answer_ = addText(QString(), QStringLiteral("findStatus"));
    answer_->hide();
    findNext_ = addButton(QStringLiteral("Find next"));
    replaceOne_ = addButton(QStringLiteral("Replace"));
    replaceAll_ = addButton(QStringLiteral("Replace all"));
    auto* close = addButton(QStringLiteral("Close"), true);
    close->setDefault(false);  // Enter runs Find next, not Close
    connect(findNext_, &QPushButton::clicked, this,
            [this] { showAnswer(findNextCommand(c_, find_->text(), matchCase_->isChecked())); });
    connect(replaceOne_, &QPushButton::clicked, this,
            [this] { showAnswer(replaceCommand(c_, find_->text(), replace_->text(), matchCase_->isChecked())); });
    connect(replaceAll_, &QPushButton::clicked, this,
            [this] { showAnswer(replaceAllCommand(c_, find_->text(), replace_->text(), matchCase_->isChecked())); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    find_->setFocus();
}

void FindReplaceDialog::showAnswer(const QString& answer) {
    answer_->setText(answer);
    answer_->show();
}

void FindReplaceDialog::keyPressEvent(QKeyEvent* event) {
    // Plain Return or keypad Enter runs Find next; with Shift held, the key goes to the frame's
    // normal handling.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !(event->modifiers() & Qt::ShiftModifier)) {
        // click() emits clicked, so the same handler runs as for a mouse press.
        findNext_->click();
        return;
    }
    // All other keys, including Escape for reject, reach QDialog through the frame.
    DialogFrame::keyPressEvent(event);
}

}  // namespace qz
