// The sheet tab strip of the bottom row: one tab per sheet in workbook order,
// the active one raised and bold with an accent line on top, a sheet's tab
// colour as a thicker line instead; scrolls sideways when the tabs do not fit.
// Dragging a tab along the strip moves it.
#pragma once

#include <QColor>
#include <QScrollArea>
#include <QString>
#include <optional>
#include <vector>

#include "window/appearance/palettes.h"

namespace qz {

struct SheetTab {
    QString name;
    std::optional<QColor> color;  // the sheet's tab colour
    bool operator==(const SheetTab&) const = default;
};

class SheetTabsCanvas;

class SheetTabStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit SheetTabStrip(QWidget* parent = nullptr);
    void setTabs(std::vector<SheetTab> tabs, int active);
    void setTheme(const ThemeVars& vars);
    int count() const;
    int active() const;
    // The tab's rectangle in strip coordinates (for tests and menus).
    QRect tabRect(int index) const;

signals:
    void tabClicked(int index);
    void tabContextMenu(int index, QPoint globalPos);
    // A tab dragged and dropped onto another tab's place.
    void tabMoved(int from, int to);

private:
    SheetTabsCanvas* canvas_;
};

}  // namespace qz
