/*
 * A floating panel over the host widget: setLoading shows or hides it and places it, and an event
 * filter on the host keeps it centred when the host is resized.
 */
#include "window/documents/loading_indicator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace qz {

LoadingIndicator::LoadingIndicator(QWidget* host) : QFrame(host), host_(host) {
    setObjectName(QStringLiteral("loadingIndicator"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    label_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0);  // reading and recalculating report no fraction: a running bar
    bar_->setTextVisible(false);
    bar_->setFixedWidth(140);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    host_->installEventFilter(this);
    hide();
}

void LoadingIndicator::setLoading(bool loading, const QString& name) {
    // The text is set even when hiding, so the next show starts from the new name.
    label_->setText(QStringLiteral("Opening %1…").arg(name));
    setVisible(loading);
    if (loading) {
        adjustSize();
        place();
        raise();
    }
}

void LoadingIndicator::place() {
    const QSize size = sizeHint();
    // Centred horizontally, a fixed 56 pixels below the host's top: an 800-pixel host and a
    // 300-pixel hint put it at x 250.
    move((host_->width() - size.width()) / 2, 56);
    resize(size);
}

bool LoadingIndicator::eventFilter(QObject* watched, QEvent* event) {
    if (watched == host_ && event->type() == QEvent::Resize && isVisible()) place();
    // Returning false lets the host handle its own resize as usual.
    return false;
}

}  // namespace qz
