#include "window/dialogs/unsaved_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qz {

UnsavedDialog::UnsavedDialog(QWidget* parent, const QString& question) : QDialog(parent) {
    setObjectName(QStringLiteral("unsavedDialog"));
    setWindowTitle(QStringLiteral("Unsaved changes"));
    setWindowModality(Qt::WindowModal);
    setMaximumWidth(360);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    auto* heading = new QLabel(QStringLiteral("Unsaved changes"), this);
    heading->setObjectName(QStringLiteral("dialogHeading"));
    auto* body = new QLabel(question, this);
    body->setObjectName(QStringLiteral("dialogBody"));
    body->setWordWrap(true);
    layout->addWidget(heading);
    layout->addWidget(body);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    dontSave_ = new QPushButton(QStringLiteral("Don't Save"), this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    save_ = new QPushButton(QStringLiteral("Save"), this);
    for (QPushButton* b : {dontSave_, cancel_}) {
        b->setProperty("flat-text", true);
        b->setAutoDefault(false);
    }
    save_->setProperty("primary", true);
    save_->setDefault(true);
    buttons->addWidget(dontSave_);
    buttons->addWidget(cancel_);
    buttons->addWidget(save_);
    layout->addLayout(buttons);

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
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int) { done(dialog->answer()); });
    dialog->open();
    dialog->save_->setFocus();
    return dialog;
}

}  // namespace qz
