// A stand-in for the grid until the real one exists: it draws the active
// sheet's cells, selection and open edit at the current zoom, selects cells
// with the mouse, and types into an open edit. The real grid replaces it
// through WorkbookView::setGrid.
#pragma once

#include <QWidget>

#include "window/appearance/palettes.h"
#include "window/controller/document_controller.h"

namespace qz {

class PlaceholderGrid : public QWidget {
    Q_OBJECT
public:
    PlaceholderGrid(DocumentController* controller, QWidget* parent = nullptr);
    void setTheme(const ThemeVars& vars);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool event(QEvent*) override;

private:
    double colWidth() const;
    double rowHeight() const;
    void followActive();

    DocumentController* controller_;
    ThemeVars vars_;
    int firstRow_ = 1, firstCol_ = 1;
};

}  // namespace qz
