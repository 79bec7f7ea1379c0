/*
 * Turns the static ribbon table into Qt widgets and keeps them in step with the document. One
 * scroll page is built per tab, with parallel per-page lists of controls, groups, zoom slider and
 * zoom label, all indexed the same way as the tab bar and the stacked widget. Each control's click
 * and each list's choice goes through RibbonActions::run() and is followed by refresh(). refresh()
 * re-reads the enabled, pressed and current-text states, but only for the visible tab. Whenever
 * the width, font or style changes, fitGroups() shrinks groups from the right, first into a
 * compact two-row form and then into a single drop-down button whose menu is rebuilt each time it
 * opens.
 */
#include "window/ribbon/ribbon_widget.h"

#include <QCheckBox>
#include <QEvent>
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
#include <QWidgetAction>
#include <cmath>

#include "window/appearance/swatch_grid.h"
#include "window/controller/labels.h"

namespace qz {

namespace {

constexpr int kIconSize = 16;
// The pixel size of control labels in a compact group.
constexpr int kCompactPixelSize = 11;

// An invalid colour, such as the empty "No fill" argument, leaves the icon fully transparent.
QIcon colorIcon(const QColor& color) {
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    if (color.isValid()) {
        // A 14-pixel square of colour starts one pixel in. The faint outline drawn next, with a
        // 1-pixel pen on a 13-pixel rect, frames that same square.
        p.fillRect(QRect(1, 1, 14, 14), color);
        p.setPen(QColor(0, 0, 0, 60));
        p.drawRect(QRect(1, 1, 13, 13));
    }
    return QIcon(pm);
}

// The font colour button: an "A" over a 3-pixel bar in the active font colour.
QIcon fontColorIcon(const QColor& bar, const QColor& glyph, QFont font) {
    QPixmap pm(kIconSize, kIconSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::TextAntialiasing);
    font.setBold(true);
    font.setPixelSize(12);
    p.setFont(font);
    p.setPen(glyph);
    // The glyph is centred in the top 13 rows so that the 3-pixel bar below, rows 13 to 15, does
    // not cover it.
    p.drawText(QRect(0, 0, kIconSize, kIconSize - 3), Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("A"));
    p.fillRect(QRect(1, kIconSize - 3, kIconSize - 2, 3), bar);
    return QIcon(pm);
}

// What a control is called in its group's drop-down.
QString menuLabel(const RibbonControl& control) {
    // These lists have an empty placeholder or text and no tooltip, so they need a fixed name in a
    // drop-down.
    static const QHash<QString, QString> lists{
        {"font-name", "Font"}, {"font-size", "Font size"}, {"number-format", "Number format"}, {"zoom", "Zoom"}};
    if (auto it = lists.constFind(control.id); it != lists.constEnd()) return *it;
    // Falls back to the shown text, trimmed, so the check box text " Gridlines" becomes
    // "Gridlines".
    QString label = control.tooltip.isEmpty() ? control.text.trimmed() : control.tooltip;
    // "Save (Ctrl+S)" → "Save": the shortcut is not part of the name.
    const int paren = label.indexOf(QLatin1String(" ("));
    // A paren at index 0 is not stripped, so a label never shrinks to an empty string.
    return paren > 0 ? label.left(paren) : label;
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
        // Tall enough for the two-row compact groups, so the ribbon keeps its height as they collapse.
        for (GroupView& g : groups_.last()) setForm(g, GroupForm::Compact);
        const int height = page->sizeHint().height();
        for (GroupView& g : groups_.last()) setForm(g, GroupForm::Full);
        // The horizontal scroll bar's height is reserved as well, so showing it on a narrow window
        // does not clip the controls or change the ribbon's height.
        scroll->setFixedHeight(height + scroll->horizontalScrollBar()->sizeHint().height());
        pages_->addWidget(scroll);
    }
    layout->addWidget(tabs_);
    layout->addWidget(pages_);
    connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
        pages_->setCurrentIndex(index);
        // Groups are fitted and states re-read only for the visible tab, so switching tabs has to
        // redo both.
        fitGroups();
        refresh();
    });
    tabs_->setCurrentIndex(0);  // "Home"

    // Any document, selection or view change can alter the pressed, enabled and current-text
    // states, so each one triggers a refresh.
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
    // One entry is appended to each per-page list before any control is built. buildControl() uses
    // controls_.size() - 1 as its page index, so this order is required.
    controls_.append(QHash<QString, QAbstractButton*>());
    groups_.append(QList<GroupView>());
    // Stays null unless the tab has a slider. refresh() tests for that before touching the zoom
    // label.
    sliders_.append(nullptr);
    zoomLabels_.append(nullptr);
    bool first = true;
    for (const RibbonGroup& group : tab.groups) {
        // A separator goes before every group except the first.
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
        auto* controls = new QGridLayout;
        controls->setHorizontalSpacing(2);
        controls->setVerticalSpacing(2);
        QList<QWidget*> items;
        for (const RibbonControl& control : group.controls) {
            QWidget* item = buildControl(control, box);
            // Every control starts in row 0, at the next column. setForm() moves them later.
            controls->addWidget(item, 0, static_cast<int>(items.size()), Qt::AlignLeft);
            items << item;
        }
        col->addLayout(controls);
        col->addStretch(1);  // labels line up under one- and two-row groups
        auto* label = new QLabel(group.label.toUpper(), box);
        label->setObjectName(QStringLiteral("ribbonGroupLabel"));
        label->setAlignment(Qt::AlignHCenter);
        col->addWidget(label);
        row->addWidget(box);

        auto* dropDown = new QToolButton(page);
        dropDown->setObjectName(QStringLiteral("groupDropDown"));
        dropDown->setText(group.label);
        dropDown->setToolTip(group.label);
        dropDown->setAutoRaise(true);
        dropDown->setFixedHeight(24);
        dropDown->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(dropDown);
        menu->setToolTipsVisible(true);
        // Points into the static table returned by ribbonTabs(), which outlives the widget. The
        // menu can therefore read the group whenever it opens.
        const RibbonGroup* g = &group;
        // The menu is filled each time it is about to show, so its ticks and enabled states
        // reflect the moment it opens.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, g] { fillGroupMenu(menu, *g); });
        dropDown->setMenu(menu);
        // The drop-down stays hidden until setForm() puts the group into DropDown form, which
        // hides the box instead.
        dropDown->hide();
        row->addWidget(dropDown, 0, Qt::AlignTop);
        groups_.last().append({g, box, controls, items, dropDown, GroupForm::Full});
    }
    row->addStretch(1);
    return page;
}

