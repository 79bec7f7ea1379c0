// The charts of the active sheet drawn over the grid: one box per chart
// record, kept between repaints and rebuilt only when the chart's data, type
// or the theme change; boxes follow scrolling, zoom and frozen panes, and a
// box can be selected, moved and resized with the mouse.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/edits/charts.h"
#include "files/xlsx/charts.h"
#include "window/appearance/palettes.h"

namespace qz {

class ChartBox;
class DocumentController;
class GridWidget;

class ChartLayer : public QObject {
    Q_OBJECT
public:
    ChartLayer(DocumentController& controller, GridWidget& grid);
    ~ChartLayer() override;

    void setTheme(const ThemeVars& vars, Theme theme);
    // Brings the boxes up to date with the active sheet's charts.
    void sync();
    // Places the boxes for the current scroll position and zoom.
    void place();

    // For tests and benchmarks: the boxes in list order, and how many chart
    // drawings were made since the layer began.
    std::vector<ChartBox*> boxes() const;
    int chartBuilds() const { return builds_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ChartBox;
    struct Entry {
        std::string key;
        std::optional<ChartType> type;  // none: no chart built yet
        ChartData data;
        QPointer<ChartBox> box;
    };
    // Stores where a gesture left a box: `start` is where the box stood on
    // screen when it began, `preview` where it was released.
    void finishGesture(const std::string& key, const PixelRect& start, const PixelRect& preview);
    void select(const std::string& key);

    DocumentController& controller_;
    GridWidget& grid_;
    ThemeVars vars_;
    Theme theme_ = Theme::Light;
    std::vector<Entry> entries_;
    int sheetShown_ = -1;
    int builds_ = 0;
};

}  // namespace qz
