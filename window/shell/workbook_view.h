// The content of one workbook window, top to bottom: the title bar, the
// external-change banner slot, then either the start screen or the document
// area (ribbon slot, links banner, formula bar slot, grid, bottom row).
// The slots are where later parts of the window put their widgets.
#pragma once

#include <QWidget>

#include "window/appearance/appearance.h"
#include "window/controller/document_controller.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace qz {

class TitleBar;
class StartScreen;
class StatusRow;

class WorkbookView : public QWidget {
    Q_OBJECT
public:
    WorkbookView(DocumentController* controller, Appearance* appearance, QWidget* parent = nullptr);

    void setChangeBanner(QWidget* banner);
    void setRibbon(QWidget* ribbon);
    void setFormulaBar(QWidget* bar);
    void setGrid(QWidget* grid);

    TitleBar* titleBar() const { return titleBar_; }
    StartScreen* startScreen() const { return start_; }
    StatusRow* statusRow() const { return statusRow_; }
    QWidget* grid() const { return grid_; }
    QWidget* linksBanner() const { return linksBanner_; }
    bool showsStartScreen() const;
    // Applies the appearance's current theme: marks, style sheet, palette, colours.
    void applyAppearance();

private:
    void refresh();
    void refreshLinksBanner();

    DocumentController* controller_;
    Appearance* appearance_;
    TitleBar* titleBar_;
    QVBoxLayout* changeSlot_;
    QStackedWidget* stack_;
    StartScreen* start_;
    QWidget* document_;
    QVBoxLayout* documentLayout_;
    QWidget* ribbonSlot_;
    QWidget* linksBanner_;
    QLabel* linksText_;
    QWidget* formulaSlot_;
    QWidget* gridSlot_;
    QWidget* grid_ = nullptr;
    StatusRow* statusRow_;
};

}  // namespace qz
