/*
 * Shows a one-field text prompt, optionally topped by a colour swatch grid, and reports the answer
 * asynchronously. ask() creates the dialog. When it finishes, Accepted becomes the field's text
 * and anything else becomes nullopt, and the callback is queued to run after the dialog's own
 * finish handling. dialogPrompter wraps ask in a PromptFn that answers nullopt once its parent
 * widget is gone.
 */
#include "window/dialogs/prompt_dialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qz {

PromptDialog::PromptDialog(QWidget* parent, const PromptRequest& request)
    : DialogFrame(parent, QStringLiteral("promptDialog"), request.title) {
    if (!request.swatches.empty()) {
        swatches_ = new SwatchGrid(request.swatches, this);
        body()->addWidget(swatches_);
        // Picking a swatch writes its colour into the field and accepts, so the answer ask reads
        // is that colour.
        connect(swatches_, &SwatchGrid::chosen, this, [this](const QString& color) {
            field_->setText(color);
            accept();
        });
    }
    auto* label = addText(request.label, QStringLiteral("promptLabel"));
    field_ = new QLineEdit(request.initial, this);
    label->setBuddy(field_);
    body()->addWidget(field_);
    auto* cancel = addButton(QStringLiteral("Cancel"));
    // An explicitly empty confirm label still shows "OK".
    auto* confirm = addButton(request.confirmLabel.isEmpty() ? QStringLiteral("OK") : request.confirmLabel, true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(field_, &QLineEdit::returnPressed, this, &QDialog::accept);
    field_->selectAll();
    field_->setFocus();
}

PromptDialog* PromptDialog::ask(QWidget* parent, const PromptRequest& request,
                                std::function<void(std::optional<QString>)> done) {
    auto* dialog = new PromptDialog(parent, request);
    connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        // The text is read inside the finished handler while the dialog exists. Only the copied
        // answer goes into the queued call, which runs in the parent's context, or the dialog's
        // when it has no parent.
        const std::optional<QString> answer =
            result == QDialog::Accepted ? std::optional<QString>(dialog->field()->text()) : std::nullopt;
        // Hand the answer on once the dialog is out of the way.
        QMetaObject::invokeMethod(dialog->parent() ? dialog->parent() : dialog, [done, answer] { done(answer); },
                                  Qt::QueuedConnection);
    });
    dialog->present();
    // Focus is given to the field again after present(), so typing starts there once the dialog is
    // shown.
    dialog->field()->setFocus();
    return dialog;
}

PromptFn dialogPrompter(QWidget* parent) {
    // QPointer turns null when the parent is destroyed, so a prompt requested after that answers
    // cancelled instead of opening over a dead widget.
    QPointer<QWidget> owner(parent);
    return [owner](const PromptRequest& request, std::function<void(std::optional<QString>)> done) {
        if (!owner) return done(std::nullopt);
        PromptDialog::ask(owner, request, std::move(done));
    };
}

}  // namespace qz
