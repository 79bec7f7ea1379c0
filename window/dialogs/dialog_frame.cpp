#include "window/dialogs/dialog_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qz {

DialogFrame::DialogFrame(QWidget* parent, const QString& objectName, const QString& heading, int maxWidth)
    : QDialog(parent) {
    setObjectName(objectName);
    setWindowTitle(heading);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    // The panel's width: its maximum, or the window's width minus 48 when narrower.
    const int windowWidth = parent ? parent->window()->width() : maxWidth + 48;
    setMaximumWidth(std::max(200, std::min(maxWidth, windowWidth - 48)));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    heading_ = new QLabel(heading, this);
    heading_->setObjectName(QStringLiteral("dialogHeading"));
    layout->addWidget(heading_);
    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    layout->addLayout(body_);
    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    layout->addLayout(buttons_);
}

QLabel* DialogFrame::addText(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text, this);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    body_->addWidget(label);
    return label;
}

QPushButton* DialogFrame::addButton(const QString& label, bool primary) {
    auto* button = new QPushButton(label, this);
    button->setAutoDefault(false);
    if (primary) {
        button->setProperty("primary", true);
        button->setDefault(true);
    } else {
        button->setProperty("flat-text", true);
    }
    buttons_->addWidget(button);
    return button;
}

void DialogFrame::present() { open(); }

}  // namespace qz
