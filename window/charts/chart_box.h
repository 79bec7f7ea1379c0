// One chart's box over the grid: paper, outline and shadow, the chart drawing
// inside, and when selected the accent outline with eight handles. Mouse
// gestures on it move or resize a preview; the layer stores the result.
#pragma once

#include <QFrame>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <optional>
#include <string>

#include "engine/edits/charts.h"
#include "files/xlsx/charts.h"
#include "window/appearance/palettes.h"

class QChartView;
class QChart;
class QLabel;

namespace qz {

class ChartLayer;

class ChartBox : public QFrame {
    Q_OBJECT
public:
    ChartBox(ChartLayer& layer, std::string key, QWidget* parent);
    ~ChartBox() override;

    const std::string& key() const { return key_; }
    // Takes ownership of the chart; `shown` is its data (for its tooltips).
    void setChart(QChart* chart, ChartData shown);
    QChart* chart() const;
    void setLook(const ThemeVars& vars, Theme theme, bool selected, ChartType type);
    bool selected() const { return selected_; }
    // Where the box stands on screen, the zoom it is drawn at, and the part
    // of the grid it may show in (the cells, past headers and frozen panes it
    // scrolls under); outside that part the box is cut off.
    void setPlace(const QRect& rect, double zoom, const QRect& cellArea);

    // The handle under a point in the box ("" for none).
    QString handleAt(QPoint pos) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void hoverHint(QPoint pos);
    // The tooltip of the point under `pos` (inside the plot area), if any.
    void pointTip(QPoint pos);
    // Moves the box (with room for its handles) and cuts it to the cell area.
    void placeAt(const QRect& box);

    ChartLayer& layer_;
    std::string key_;
    ChartType type_ = ChartType::Unknown;
    ChartData data_;
    // Draws the chart into `picture_`, which the box shows: scrolling moves
    // the picture instead of laying out and drawing the chart again.
    QChartView* view_;
    QPixmap picture_;
    QPointer<QLabel> hint_;  // beside the box, over the grid
    ThemeVars vars_;
    bool selected_ = false;
    QRect place_;
    QRect cellArea_;
    QRect maskRect_;  // the part shown, in the box's own pixels; null when whole
    double zoom_ = 1;
    // The running gesture.
    std::optional<QPoint> pressAt_;
    QString handle_;
    PixelRect preview_;
    bool moved_ = false;
};

}  // namespace qz
