/*
 * Shows a list of labelled rows, each optionally with a 2 × 2 colour sample, floating in the
 * anchor's window and placed beside the anchor. open installs an application event filter that
 * closes the list on Escape or on a press outside both the list and the anchor. The filter also
 * re-places the list when the window is resized or after a scroll. close removes the filter and
 * emits closed, and clicking a row makes it current, closes the list and then emits chosen.
 * Colours start from the default light palette until setTheme supplies others.
 */
#include "window/appearance/popup_list.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "window/appearance/placement.h"
#include "window/appearance/stylesheet.h"

namespace qz {

namespace {
constexpr int kRowHeight = 30;
constexpr int kPad = 4;
constexpr int kMinWidth = 180;
}  // namespace

PopupList::PopupList(QWidget* anchor, bool alignEnd, const QString& accessibleLabel)
    : QWidget(anchor->window()), anchor_(anchor), alignEnd_(alignEnd), vars_(themeVars(kDefaultPalette, Theme::Light)) {
    setAccessibleName(accessibleLabel);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);
    setFont(interfaceFont(12));
    hide();
}

PopupList::~PopupList() {
    // The filter is installed only while open, so it is removed only in that case.
    if (open_) qApp->removeEventFilter(this);
}

// A current index of -1 or out of range leaves no row marked as current.
void PopupList::setItems(std::vector<PopupItem> items, int current) {
    items_ = std::move(items);
    current_ = current;
    resize(sizeHint());
    update();
}

void PopupList::setTheme(const ThemeVars& vars) {
    vars_ = vars;
    update();
}

QSize PopupList::sizeHint() const {
    // Width follows the anchor but is at least 180; height is 4 px of padding above and below plus
    // 30 px a row, so 5 items give 158.
    return {std::max(kMinWidth, anchor_->width()), kPad * 2 + kRowHeight * static_cast<int>(items_.size())};
}

void PopupList::open() {
    if (open_) return;
    open_ = true;
    qApp->installEventFilter(this);
    resize(sizeHint());
    place();  // hidden until placed
    show();
    raise();
}

void PopupList::close() {
    if (!open_) return;
    open_ = false;
    qApp->removeEventFilter(this);
    hide();
    emit closed();
}

void PopupList::choose(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return;
    current_ = index;
    // Closing comes before chosen, so a handler sees the list already closed and may open it
    // again.
    close();
    emit chosen(index);
}

void PopupList::place() {
    QWidget* win = parentWidget();
    const QRect anchor(anchor_->mapTo(win, QPoint(0, 0)), anchor_->size());
    move(placePopupList(anchor, size(), win->size(), alignEnd_));
}

int PopupList::rowAt(QPoint pos) const {
    // Rows start below the top pad; the bottom pad and anything past the last row give -1.
    if (pos.y() < kPad) return -1;
    const int row = (pos.y() - kPad) / kRowHeight;
    return row < static_cast<int>(items_.size()) ? row : -1;
}

void PopupList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(vars_.border);
    p.setBrush(vars_.bgControl);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    for (int i = 0; i < static_cast<int>(items_.size()); ++i) {
        const QRect row(kPad, kPad + i * kRowHeight, width() - 2 * kPad, kRowHeight);
        // When a row is both current and hovered, the current colour wins.
        if (i == current_ || i == hover_) {
            p.setPen(Qt::NoPen);
            p.setBrush(i == current_ ? vars_.bgControlActive : vars_.bgControlHover);
            p.drawRoundedRect(row, 4, 4);
        }
        int x = row.x() + 8;
        if (const auto& sw = items_[i].swatches) {
            // The 14 px sample starts 7 px above the row's centre, so it sits centred on the row.
            const int cell = 7, top = row.center().y() - cell;
            // k walks the four colours row by row: k % 2 is the column and k / 2 the row.
            for (int k = 0; k < 4; ++k) {
                p.setPen(Qt::NoPen);
                p.setBrush((*sw)[k]);
                p.drawRect(x + (k % 2) * cell, top + (k / 2) * cell, cell, cell);
            }
            p.setPen(vars_.border);
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(x - 0.5, top - 0.5, 2 * cell + 1, 2 * cell + 1));
            // The label starts 10 px after the sample, 24 px after its left edge.
            x += 2 * cell + 10;
        }
        QFont f = font();
        f.setBold(i == current_);
        p.setFont(f);
        p.setPen(vars_.text);
        p.drawText(QRect(x, row.y(), row.right() - x, row.height()), Qt::AlignVCenter | Qt::AlignLeft, items_[i].label);
    }
}

void PopupList::mouseMoveEvent(QMouseEvent* e) {
    const int row = rowAt(e->position().toPoint());
    if (row != hover_) {
        hover_ = row;
        update();
    }
}

void PopupList::leaveEvent(QEvent*) {
    hover_ = -1;
    update();
}

void PopupList::mousePressEvent(QMouseEvent* e) {
    // A press on the padding gives -1, which choose ignores.
    if (e->button() == Qt::LeftButton) choose(rowAt(e->position().toPoint()));
}

bool PopupList::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                close();
                return true;
            }
            break;
        case QEvent::MouseButtonPress: {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            const bool inList = rect().contains(mapFromGlobal(global));
            // A press on the anchor is left to the anchor and does not close the list here.
            const bool inAnchor = anchor_->rect().contains(anchor_->mapFromGlobal(global));
            if (!inList && !inAnchor) close();
            break;
        }
        case QEvent::Resize:
            // Resizes of other widgets are ignored; only the window's own resize moves the list.
            if (watched == parentWidget()) place();
            break;
        case QEvent::Wheel:
            // after the scroll has moved the anchor
            QMetaObject::invokeMethod(this, [this] { if (open_) place(); }, Qt::QueuedConnection);
            break;
        default: break;
    }
    // Nothing except Escape is consumed, so presses and wheel events still reach their targets.
    return false;
}

}  // namespace qz
