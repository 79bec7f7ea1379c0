// Mouse gestures on the grid as a plain state machine: presses on cells,
// headers, the corner, resize handles and the fill handle; drags; release.
// The widget feeds it hit-test results; everything it changes goes out as
// GridRequests. It keeps only the transient drag state.
#pragma once

#include <QPoint>
#include <optional>

#include "engine/model/selection.h"
#include "window/grid/geometry.h"
#include "window/grid/grid_requests.h"
#include "window/grid/resize.h"
#include "window/grid/viewport.h"

namespace qz::grid {

enum class DragKind { None, Plain, Additive, ColumnHeader, RowHeader, Reference, Fill, Resize };

// What the gesture needs to know about the window at the moment of an event.
struct GestureState {
    const Sheet* sheet = nullptr;
    Selection selection;
    bool editing = false;
    bool pointMode = false;
    bool painterActive = false;
    double zoom = 1;
};

struct Modifiers {
    bool cmd = false, shift = false;
};

class GridGesture {
public:
    explicit GridGesture(GridRequests& requests) : requests_(requests) {}

    // A left press; `secondClick` for the second press of a double click.
    // `pointer` is the position along the axis of a resize (x or y).
    void press(const Hit& hit, Modifiers mods, bool secondClick, QPoint pointer, const GestureState& state);
    void move(const Hit& hit, QPoint pointer, const GestureState& state);
    void release(QPoint pointer, const GestureState& state);
    void rightClick(const Hit& hit, QPoint globalPos);

    DragKind drag() const { return drag_; }
    const SizePreview& sizePreview() const { return preview_; }
    std::optional<CellRange> fillPreview() const;
    std::optional<CellRange> referenceRange() const;

    // The text a reference drag inserts: "B3", or "B3:D7" for a rectangle.
    static QString referenceText(const CellRange& range);

private:
    void pressCell(const Hit& hit, Modifiers mods, bool secondClick, const GestureState& state);
    void pressHeader(const Hit& hit, Modifiers mods, const GestureState& state);
    void startResize(const Hit& hit, QPoint pointer, const GestureState& state, bool autoFit);
    void updateResize(QPoint pointer);
    void end();

    GridRequests& requests_;
    DragKind drag_ = DragKind::None;
    CellAddress anchor_;      // plain/additive: the pressed cell; reference: the drag's start
    CellAddress current_;     // the cell or header under the pointer
    CellRange fillSource_;
    CellRange fillTarget_;
    ResizeDrag resize_;
    SizePreview preview_;
};

}  // namespace qz::grid
