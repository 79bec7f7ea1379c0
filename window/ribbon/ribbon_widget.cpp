#include "window/ribbon/ribbon_widget.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "window/controller/labels.h"

namespace qz {

namespace {

QIcon colorIcon(const QColor& color, bool bar) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (bar) {
        p.fillRect(QRect(1, 12, 14, 3), color);
    } else if (color.isValid()) {
        p.fillRect(QRect(1, 1, 14, 14), color);
        p.setPen(QColor(0, 0, 0, 60));
        p.drawRect(QRect(1, 1, 13, 13));
    }
    return QIcon(pm);
}

}  // namespace

RibbonWidget::RibbonWidget(DocumentController& controller, FormatCommands& format, QWidget* parent)
    : QWidget(parent), c_(controller), actions_(controller, format) {
    setObjectName(QStringLiteral("ribbon"));
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 2, 8, 4);
    layout->setSpacing(2);
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("ribbonTabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    pages_ = new QStackedWidget(this);
    for (const RibbonTab& tab : ribbonTabs()) {
        tabs_->addTab(tab.name);
        // A tab wider than the window scrolls sideways instead of squeezing its controls.
        auto* scroll = new QScrollArea(pages_);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        QWidget* page = buildTab(tab);
        scroll->setWidget(page);
        scroll->setFixedHeight(page->sizeHint().height() + scroll->horizontalScrollBar()->sizeHint().height());
        pages_->addWidget(scroll);
    }
    layout->addWidget(tabs_);
    layout->addWidget(pages_);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        pages_->setCurrentIndex(index);
        refresh();
    });
    tabs_->setCurrentIndex(0);  // "Home"

    for (auto signal : {&DocumentController::documentChanged, &DocumentController::selectionChanged,
                        &DocumentController::viewChanged})
        connect(&c_, signal, this, &RibbonWidget::refresh);
    connect(&format, &FormatCommands::painterChanged, this, &RibbonWidget::refresh);
    refresh();
}

QWidget* RibbonWidget::buildTab(const RibbonTab& tab) {
    auto* page = new QWidget(pages_);
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(0, 2, 0, 0);
    row->setSizeConstraint(QLayout::SetMinimumSize);
    row->setSpacing(6);
    controls_.append(QHash<QString, QAbstractButton*>());
    sliders_.append(nullptr);
    zoomLabels_.append(nullptr);
    bool first = true;
    for (const RibbonGroup& group : tab.groups) {
        if (!first) {
            auto* line = new QFrame(page);
            line->setFrameShape(QFrame::VLine);
            line->setObjectName(QStringLiteral("ribbonSeparator"));
            row->addWidget(line);
        }
        first = false;
        auto* box = new QWidget(page);
        auto* col = new QVBoxLayout(box);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(1);
        auto* controls = new QHBoxLayout;
        controls->setSpacing(2);
        for (const RibbonControl& control : group.controls) controls->addWidget(buildControl(control, box));
        col->addLayout(controls);
        auto* label = new QLabel(group.label.toUpper(), box);
        label->setObjectName(QStringLiteral("ribbonGroupLabel"));
        label->setAlignment(Qt::AlignHCenter);
        col->addWidget(label);
        row->addWidget(box);
    }
    row->addStretch(1);
    return page;
}

QWidget* RibbonWidget::buildControl(const RibbonControl& control, QWidget* parent) {
    const QString id = control.id;
    const int page = static_cast<int>(controls_.size()) - 1;
    if (control.kind == RibbonKind::Slider) {
        auto* holder = new QWidget(parent);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, holder);
        slider->setRange(25, 200);
        slider->setSingleStep(5);
        slider->setPageStep(5);
        slider->setFixedWidth(120);
        auto* label = new QLabel(holder);
        l->addWidget(slider);
        l->addWidget(label);
        connect(slider, &QSlider::valueChanged, this, [this](int v) {
            actions_.run(QStringLiteral("zoom"), QString::number(v / 5 * 5));
        });
        sliders_[page] = slider;
        zoomLabels_[page] = label;
        return holder;
    }
    if (control.kind == RibbonKind::Check) {
        auto* box = new QCheckBox(control.text, parent);
        box->setObjectName(id);
        connect(box, &QCheckBox::clicked, this, [this, id] { actions_.run(id); refresh(); });
        controls_[page].insert(id, box);
        return box;
    }
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setText(control.text);
    // A command whose feature is missing says so instead of its usual tooltip.
    const QString unavailable = c_.commands().unavailableReason(id);
    button->setToolTip(!unavailable.isEmpty() ? unavailable : control.tooltip.isEmpty() ? control.text : control.tooltip);
    button->setAutoRaise(true);
    button->setFixedHeight(24);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (control.kind == RibbonKind::Button) {
        button->setCheckable(true);  // drawn pressed while its state holds
        connect(button, &QToolButton::clicked, this, [this, id] {
            actions_.run(id);
            refresh();
        });
    } else {
        auto* menu = new QMenu(button);
        const bool swatches = control.kind == RibbonKind::Swatches;
        connect(menu, &QMenu::aboutToShow, this, [this, menu, id, swatches] {
            menu->clear();
            for (const RibbonChoice& choice : actions_.choices(id)) {
                QAction* a = menu->addAction(choice.label);
                if (swatches) a->setIcon(colorIcon(choice.arg.isEmpty() ? QColor() : QColor(choice.arg), false));
                if (!choice.font.isEmpty()) a->setFont(QFont(choice.font));
                a->setCheckable(choice.current);
                a->setChecked(choice.current);
                const QString arg = choice.arg;
                connect(a, &QAction::triggered, this, [this, id, arg] { actions_.run(id, arg); refresh(); });
            }
        });
        // Lists showing the active cell's value keep room for the longest usual entry.
        if (id == QLatin1String("font-name")) button->setMinimumWidth(120);
        if (id == QLatin1String("font-size")) button->setMinimumWidth(44);
        if (id == QLatin1String("number-format")) button->setMinimumWidth(84);
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
        if (swatches) button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    }
    controls_[page].insert(id, button);
    return button;
}

QAbstractButton* RibbonWidget::control(const QString& id) const {
    return controls_.value(pages_->currentIndex()).value(id);
}

QSlider* RibbonWidget::zoomSlider() const { return sliders_.value(pages_->currentIndex()); }

void RibbonWidget::refresh() {
    if (!c_.hasSheet()) return;
    // Only the shown tab: its states are read from the active cell's style on every selection change.
    const int page = pages_->currentIndex();
    if (page >= 0 && page < controls_.size()) {
        for (auto it = controls_[page].cbegin(); it != controls_[page].cend(); ++it) {
            const QString& id = it.key();
            QAbstractButton* b = it.value();
            b->setEnabled(actions_.enabled(id));
            if (b->isCheckable()) {
                b->setChecked(actions_.pressed(id));
                b->setProperty("pressed", b->isChecked());
            }
            if (auto* tool = qobject_cast<QToolButton*>(b)) {
                const QString current = actions_.currentText(id);
                if (!current.isEmpty()) tool->setText(current);
                if (id == QLatin1String("font-color")) tool->setIcon(colorIcon(actions_.swatchColor(id), true));
                if (id == QLatin1String("fill-color")) tool->setIcon(colorIcon(actions_.swatchColor(id), false));
            }
        }
        if (QSlider* slider = sliders_[page]) {
            const QSignalBlocker block(slider);
            slider->setValue(static_cast<int>(std::lround(c_.effectiveZoom() * 100)));
            zoomLabels_[page]->setText(zoomLabel(c_.effectiveZoom()));
        }
    }
}

}  // namespace qz
