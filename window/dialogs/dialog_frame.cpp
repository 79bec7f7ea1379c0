/*
 * Implements the shared dialog frame. With a host window, the QDialog becomes a plain child widget
 * covering the window (the scrim) and positions a shadowed panel at its centre by hand. Without a
 * host, it is an ordinary top-level dialog that holds the panel in its layout. Subclasses fill the
 * heading, body and button layouts through addText, addButton and body(). Placement is recomputed
 * from event filters on host resizes and panel layout requests, and again on show. showEvent pulls
 * keyboard focus into the panel, done() hands it back, and Tab stays inside the panel.
 */
#include "window/dialogs/dialog_frame.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace qz {

namespace {
// place() applies this on both axes, so a 500-pixel-wide window leaves at most 452 pixels for the
// panel.
constexpr int kWindowMargin = 24;  // the panel keeps this much of the window on each side
}

DialogFrame::DialogFrame(QWidget* parent, const QString& objectName, const QString& heading, int maxWidth)
    : QDialog(parent ? parent->window() : nullptr), maxWidth_(maxWidth) {
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    QWidget* host = parentWidget();
    if (host) {
        // A child covering the whole window: the scrim, drawn from the style sheet.
        setWindowFlags(Qt::Widget);
        setAttribute(Qt::WA_StyledBackground);
        setProperty("scrim", true);
        // Watching the host for Resize lets place() keep the scrim and panel in step with the
        // window.
        host->installEventFilter(this);
    }
    setWindowTitle(heading);
    panel_ = new QFrame(this);
    panel_->setObjectName(QStringLiteral("dialogPanel"));
    panel_->setAccessibleName(heading);
    // Watching the panel for LayoutRequest re-sizes and re-centres it when its content changes
    // after showing, such as a status line appearing.
    panel_->installEventFilter(this);
    auto* shadow = new QGraphicsDropShadowEffect(panel_);
    shadow->setBlurRadius(36);
    shadow->setOffset(0, 10);
    shadow->setColor(QColor(0, 0, 0, 90));
    panel_->setGraphicsEffect(shadow);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // In-window the panel stays out of the outer layout, and place() sets its geometry directly.
    if (!host) outer->addWidget(panel_);
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(20, 18, 20, 16);
    layout->setSpacing(10);
    heading_ = new QLabel(heading, panel_);
    heading_->setObjectName(QStringLiteral("dialogHeading"));
    heading_->setWordWrap(true);
    layout->addWidget(heading_);
    body_ = new QVBoxLayout;
    body_->setSpacing(8);
    layout->addLayout(body_);
    buttons_ = new QHBoxLayout;
    buttons_->addStretch(1);
    layout->addSpacing(4);
    layout->addLayout(buttons_);
    // The width cap applies only to the top-level case; in-window, place() clamps the panel width
    // instead.
    if (!host) setMaximumWidth(maxWidth_);
}

QLabel* DialogFrame::addText(const QString& text, const QString& objectName) {
    auto* label = new QLabel(text, panel_);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    body_->addWidget(label);
    return label;
}

QPushButton* DialogFrame::addButton(const QString& label, bool primary) {
    auto* button = new QPushButton(label, panel_);
    // With autoDefault off, a focused secondary button does not become the Enter target; only the
    // primary button is made default.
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

void DialogFrame::done(int result) {
    // Computed before QDialog::done. Only an in-window, self-deleting dialog is detached from its
    // parent afterwards.
    const bool leaving = !isWindow() && testAttribute(Qt::WA_DeleteOnClose);
    // If a handler run during QDialog::done deletes the dialog, the guard becomes null and the
    // setParent step is skipped.
    QPointer<DialogFrame> guard(this);
    const QPointer<QWidget> back = returnFocus_;
    QDialog::done(result);  // closes: deleted later
    // Focus returns to the widget saved in showEvent only if it still exists and is visible, and
    // only when focus is not already inside another open dialog.
    if (back && back->isVisible() && !insideOpenDialog(QApplication::focusWidget())) back->setFocus(Qt::OtherFocusReason);
    // Out of the window at once, as a closed window would be.
    if (guard && leaving) setParent(nullptr);
}

void DialogFrame::place() {
    QWidget* host = parentWidget();
    if (!host || isWindow()) return;
    setGeometry(host->rect());
    // The width is maxWidth_, limited by the window minus both margins and never below 200. With
    // maxWidth 640, an 800-wide host gives 640, a 600-wide host gives 552, and a 200-wide host
    // gives 200.
    const int width = std::max(200, std::min(maxWidth_, host->width() - 2 * kWindowMargin));
    QLayout* layout = panel_->layout();
    // Activating the layout first makes the size queries reflect the current content.
    // Height-for-width layouts, such as those with wrapping labels, are measured at the chosen
    // width.
    layout->activate();
    const int wanted = layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // The height is the wanted size, at least the minimum size, and at most the window height
    // minus margins. The max(height, 1) below keeps it positive in a very small window.
    const int height = std::min(std::max(wanted, layout->totalMinimumSize().height()), host->height() - 2 * kWindowMargin);
    panel_->setGeometry((host->width() - width) / 2, (host->height() - height) / 2, width, std::max(height, 1));
}

bool DialogFrame::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == parentWidget() && event->type() == QEvent::Resize) ||
        (watched == panel_ && event->type() == QEvent::LayoutRequest))
        place();
    // The filter only reacts; events always continue to the base filter.
    return QDialog::eventFilter(watched, event);
}

void DialogFrame::showEvent(QShowEvent* event) {
    place();
    raise();
    QDialog::showEvent(event);
    // A top-level dialog leaves focus handling to QDialog.
    if (isWindow()) return;
    // The keyboard comes into the panel (its default button unless a field
    // took it) and goes back where it was when the dialog closes.
    QWidget* focus = QApplication::focusWidget();
    // If a field inside the panel already has focus, nothing is saved or moved.
    if (focus && panel_->isAncestorOf(focus)) return;
    returnFocus_ = focus;
    QWidget* target = nullptr;
    // If more than one button is default, the last one in child order wins; with none, focus goes
    // to the first tab stop in the panel.
    for (QPushButton* b : panel_->findChildren<QPushButton*>())
        if (b->isDefault()) target = b;
    if (target) target->setFocus(Qt::OtherFocusReason);
    else focusNextPrevChild(true);
}

void DialogFrame::mousePressEvent(QMouseEvent* event) {
    // Presses inside the panel never get here: its own widgets take them.
    if (!isWindow() && scrimDismisses_ && !panel_->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

bool DialogFrame::focusNextPrevChild(bool next) {
    if (isWindow()) return QDialog::focusNextPrevChild(next);
    // Walks the focus chain from the current focus (or the panel) until it wraps back to the
    // start, taking the first visible, enabled, tab-focusable widget inside the panel.
    QWidget* start = focusWidget() ? focusWidget() : panel_;
    for (QWidget* w = next ? start->nextInFocusChain() : start->previousInFocusChain(); w && w != start;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (panel_->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // Returns true even when nothing qualifies, so focus never moves to widgets behind the scrim.
    return true;
}

bool insideOpenDialog(const QWidget* w) {
    // Stops at the nearest DialogFrame ancestor and answers with its visibility, without checking
    // any outer frame.
    for (; w; w = w->parentWidget())
        if (auto* frame = qobject_cast<const DialogFrame*>(w)) return frame->isVisible();
    return false;
}

}  // namespace qz
