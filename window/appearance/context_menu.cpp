/*
 * Builds and runs a floating context menu drawn inside a window. Entries are measured once into
 * stacked rectangles, painted with the theme colours, and hit-tested by pointer position. Hovering
 * an enabled submenu entry creates a child panel of the same class beside it; each panel keeps at
 * most one open child, linked back through parentPanel_ to a root. Only the root filters
 * application events, so Escape, a press outside every open panel, or a wheel event closes the
 * whole chain through closeAll. Panels delete themselves when closed, and a chosen item's action
 * runs after the menu has closed.
 */
#include "window/appearance/context_menu.h"

#include <QApplication>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "window/appearance/placement.h"
#include "window/appearance/stylesheet.h"

namespace qz {

namespace {
// The panel is as wide as its widest entry needs, but never narrower than this.
constexpr int kMinWidth = 196;
constexpr int kPanelPad = 4;       // above and below the entries
constexpr int kItemPadV = 5, kItemPadH = 14;
constexpr int kSeparatorSpace = 4; // above and below a separator line
const QString kSubmenuMark = QStringLiteral("›");
}  // namespace

ContextMenuEntry ContextMenuEntry::item(QString id, QString label, std::function<void()> action, QString shortcut,
                                        bool disabled) {
    ContextMenuEntry e;
    e.kind = Kind::Item;
    e.id = std::move(id);
    e.label = std::move(label);
    e.action = std::move(action);
    e.shortcut = std::move(shortcut);
    e.disabled = disabled;
    return e;
}

ContextMenuEntry ContextMenuEntry::separator() {
    ContextMenuEntry e;
    e.kind = Kind::Separator;
    return e;
}

ContextMenuEntry ContextMenuEntry::submenu(QString id, QString label, std::vector<ContextMenuEntry> children,
                                           bool disabled) {
    ContextMenuEntry e;
    e.kind = Kind::Submenu;
    e.id = std::move(id);
    e.label = std::move(label);
    e.children = std::move(children);
    e.disabled = disabled;
    return e;
}

ContextMenuPanel::ContextMenuPanel(QWidget* window, std::vector<ContextMenuEntry> entries, const ThemeVars& vars,
                                   ContextMenuPanel* parentPanel)
    : QWidget(window), window_(window), entries_(std::move(entries)), vars_(vars), parentPanel_(parentPanel) {
    // close() then deletes the panel; submenu_ is a QPointer, so it becomes null once a child has
    // been deleted.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setContextMenuPolicy(Qt::PreventContextMenu);  // never the system's own menu over this one
    setFont(interfaceFont(12));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setOffset(0, 18);
    shadow->setBlurRadius(50);
    shadow->setColor(QColor(0, 0, 0, 71));
    setGraphicsEffect(shadow);
    // The size is fixed here from the entries and the font, before popup or showSubmenu read
    // size() to place the panel.
    layoutEntries();
    hide();
}

ContextMenuPanel* ContextMenuPanel::popup(QWidget* window, std::vector<ContextMenuEntry> entries, QPoint at,
                                          const ThemeVars& vars) {
    auto* panel = new ContextMenuPanel(window, std::move(entries), vars, nullptr);
    // Only the root panel installs the filter; submenus never do, so one filter serves the whole
    // chain.
    qApp->installEventFilter(panel);
    // placeMenuPanel clamps the point so the panel stays kEdgeMargin inside the window on every
    // side.
    panel->move(placeMenuPanel(at, panel->size(), window->size()));
    panel->show();
    panel->raise();
    return panel;
}

void ContextMenuPanel::layoutEntries() {
    const QFontMetrics fm(font());
    // Example: item, separator, item with a font height of 16 give rows of 26, 9 and 26 px, so y
    // ends at 65 and the panel is 69 px tall.
    int y = kPanelPad, width = kMinWidth;
    rects_.clear();
    for (const ContextMenuEntry& e : entries_) {
        if (e.kind == ContextMenuEntry::Kind::Separator) {
            // Separators get a rectangle too, so rects_ stays indexed exactly like entries_.
            rects_.emplace_back(0, y, 0, 2 * kSeparatorSpace + 1);
            y += 2 * kSeparatorSpace + 1;
            continue;
        }
        const QString right = e.kind == ContextMenuEntry::Kind::Submenu ? kSubmenuMark : e.shortcut;
        // A right-hand text adds a 24 px gap plus its own width to the label and both horizontal
        // pads.
        const int w = 2 * kItemPadH + fm.horizontalAdvance(e.label) + (right.isEmpty() ? 0 : 24 + fm.horizontalAdvance(right));
        width = std::max(width, w);
        const int h = fm.height() + 2 * kItemPadV;
        rects_.emplace_back(0, y, 0, h);
        y += h;
    }
    // Rectangles are widened only after every entry has been measured, so all of them share the
    // final width.
    for (QRect& r : rects_) r.setWidth(width);
    resize(width, y + kPanelPad);
}

QRect ContextMenuPanel::entryRect(int index) const {
    // An index out of range gives an empty QRect.
    return index >= 0 && index < static_cast<int>(rects_.size()) ? rects_[static_cast<std::size_t>(index)] : QRect();
}

int ContextMenuPanel::entryAt(QPoint pos) const {
    // Separators never count as hits, so the pads and separators both give -1.
    for (int i = 0; i < static_cast<int>(rects_.size()); ++i)
        if (entries_[static_cast<std::size_t>(i)].kind != ContextMenuEntry::Kind::Separator && rects_[static_cast<std::size_t>(i)].contains(pos))
            return i;
    return -1;
}

void ContextMenuPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(vars_.border);
    p.setBrush(vars_.bgControl);
    // The half-pixel inset puts the antialiased 1 px border on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const ContextMenuEntry& e = entries_[static_cast<std::size_t>(i)];
        const QRect r = rects_[static_cast<std::size_t>(i)];
        if (e.kind == ContextMenuEntry::Kind::Separator) {
            p.fillRect(QRect(1, r.y() + kSeparatorSpace, width() - 2, 1), vars_.border);
            continue;
        }
        // The entry whose submenu is open stays highlighted while the pointer is inside that
        // submenu.
        if (!e.disabled && (i == hover_ || i == submenuIndex_)) p.fillRect(r.adjusted(1, 0, -1, 0), vars_.bgControlHover);
        // Disabled entries are drawn at 45 % opacity; it is reset at the end so following entries
        // and separators are not faded.
        p.setOpacity(e.disabled ? 0.45 : 1.0);
        const QRect text = r.adjusted(kItemPadH, 0, -kItemPadH, 0);
        p.setPen(vars_.text);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, e.label);
        p.setPen(vars_.textMuted);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignRight,
                   e.kind == ContextMenuEntry::Kind::Submenu ? kSubmenuMark : e.shortcut);
        p.setOpacity(1.0);
    }
}

