// The ribbon: a row of tabs over a body of groups, drawn from ribbonTabs()
// and kept in step with the document (pressed and disabled states, the
// lists' current texts). Every control forwards to RibbonActions. When the
// groups do not fit the width, they collapse from the right: first to a
// compact form with smaller labels, then each to one drop-down of its controls.
#pragma once

#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>

#include "window/ribbon/ribbon_actions.h"
#include "window/ribbon/ribbon_layout.h"

class QAbstractButton;
class QCheckBox;
class QGridLayout;
class QLabel;
class QMenu;
class QSlider;
class QStackedWidget;
class QTabBar;
class QToolButton;

class QMenu;

namespace qz {

enum class GroupForm { Full, Compact, DropDown };

class RibbonWidget : public QWidget {
    Q_OBJECT
public:
    RibbonWidget(DocumentController& controller, FormatCommands& format, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return tabs_; }
    // The controls of the shown tab with this id (buttons, lists and check boxes).
    QAbstractButton* control(const QString& id) const;
    QSlider* zoomSlider() const;
    // How each group of the shown tab is drawn at the current width, and the
    // drop-down that stands for group `index` when it is collapsed.
    QList<GroupForm> groupForms() const;
    QToolButton* groupDropDown(int index) const;
    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct GroupView {
        const RibbonGroup* group = nullptr;
        QWidget* box = nullptr;        // the group's controls over its label
        QGridLayout* controls = nullptr;
        QList<QWidget*> items;         // the controls in order
        QToolButton* dropDown = nullptr;
        GroupForm form = GroupForm::Full;
    };

    QWidget* buildTab(const RibbonTab& tab);
    // The colour menus: a grid of the theme and standard swatches.
    void addSwatchGrid(QMenu* menu, const QString& id);
    QWidget* buildControl(const RibbonControl& control, QWidget* parent);
    void fillGroupMenu(QMenu* menu, const RibbonGroup& group);
    void setForm(GroupView& view, GroupForm form);
    // Collapses the shown tab's groups, right to left, until they fit.
    void fitGroups();

    DocumentController& c_;
    RibbonActions actions_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    // Per page, its controls by id and its groups in order.
    QList<QHash<QString, QAbstractButton*>> controls_;
    QList<QList<GroupView>> groups_;
    QList<QSlider*> sliders_;
    QList<QLabel*> zoomLabels_;
};

}  // namespace qz
