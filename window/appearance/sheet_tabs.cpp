/*
 * Draws the sheet tab strip on a canvas widget held inside a scroll area, and turns mouse input
 * into the strip's signals. SheetTabStrip forwards setTabs, setTheme and its queries to
 * SheetTabsCanvas. The canvas lays out one fixed-height rectangle per tab and sizes itself to
 * their total width, so the scroll area shows a sideways scroll bar once the tabs overflow. A left
 * press emits tabClicked and starts a possible drag. Moving past the platform drag distance picks
 * a drop target and paints a marker, and release emits tabMoved only when source and target
 * differ.
 */
#include "window/appearance/sheet_tabs.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cstdlib>

#include "window/appearance/stylesheet.h"

namespace qz {

namespace {
// Height of the canvas; the strip is fixed at this plus 8, which matches the 8-pixel horizontal
// scroll bar height in the style sheet.
constexpr int kStripHeight = 32;
// Padding on each side of a tab's name: a name 60 pixels wide in bold gives an 88-pixel tab.
constexpr int kTabPad = 14;
// Height of the accent line over an active tab without a colour, and also the width of the drop
// marker.
constexpr int kAccentLine = 2;
// Height of a tab's colour line, drawn instead of the accent line whether or not the tab is
// active.
constexpr int kColorLine = 3;
}  // namespace

class SheetTabsCanvas : public QWidget {
public:
    // Starts from the default palette's light variables so that painting before the first setTheme
    // still has colours.
    explicit SheetTabsCanvas(SheetTabStrip* strip) : QWidget(strip), strip_(strip), vars_(themeVars(kDefaultPalette, Theme::Light)) {
        setFont(interfaceFont(12));
        setContextMenuPolicy(Qt::PreventContextMenu);
    }

