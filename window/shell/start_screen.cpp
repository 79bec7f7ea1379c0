/*
 * Builds the page a window shows when it has no sheet: a centred wordmark, a hint line, and two
 * buttons that send the file-open and file-new-template menu commands to the controller.
 * setLoading swaps the hint and buttons for an "Opening …" label and an indeterminate progress
 * bar, and swaps them back. refresh disables the Open button while the controller is busy.
 */
#include "window/shell/start_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "window/shell/brand.h"

namespace qz {

StartScreen::StartScreen(DocumentController* controller, QWidget* parent) : QWidget(parent), controller_(controller) {
    setObjectName(QStringLiteral("startScreen"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    // The stretch of 2 above and 3 below puts the content a little above the vertical centre.
    layout->addStretch(2);
    wordmark_ = new Wordmark(44, this);
    wordmark_->setAlignment(Qt::AlignCenter);
    layout->addWidget(wordmark_);
    text_ = new QLabel(
        QStringLiteral("Open an Excel workbook, or start from a placement, commission, or goals template."), this);
    text_->setObjectName(QStringLiteral("startText"));
    text_->setAlignment(Qt::AlignCenter);
    text_->setWordWrap(true);
    layout->addSpacing(8);
    layout->addWidget(text_);
    loadingLabel_ = new QLabel(this);
    // This label shares the hint's object name, so stylesheet rules for "startText" style both.
    loadingLabel_->setObjectName(QStringLiteral("startText"));
    loadingLabel_->setAlignment(Qt::AlignCenter);
    // The label and bar stay hidden until setLoading(true, …).
    loadingLabel_->hide();
    layout->addWidget(loadingLabel_);
    layout->addSpacing(20);
    loadingBar_ = new QProgressBar(this);
    loadingBar_->setRange(0, 0);  // reading and recalculating report no fraction: a running bar
    loadingBar_->setTextVisible(false);
    loadingBar_->setFixedWidth(240);
    loadingBar_->hide();
    layout->addWidget(loadingBar_, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    open_ = new QPushButton(QStringLiteral("Open workbook"), this);
    open_->setObjectName(QStringLiteral("startOpen"));
    open_->setProperty("primary", true);
    template_ = new QPushButton(QStringLiteral("New from template"), this);
    template_->setObjectName(QStringLiteral("startTemplate"));
    for (QPushButton* b : {open_, template_}) b->setMinimumHeight(34);
    buttons->addWidget(open_);
    buttons->addWidget(template_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(3);

    connect(open_, &QPushButton::clicked, controller_, [this] { controller_->handleMenu(QStringLiteral("file-open")); });
    connect(template_, &QPushButton::clicked, controller_,
            [this] { controller_->handleMenu(QStringLiteral("file-new-template")); });
    refresh();
}

// Only Open follows the busy state. The template button stays enabled.
void StartScreen::refresh() { open_->setEnabled(!controller_->busy()); }

void StartScreen::setTheme(const ThemeVars& vars) { wordmark_->setTheme(vars); }

void StartScreen::setLoading(bool loading, const QString& name) {
    // The text is rewritten even when loading is false, which has no effect while the label is
    // hidden.
    loadingLabel_->setText(QStringLiteral("Opening %1…").arg(name));
    for (QWidget* w : {static_cast<QWidget*>(text_), static_cast<QWidget*>(open_), static_cast<QWidget*>(template_)})
        w->setVisible(!loading);
    loadingLabel_->setVisible(loading);
    loadingBar_->setVisible(loading);
}

}  // namespace qz
