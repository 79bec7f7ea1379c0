// The bottom row: the sheet tabs, the selection summary, and the zoom slider
// (25…200 in steps of 5) with its "{n}%" label.
#pragma once

#include <QFrame>

#include "window/appearance/palettes.h"
#include "window/controller/document_controller.h"

class QLabel;
class QSlider;

namespace qz {

class SheetTabStrip;

class StatusRow : public QFrame {
    Q_OBJECT
public:
    StatusRow(DocumentController* controller, QWidget* parent = nullptr);
    void refresh();
    void setTheme(const ThemeVars& vars);
    SheetTabStrip* tabs() const { return tabs_; }
    QLabel* summary() const { return summary_; }
    QSlider* zoomSlider() const { return slider_; }
    QLabel* zoomLabel() const { return zoomLabel_; }

signals:
    void tabContextMenu(int index, QPoint globalPos);
    void tabMoved(int from, int to);

private:
    DocumentController* controller_;
    SheetTabStrip* tabs_;
    QLabel* summary_;
    QSlider* slider_;
    QLabel* zoomLabel_;
    bool refreshing_ = false;
};

}  // namespace qz