void ContextMenuPanel::mouseMoveEvent(QMouseEvent* e) {
    const int i = entryAt(e->position().toPoint());
    if (i != hover_) {
        hover_ = i;
        update();
    }
    // Moving onto a different enabled submenu entry replaces the open submenu; staying on the same
    // entry keeps it.
    if (i >= 0 && entries_[static_cast<std::size_t>(i)].kind == ContextMenuEntry::Kind::Submenu &&
        !entries_[static_cast<std::size_t>(i)].disabled) {
        if (i != submenuIndex_) showSubmenu(i);
    } else if (i != submenuIndex_) {
        hideSubmenu();  // pointer left the submenu's entry for another one
    }
}

void ContextMenuPanel::leaveEvent(QEvent*) {
    hover_ = -1;
    update();
    // Leaving for the open submenu keeps it; leaving elsewhere closes it.
    if (submenu_ && !submenu_->containsGlobal(QCursor::pos())) hideSubmenu();
}

void ContextMenuPanel::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int i = entryAt(e->position().toPoint());
    if (i < 0) return;
    const ContextMenuEntry& entry = entries_[static_cast<std::size_t>(i)];
    if (entry.kind != ContextMenuEntry::Kind::Item || entry.disabled) return;
    // The action is copied so it can still run after the whole menu, this panel included, has been
    // closed.
    const auto action = entry.action;
    root()->closeAll();
    if (action) action();
}

void ContextMenuPanel::showSubmenu(int index) {
    // Any earlier child chain is closed first, which keeps at most one submenu open per panel.
    hideSubmenu();
    const ContextMenuEntry& entry = entries_[static_cast<std::size_t>(index)];
    // The child gets a copy of the entry's children and this panel as its parent, so root() and
    // closeAll reach the top from it.
    auto* sub = new ContextMenuPanel(window_, entry.children, vars_, this);
    // The entry's rectangle is mapped into window coordinates, the frame in which panels are moved
    // and placed.
    const QRect entryInWindow(mapTo(window_, rects_[static_cast<std::size_t>(index)].topLeft()),
                              rects_[static_cast<std::size_t>(index)].size());
    sub->move(placeSubmenu(entryInWindow, sub->size(), window_->size()));
    sub->show();
    sub->raise();
    submenu_ = sub;
    submenuIndex_ = index;
    update();
}

void ContextMenuPanel::hideSubmenu() {
    if (submenu_) {
        submenu_->closing_ = true;
        // Children close depth-first: the child's own submenu goes before the child itself.
        submenu_->hideSubmenu();
        submenu_->close();
    }
    submenu_ = nullptr;
    submenuIndex_ = -1;
    update();
}

ContextMenuPanel* ContextMenuPanel::root() {
    ContextMenuPanel* p = this;
    while (p->parentPanel_) p = p->parentPanel_;
    return p;
}

bool ContextMenuPanel::containsGlobal(QPoint global) const {
    // The point counts if it is over this panel or, recursively, over any open submenu below it.
    if (rect().contains(mapFromGlobal(global))) return true;
    return submenu_ && submenu_->containsGlobal(global);
}

void ContextMenuPanel::closeAll() {
    ContextMenuPanel* top = root();
    // The flag makes every call after the first do nothing, so closed is emitted once per menu.
    if (top->closing_) return;
    top->closing_ = true;
    // The filter is removed first so no further application events reach a panel that is closing.
    qApp->removeEventFilter(top);
    top->hideSubmenu();
    emit top->closed();
    top->close();
}

bool ContextMenuPanel::eventFilter(QObject*, QEvent* event) {
    // Installed on the root panel only.
    switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
                closeAll();
                // Escape is consumed; every other event is passed on after it has been looked at.
                return true;
            }
            break;
        case QEvent::MouseButtonPress:
            // An outside press closes the menu but is not consumed, so it still reaches the widget
            // under the pointer.
            if (!containsGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint())) closeAll();
            break;
        case QEvent::Wheel:
            closeAll();
            break;
        default: break;
    }
    return false;
}

}  // namespace qz