    // Replaces every tab and recomputes all rectangles; an active index of -1 or out of range
    // simply leaves no tab raised and bold.
    void setTabs(std::vector<SheetTab> tabs, int active) {
        tabs_ = std::move(tabs);
        active_ = active;
        relayout();
    }
    void setTheme(const ThemeVars& vars) {
        vars_ = vars;
        update();
    }
    int count() const { return static_cast<int>(tabs_.size()); }
    int active() const { return active_; }
    // Out-of-range indices give a null rectangle, which SheetTabStrip::tabRect passes on unmapped.
    QRect tabRect(int i) const { return i >= 0 && i < count() ? rects_[static_cast<std::size_t>(i)] : QRect(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QFont regular = font();
        QFont bold = font();
        bold.setBold(true);
        for (int i = 0; i < count(); ++i) {
            const QRect r = rects_[static_cast<std::size_t>(i)];
            const SheetTab& tab = tabs_[static_cast<std::size_t>(i)];
            const bool isActive = i == active_;
            if (isActive) p.fillRect(r, vars_.bgRaised);
            p.setPen(vars_.border);
            p.drawLine(r.topRight(), r.bottomRight());
            // A tab colour takes precedence over the accent line, so an active coloured tab is
            // raised and bold but shows only its 3-pixel colour line.
            if (tab.color) p.fillRect(r.x(), r.y(), r.width(), kColorLine, *tab.color);
            else if (isActive) p.fillRect(r.x(), r.y(), r.width(), kAccentLine, vars_.accentFill);
            p.setFont(isActive ? bold : regular);
            p.setPen(isActive ? vars_.text : vars_.textMuted);
            p.drawText(r, Qt::AlignCenter, tab.name);
        }
        // No marker while the pointer is back over the dragged tab's own place.
        if (dropTarget_ >= 0 && dropTarget_ != dragFrom_) {
            // Where the dragged tab will land: before the target when moving left, after it when moving right.
            const QRect r = rects_[static_cast<std::size_t>(dropTarget_)];
            // Dragging tab 3 onto tab 1 marks tab 1's left edge; dragging tab 1 onto tab 3 fills
            // the last 2 pixels of tab 3, since right() is its last pixel, hence the +1.
            const int x = dropTarget_ < dragFrom_ ? r.left() : r.right() - kAccentLine + 1;
            p.fillRect(x, r.top(), kAccentLine, r.height(), vars_.accentFill);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        // Presses that hit no tab are ignored entirely, by both buttons.
        const int i = hit(e->position().toPoint());
        if (i < 0) return;
        if (e->button() == Qt::LeftButton) {
            dragFrom_ = i;
            pressX_ = e->position().toPoint().x();
            // tabClicked fires on the press itself, so a tab is activated even when the press
            // turns into a drag.
            emit strip_->tabClicked(i);
        } else if (e->button() == Qt::RightButton) {
            emit strip_->tabClicked(i);  // the context menu acts on the clicked sheet
            emit strip_->tabContextMenu(i, e->globalPosition().toPoint());
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        // Only drags begun by a left press on a tab are tracked, and only while the left button is
        // still held.
        if (dragFrom_ < 0 || !(e->buttons() & Qt::LeftButton)) return;
        const int x = e->position().toPoint().x();
        // Until a target exists, movement within startDragDistance still counts as a click; once a
        // target is set, the threshold no longer applies, even back near the press point.
        if (dropTarget_ < 0 && std::abs(x - pressX_) < QApplication::startDragDistance()) return;
        // Positions left of the canvas clamp to the first tab, and those at or past its width to
        // the last; y is pinned to mid-height so drifting above or below the strip still hits a
        // tab.
        const int target = x < 0 ? 0 : x >= width() ? count() - 1 : hit({x, kStripHeight / 2});
        if (target >= 0 && target != dropTarget_) {
            dropTarget_ = target;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int from = dragFrom_, to = dropTarget_;
        // Drag state is cleared on the release of any button, so the marker disappears even when
        // no move is emitted.
        dragFrom_ = dropTarget_ = -1;
        update();
        // `to` is the target tab's index, not a gap between tabs: dropping tab 0 on tab 2 reports
        // (0, 2).
        if (e->button() == Qt::LeftButton && from >= 0 && to >= 0 && from != to) emit strip_->tabMoved(from, to);
    }

private:
    // Linear scan over the laid-out rectangles; they are contiguous from x 0, so -1 means the
    // point is outside every tab.
    int hit(QPoint pos) const {
        for (int i = 0; i < count(); ++i)
            if (rects_[static_cast<std::size_t>(i)].contains(pos)) return i;
        return -1;
    }
    void relayout() {
        QFont bold = font();
        bold.setBold(true);
        const QFontMetrics fm(bold);  // sized for the bold face so tabs do not jump when activated
        rects_.clear();
        int x = 0;
        for (const SheetTab& tab : tabs_) {
            // Width is the bold name width plus padding on both sides.
            const int w = fm.horizontalAdvance(tab.name) + 2 * kTabPad;
            rects_.emplace_back(x, 0, w, kStripHeight);
            x += w;
        }
        // At least 1 pixel wide even with no tabs; the fixed size is what the scroll area measures
        // to decide on scrolling.
        setFixedSize(std::max(x, 1), kStripHeight);
        update();
    }

    SheetTabStrip* strip_;
    std::vector<SheetTab> tabs_;
    std::vector<QRect> rects_;
    int active_ = -1;
    // -1 means no drag and no drop target; pressX_ is the canvas x of the left press.
    int dragFrom_ = -1, dropTarget_ = -1, pressX_ = 0;
    ThemeVars vars_;
};

// With widgetResizable false, the canvas keeps its own width, so a wide set of tabs scrolls rather
// than being squeezed.
SheetTabStrip::SheetTabStrip(QWidget* parent) : QScrollArea(parent), canvas_(new SheetTabsCanvas(this)) {
    setObjectName(QStringLiteral("sheetTabs"));
    setFrameShape(QFrame::NoFrame);
    setWidget(canvas_);
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setMinimumHeight(kStripHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kStripHeight + 8);
    // Neither the viewport nor the canvas fills its background, so whatever lies behind the strip
    // shows through between and around the tabs.
    viewport()->setAutoFillBackground(false);
    canvas_->setAutoFillBackground(false);
}

void SheetTabStrip::setTabs(std::vector<SheetTab> tabs, int active) { canvas_->setTabs(std::move(tabs), active); }
void SheetTabStrip::setTheme(const ThemeVars& vars) { canvas_->setTheme(vars); }
int SheetTabStrip::count() const { return canvas_->count(); }
int SheetTabStrip::active() const { return canvas_->active(); }

QRect SheetTabStrip::tabRect(int index) const {
    const QRect r = canvas_->tabRect(index);
    // Mapping from the canvas to the strip takes the current scroll offset into account; a null
    // rectangle is returned as it is.
    return r.isNull() ? r : QRect(canvas_->mapTo(this, r.topLeft()), r.size());
}

}  // namespace qz
