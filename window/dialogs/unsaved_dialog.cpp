/*
 * Asks Save, Don't Save or Cancel and records the pick in answer_ before closing: Cancel closes by
 * reject, the others by accept. ask() reports answer() when the dialog finishes, so any close
 * without a button keeps the default Cancel.
 */
#include "window/dialogs/unsaved_dialog.h"

#include <QPushButton>

namespace qz {

UnsavedDialog::UnsavedDialog(QWidget* parent, const QString& question)
    : DialogFrame(parent, QStringLiteral("unsavedDialog"), QStringLiteral("Unsaved changes")) {
    setScrimDismisses(false);  // only a button answers
    addText(question);
    dontSave_ = addButton(QStringLiteral("Don't Save"));
    cancel_ = addButton(QStringLiteral("Cancel"));
    save_ = addButton(QStringLiteral("Save"), true);
    // The answer is stored first because finished fires from reject() or accept(), and the handler
    // in ask reads answer_ at that moment.
    auto answerWith = [this](UnsavedAnswer a) {
        answer_ = a;
        a == UnsavedAnswer::Cancel ? reject() : accept();
    };
    connect(save_, &QPushButton::clicked, this, [answerWith] { answerWith(UnsavedAnswer::Save); });
    connect(dontSave_, &QPushButton::clicked, this, [answerWith] { answerWith(UnsavedAnswer::DontSave); });
    connect(cancel_, &QPushButton::clicked, this, [answerWith] { answerWith(UnsavedAnswer::Cancel); });
    save_->setFocus();
}

UnsavedDialog* UnsavedDialog::ask(QWidget* parent, const QString& question, std::function<void(UnsavedAnswer)> done) {
    auto* dialog = new UnsavedDialog(parent, question);
    connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) { done(dialog->answer()); });
    dialog->present();
    dialog->save_->setFocus();
    return dialog;
}

}  // namespace qz
