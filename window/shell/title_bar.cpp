/*
 * Assembles the title bar row and refreshes it from the DocumentController. refresh reads the
 * title, dirty flag, busy state, match result and status message. The brand, Open and Save buttons
 * send the help-about, file-open and file-save menu commands. The shown title is elided to a
 * quarter of the bar's width, recomputed from the stored full title on every resize and refresh. A
 * private round widget marks unsaved changes in the theme's accent colour.
 */
#include "window/shell/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "window/appearance/stylesheet.h"
#include "window/appearance/title_controls.h"
#include "window/controller/labels.h"
#include "window/shell/brand.h"

namespace qz {

namespace {

// The 6-pixel accent dot after the title of a document with unsaved changes.
class DirtyDot : public QWidget {
public:
    explicit DirtyDot(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("dirtyDot"));
        // A 6-pixel circle inset by 2 pixels sits centred in this 10-by-10 box.
        setFixedSize(10, 10);
        setAccessibleName(QStringLiteral("Unsaved changes"));
    }
    void setColor(const QColor& c) {
        color_ = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_);
        p.drawEllipse(QRectF(2, 2, 6, 6));
    }

private:
    QColor color_;
};

}  // namespace

TitleBar::TitleBar(DocumentController* controller, Appearance* appearance, QWidget* parent)
    : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("titleBar"));
    setMinimumHeight(kTitleBarMinHeight);
    layout_ = new QHBoxLayout(this);
    layout_->setContentsMargins(12, 8, 12, 8);
    layout_->setSpacing(8);

    brand_ = new QPushButton(this);
    brand_->setObjectName(QStringLiteral("brandButton"));
    brand_->setToolTip(QStringLiteral("About QZ Rare"));
    brand_->setAccessibleName(QStringLiteral("About QZ Rare"));
    // With TabFocus the button can be reached by keyboard, but a mouse click does not move focus
    // to it.
    brand_->setFocusPolicy(Qt::TabFocus);
    auto* brandLayout = new QHBoxLayout(brand_);
    brandLayout->setContentsMargins(4, 2, 4, 2);
    brandLayout->setSpacing(6);
    auto* icon = new QLabel(brand_);
    icon->setPixmap(appIcon().pixmap(20, 20));
    icon->setFixedSize(20, 20);
    wordmark_ = new Wordmark(14, brand_);
    // A click anywhere on the icon or the wordmark is the button's click.
    for (QWidget* part : {static_cast<QWidget*>(icon), static_cast<QWidget*>(wordmark_)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    brandLayout->addWidget(icon);
    brandLayout->addWidget(wordmark_);
    // The minimum size comes from the inner layout, so the button never shrinks below the icon and
    // wordmark.
    brand_->setMinimumSize(brandLayout->sizeHint());
    layout_->addWidget(brand_);

    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("titleRule"));
    rule->setFixedSize(1, 16);
    layout_->addWidget(rule);

    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("docTitle"));
    title_->setMinimumWidth(40);
    title_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    layout_->addWidget(title_, 0);
    dot_ = new DirtyDot(this);
    layout_->addWidget(dot_);

    open_ = new QPushButton(QStringLiteral("Open"), this);
    open_->setObjectName(QStringLiteral("openButton"));
    save_ = new QPushButton(QStringLiteral("Save"), this);
    save_->setObjectName(QStringLiteral("saveButton"));
    layout_->addWidget(open_);
    layout_->addWidget(save_);

    badge_ = new QLabel(this);
    badge_->setObjectName(QStringLiteral("matchBadge"));
    badge_->setToolTip(QStringLiteral("Formulas that match the values saved in the file"));
    badge_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout_->addWidget(badge_, 0, Qt::AlignVCenter);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLabel"));
    // The Ignored policy keeps long status text from widening the bar. The label takes whatever
    // space is left over (stretch 1).
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout_->addWidget(status_, 1);

    botsSlot_ = new QWidget(this);
    botsSlot_->setObjectName(QStringLiteral("botsSlot"));
    // This layout starts empty. setBotsIndicator adds to it, and each call appends another widget.
    auto* botsLayout = new QHBoxLayout(botsSlot_);
    botsLayout->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(botsSlot_);

    switch_ = new AppearanceSwitch(appearance, this);
    picker_ = new PalettePicker(appearance, this);
    layout_->addWidget(switch_);
    layout_->addWidget(picker_);

    connect(brand_, &QPushButton::clicked, controller_, [this] { controller_->handleMenu(QStringLiteral("help-about")); });
    connect(open_, &QPushButton::clicked, controller_, [this] { controller_->handleMenu(QStringLiteral("file-open")); });
    connect(save_, &QPushButton::clicked, controller_, [this] { controller_->handleMenu(QStringLiteral("file-save")); });
    refresh();
}

void TitleBar::setBotsIndicator(QWidget* indicator) { botsSlot_->layout()->addWidget(indicator); }

void TitleBar::refresh() {
    const Workbook* wb = controller_->workbook();
    // The full title is kept so it can be elided again at each new width and used in the tooltip.
    fullTitle_ = controller_->documentTitle();
    const bool dirty = controller_->isDirty();
    dot_->setVisible(dirty);
    title_->setToolTip(dirty ? fullTitle_ + QStringLiteral(" — unsaved changes") : QString());
    // A null event skips the base handler and only recomputes the elided title.
    resizeEvent(nullptr);  // re-elide
    open_->setEnabled(!controller_->busy());
    // Save needs both a workbook and an idle controller.
    save_->setEnabled(!controller_->busy() && wb);
    // Only formulas with a stored result are compared; without any there is nothing to report.
    const bool compared = wb && wb->match && wb->match->total > 0;
    badge_->setVisible(compared);
    if (compared) badge_->setText(matchBadgeText(wb->match->percent));
    status_->setText(controller_->status());
    // The tooltip carries the whole message, since the label itself may be cut short.
    status_->setToolTip(controller_->status());
}

void TitleBar::resizeEvent(QResizeEvent* e) {
    if (e) QFrame::resizeEvent(e);
    // Long names are cut with an ellipsis rather than pushing the controls away.
    const QFontMetrics fm(title_->font());
    // For example, a width of 1200 gives 300 pixels, and a width of 200 gives 50, which is raised
    // to the 60-pixel minimum.
    const int room = std::max(60, width() / 4);
    title_->setText(fm.elidedText(fullTitle_, Qt::ElideRight, room));
}

void TitleBar::setTheme(const ThemeVars& vars) {
    wordmark_->setTheme(vars);
    // dot_ is declared as a plain QWidget, but the constructor always creates a DirtyDot, which
    // this cast relies on.
    static_cast<DirtyDot*>(dot_)->setColor(vars.accent);
}

}  // namespace qz