QWidget* RibbonWidget::buildControl(const RibbonControl& control, QWidget* parent) {
    const QString id = control.id;
    // The page currently being built, the last entry buildTab appended.
    const int page = static_cast<int>(controls_.size()) - 1;
    if (control.kind == RibbonKind::Slider) {
        auto* holder = new QWidget(parent);
        auto* l = new QHBoxLayout(holder);
        l->setContentsMargins(0, 0, 0, 0);
        auto* slider = new QSlider(Qt::Horizontal, holder);
        // The slider works in percent, from 25 to 200.
        slider->setRange(25, 200);
        slider->setSingleStep(5);
        slider->setPageStep(5);
        slider->setFixedWidth(120);
        auto* label = new QLabel(holder);
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("200%")) + 4);  // no jump as it changes
        l->addWidget(slider);
        l->addWidget(label);
        connect(slider, &QSlider::valueChanged, this, [this](int v) {
            // Rounds the value down to a multiple of 5 before sending it as a percentage, so 93
            // asks for 90, which run() turns into a zoom of 0.9.
            actions_.run(QStringLiteral("zoom"), QString::number(v / 5 * 5));
        });
        // Sliders are not stored in controls_. refresh() updates them through sliders_ instead.
        sliders_[page] = slider;
        zoomLabels_[page] = label;
        return holder;
    }
    if (control.kind == RibbonKind::Check) {
        auto* box = new QCheckBox(control.text, parent);
        box->setObjectName(id);
        // Clicking toggles the box at once, and the refresh after the command sets it back to
        // whatever the state really is.
        connect(box, &QCheckBox::clicked, this, [this, id] { actions_.run(id); refresh(); });
        controls_[page].insert(id, box);
        return box;
    }
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setText(control.text);
    // A command whose feature is missing says so instead of its usual tooltip.
    const QString unavailable = c_.commands().unavailableReason(id);
    // The unavailable reason takes precedence. Otherwise the tooltip is used, or the button's text
    // when there is no tooltip.
    button->setToolTip(!unavailable.isEmpty() ? unavailable : control.tooltip.isEmpty() ? control.text : control.tooltip);
    button->setAutoRaise(true);
    button->setFixedHeight(24);
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (id == QLatin1String("strike")) {
        QFont struck;
        struck.setStrikeOut(true);  // only the strike: size and face follow the ribbon
        button->setFont(struck);
    }
    if (control.kind == RibbonKind::Button) {
        // Checkable so that refresh() can show pressed(). A click toggles the button itself, but
        // the refresh that follows resets it to the actual state.
        button->setCheckable(true);  // drawn pressed while its state holds
        connect(button, &QToolButton::clicked, this, [this, id] {
            actions_.run(id);
            refresh();
        });
    } else {
        auto* menu = new QMenu(button);
        const bool swatches = control.kind == RibbonKind::Swatches;
        connect(menu, &QMenu::aboutToShow, this, [this, menu, id, swatches] {
            // The list is rebuilt from choices() every time it opens, so the tick follows the
            // active cell.
            menu->clear();
            // Colour lists show a grid of swatches in place of plain entries.
            if (swatches) return addSwatchGrid(menu, id);
            for (const RibbonChoice& choice : actions_.choices(id)) {
                QAction* a = menu->addAction(choice.label);
                if (swatches) a->setIcon(colorIcon(choice.arg.isEmpty() ? QColor() : QColor(choice.arg)));
                if (!choice.font.isEmpty()) a->setFont(QFont(choice.font));
                // Only the current entry is made checkable, so it alone gets a tick and the others
                // show no empty box.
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
        if (swatches) {
            button->setToolButtonStyle(Qt::ToolButtonIconOnly);
            button->setIconSize(QSize(kIconSize, kIconSize));
        }
    }
    controls_[page].insert(id, button);
    return button;
}

// The standard colours are the arguments of the list's choices. For fill, that includes the empty
// "No fill" entry.
void RibbonWidget::addSwatchGrid(QMenu* menu, const QString& id) {
    QStringList standard;
    for (const RibbonChoice& choice : actions_.choices(id)) standard << choice.arg;
    const Workbook* wb = c_.workbook();
    // Theme colours come from the workbook's theme, or from the default theme when there is no
    // workbook.
    auto* grid = new SwatchGrid({{QStringLiteral("Theme colours"), themeSwatches(wb ? wb->theme : defaultTheme())},
                                 {QStringLiteral("Standard colours"), standard}},
                                menu);
    connect(grid, &SwatchGrid::chosen, this, [this, menu, id](const QString& color) {
        // The menu is closed before the command runs and before the ribbon refreshes.
        menu->close();
        actions_.run(id, color);
        refresh();
    });
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(grid);
    menu->addAction(action);
}

QAbstractButton* RibbonWidget::control(const QString& id) const {
    // Looks up the id only on the visible tab. An unknown id or page gives null.
    return controls_.value(pages_->currentIndex()).value(id);
}

QSlider* RibbonWidget::zoomSlider() const { return sliders_.value(pages_->currentIndex()); }

void RibbonWidget::refresh() {
    // Without a sheet, nothing is updated, and the controls keep the states they last showed.
    if (!c_.hasSheet()) return;
    // Only the shown tab: its states are read from the active cell's style on every selection change.
    const int page = pages_->currentIndex();
    if (page >= 0 && page < controls_.size()) {
        for (auto it = controls_[page].cbegin(); it != controls_[page].cend(); ++it) {
            const QString& id = it.key();
            QAbstractButton* b = it.value();
            // Each control is asked for its enabled state, and checkable ones also for their
            // pressed state.
            b->setEnabled(actions_.enabled(id));
            if (b->isCheckable()) {
                b->setChecked(actions_.pressed(id));
                // The check state is also mirrored in a "pressed" dynamic property on the button.
                b->setProperty("pressed", b->isChecked());
            }
            if (auto* tool = qobject_cast<QToolButton*>(b)) {
                const QString current = actions_.currentText(id);
                // An empty current text, as for most ids, leaves the button's label as it was.
                if (!current.isEmpty()) tool->setText(current);
                if (id == QLatin1String("font-color"))
                    tool->setIcon(fontColorIcon(actions_.swatchColor(id), tool->palette().color(QPalette::ButtonText),
                                                tool->font()));
                if (id == QLatin1String("fill-color")) tool->setIcon(colorIcon(actions_.swatchColor(id)));
            }
        }
        if (QSlider* slider = sliders_[page]) {
            // Blocks valueChanged while the slider is set to the actual zoom. Otherwise this
            // update would run "zoom" and set an override. A zoom of 0.87 shows as 87.
            const QSignalBlocker block(slider);
            slider->setValue(static_cast<int>(std::lround(c_.effectiveZoom() * 100)));
            zoomLabels_[page]->setText(zoomLabel(c_.effectiveZoom()));
        }
        // A longer font name or format may have widened a group past the edge.
        if (auto* scroll = qobject_cast<QScrollArea*>(pages_->widget(page)); scroll && scroll->widget() &&
                                                                              scroll->widget()->sizeHint().width() > pages_->width())
            fitGroups();
    }
}

QList<GroupForm> RibbonWidget::groupForms() const {
    QList<GroupForm> out;
    // The forms of the visible tab's groups, in layout order. There are none when no page is
    // current.
    for (const GroupView& g : groups_.value(pages_->currentIndex())) out << g.form;
    return out;
}

QToolButton* RibbonWidget::groupDropDown(int index) const {
    const auto groups = groups_.value(pages_->currentIndex());
    // An index out of range gives null.
    return index >= 0 && index < groups.size() ? groups[index].dropDown : nullptr;
}

// Builds the menu for a group collapsed into a drop-down. Each control becomes an action, or a
// submenu of its choices.
void RibbonWidget::fillGroupMenu(QMenu* menu, const RibbonGroup& group) {
    menu->clear();
    auto addChoices = [this](QMenu* sub, const QString& id) {
        for (const RibbonChoice& choice : actions_.choices(id)) {
            QAction* a = sub->addAction(choice.label);
            a->setCheckable(choice.current);
            a->setChecked(choice.current);
            const QString arg = choice.arg;
            connect(a, &QAction::triggered, this, [this, id, arg] { actions_.run(id, arg); refresh(); });
        }
    };
    for (const RibbonControl& control : group.controls) {
        const QString id = control.id;
        switch (control.kind) {
            case RibbonKind::Button:
            case RibbonKind::Check: {
                QAction* a = menu->addAction(menuLabel(control));
                const bool on = actions_.pressed(id);
                // A button is checkable only while it is pressed, so just the active ones show a
                // tick. Check boxes always show one.
                a->setCheckable(on || control.kind == RibbonKind::Check);
                a->setChecked(on);
                a->setEnabled(actions_.enabled(id));
                const QString unavailable = c_.commands().unavailableReason(id);
                if (!unavailable.isEmpty()) a->setToolTip(unavailable);
                connect(a, &QAction::triggered, this, [this, id] { actions_.run(id); refresh(); });
                break;
            }
            case RibbonKind::Menu:
            // Colour lists become plain submenus of their choices here, without the swatch grid.
            case RibbonKind::Swatches: addChoices(menu->addMenu(menuLabel(control)), id); break;
            case RibbonKind::Slider: {
                QMenu* sub = menu->addMenu(menuLabel(control));
                const int current = static_cast<int>(std::lround(c_.effectiveZoom() * 100));
                // The slider becomes a fixed set of zoom steps. A step is ticked when it equals
                // the rounded current zoom.
                for (int percent : {50, 75, 100, 125, 150, 200}) {
                    QAction* a = sub->addAction(QStringLiteral("%1%").arg(percent));
                    a->setCheckable(percent == current);
                    a->setChecked(percent == current);
                    connect(a, &QAction::triggered, this,
                            [this, percent] { actions_.run(QStringLiteral("zoom"), QString::number(percent)); refresh(); });
                }
                break;
            }
        }
    }
}

void RibbonWidget::setForm(GroupView& view, GroupForm form) {
    // Returns early for the same form. Callers rely on this, which is why the constructor switches
    // to Compact and back.
    if (view.form == form) return;
    view.form = form;
    // Compact: smaller labels, and a group of more than three controls stacks
    // them two high, column by column.
    const bool compact = form == GroupForm::Compact;
    const bool stacked = compact && view.items.size() > 3;
    for (int i = 0; i < view.items.size(); ++i) {
        QWidget* item = view.items[i];
        // Each item's full font and minimum width are saved on its first change of form, so later
        // changes can go back to them.
        if (!item->property("fullFont").isValid()) {
            item->setProperty("fullFont", item->font());
            item->setProperty("fullMinWidth", item->minimumWidth());
        }
        QFont font = item->property("fullFont").value<QFont>();
        if (compact) font.setPixelSize(kCompactPixelSize);
        item->setFont(font);
        const int minWidth = item->property("fullMinWidth").toInt();
        // Compact keeps three quarters of the full minimum width, so 120 becomes 90.
        item->setMinimumWidth(compact ? minWidth * 3 / 4 : minWidth);
        view.controls->removeWidget(item);
        // When stacked, item i goes to row i % 2 and column i / 2. Eight items therefore fill two
        // rows of four columns. Otherwise item i stays in row 0, column i.
        view.controls->addWidget(item, stacked ? i % 2 : 0, stacked ? i / 2 : i, Qt::AlignLeft);
    }
    view.controls->setHorizontalSpacing(compact ? 1 : 2);
    // The row measures groups by their size hints: drop the cached ones.
    view.controls->invalidate();
    view.box->layout()->invalidate();
    view.box->updateGeometry();
    // DropDown is not compact, so the hidden box keeps its full layout, ready for when the group
    // widens again.
    view.box->setVisible(form != GroupForm::DropDown);
    view.dropDown->setVisible(form == GroupForm::DropDown);
}

void RibbonWidget::fitGroups() {
    const int page = pages_->currentIndex();
    if (page < 0 || page >= groups_.size()) return;
    auto* scroll = qobject_cast<QScrollArea*>(pages_->widget(page));
    QWidget* content = scroll ? scroll->widget() : nullptr;
    if (!content) return;
    QList<GroupView>& groups = groups_[page];
    // The available room is the width of the stacked pages, not of the scroll area's content.
    const int room = pages_->width();
    // Invalidates the layout before each measurement, so every step is measured against the forms
    // just set.
    auto needed = [content] {
        content->layout()->invalidate();
        return content->layout()->sizeHint().width();
    };
    // Starts from Full every time, so groups grow back when more room appears.
    for (GroupView& g : groups) setForm(g, GroupForm::Full);
    // Right to left: every group compact first, then drop-downs, until the row fits.
    for (GroupForm form : {GroupForm::Compact, GroupForm::DropDown})
        for (auto it = groups.rbegin(); it != groups.rend() && needed() > room; ++it) setForm(*it, form);
    // The page's layout keeps its minimum size, so if even the drop-downs do not fit, the scroll
    // area can still scroll sideways.
    content->layout()->activate();  // the page's minimum width, which the scroll area reads, now
}

void RibbonWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can make room for fuller groups or require smaller ones.
    fitGroups();
}

void RibbonWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Another font or style sheet changes every group's width.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitGroups();
    // The font colour's "A" is drawn in the text colour: once the new style
    // has reached the buttons, draw it again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::PaletteChange)
        QMetaObject::invokeMethod(this, &RibbonWidget::refresh, Qt::QueuedConnection);
}

}  // namespace qz
