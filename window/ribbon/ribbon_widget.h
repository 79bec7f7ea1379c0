// The ribbon: a row of tabs over a body of groups, drawn from ribbonTabs()
// and kept in step with the document (pressed and disabled states, the
// lists' current texts). Every control forwards to RibbonActions.
#pragma once

#include <QHash>
#include <QList>
#include <QWidget>
#include <memory>

#include "window/ribbon/ribbon_actions.h"
#include "window/ribbon/ribbon_layout.h"

class QAbstractButton;
class QCheckBox;
class QLabel;
class QSlider;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace qz {

class RibbonWidget : public QWidget {
    Q_OBJECT
public:
    RibbonWidget(DocumentController& controller, FormatCommands& format, QWidget* parent = nullptr);

    QTabBar* tabBar() const { return tabs_; }
    // The controls of the shown tab with this id (buttons, lists and check boxes).
    QAbstractButton* control(const QString& id) const;
    QSlider* zoomSlider() const;
    void refresh();

private:
    QWidget* buildTab(const RibbonTab& tab);
    QWidget* buildControl(const RibbonControl& control, QWidget* parent);

    DocumentController& c_;
    RibbonActions actions_;
    QTabBar* tabs_;
    QStackedWidget* pages_;
    // Per page, its controls by id.
    QList<QHash<QString, QAbstractButton*>> controls_;
    QList<QSlider*> sliders_;
    QList<QLabel*> zoomLabels_;
};

}  // namespace qz
