// The grid widget: a scroll area whose viewport draws the active sheet of the
// controller (only the visible window plus margins), forwards mouse input to
// the gesture machine and keys to the controller, and hosts the in-cell
// editor over the active cell while an edit is open.
#pragma once

#include <QAbstractScrollArea>
#include <memory>
#include <optional>

#include "window/appearance/palettes.h"
#include "window/grid/geometry.h"
#include "window/grid/gesture.h"
#include "window/grid/grid_scene.h"

namespace qz {

class CellEditor;
class DocumentController;

class GridWidget : public QAbstractScrollArea {
    Q_OBJECT
public:
    GridWidget(DocumentController& controller, GridRequests& requests, QWidget* parent = nullptr);
    ~GridWidget() override;

    void setTheme(const ThemeVars& vars, bool dark);
    // Draws the current frame at the viewport's size (benchmarks and pictures).
    void renderTo(QPainter& painter);

    // The frame's geometry and positions (tests, charts).
    const grid::SheetGeometry* geometry();
    grid::Viewport view();
    QPoint cellCenter(int row, int col);
    CellEditor* cellEditor() const { return editor_; }
    const grid::GridGesture& gesture() const { return gesture_; }
    int geometryBuilds() const { return geometryCache_.builds(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void leaveEvent(QEvent*) override;
    bool focusNextPrevChild(bool) override { return false; }  // Tab moves the active cell

private:
    grid::GridScene scene();
    grid::GestureState gestureState() const;
    grid::Hit hitAt(QPoint pos);
    void press(QMouseEvent* e, bool secondClick);
    bool pressDropDown(QPoint pos);
    void updateScrollRanges();
    void keepActiveInView();
    void syncEditor();
    void onDocumentChanged();

    DocumentController& controller_;
    GridRequests& requests_;
    grid::GridGesture gesture_;
    grid::GeometryCache geometryCache_;
    ThemeVars vars_;
    bool dark_ = false;
    CellEditor* editor_;
    bool editorWasOpen_ = false;
    bool forwardingToEditor_ = false;
    int hoverCol_ = 0, hoverRow_ = 0;
    // The view colour scale's frame, kept while the cells it reads are unchanged.
    struct ScaleCache {
        CellStore cells;
        CellRange rect;
        int stops = 0;
        grid::ScaleFrame frame;
    };
    std::optional<ScaleCache> scaleCache_;
    const Sheet* lastSheet_ = nullptr;
};

}  // namespace qz
