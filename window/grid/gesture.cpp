/*
 * Turns hit-tested mouse presses, moves and releases on the grid into selection, edit, fill,
 * resize, auto-fit and reference-insert requests. press first ends any drag, then dispatches on
 * the hit kind and records drag_ with its anchor. move updates the selection, fill target or
 * resize preview according to drag_. release sends the final fill, resize or reference request and
 * resets everything through end(). The selection itself is not kept here: each change rebuilds it
 * from the GestureState passed in and sends it through onSelect.
 */
#include "window/grid/gesture.h"

#include <algorithm>

#include "engine/model/address.h"

namespace qz::grid {

namespace {

CellRange boundingRange(const CellRange& a, const CellRange& b) {
    // Normalizing first makes the result independent of the corners' order. Fill drags use this to
    // stretch the source out to the pointer's cell.
    const CellRange x = normalizeRange(a), y = normalizeRange(b);
    return {std::min(x.r1, y.r1), std::min(x.c1, y.c1), std::max(x.r2, y.r2), std::max(x.c2, y.c2)};
}

Selection wholeColumns(int from, int to, int viewMaxRow) {
    Selection s;
    // The range runs from row 1 to the view's last row, whatever the order of from and to. anchor
    // stays on the pressed column and active on the current one, so dragging back past the start
    // still works.
    s.ranges = {CellRange{1, std::min(from, to), std::max(1, viewMaxRow), std::max(from, to)}};
    s.anchor = {1, from};
    s.active = {1, to};
    return s;
}

Selection wholeRows(int from, int to, int viewMaxCol) {
    Selection s;
    s.ranges = {CellRange{std::min(from, to), 1, std::max(from, to), std::max(1, viewMaxCol)}};
    s.anchor = {from, 1};
    s.active = {to, 1};
    return s;
}

}  // namespace

QString GridGesture::referenceText(const CellRange& raw) {
    // Normalized, so a range given from D7 to B3 still yields "B3:D7".
    const CellRange r = normalizeRange(raw);
    const std::string first = cellKey(r.r1, r.c1);
    if (r.r1 == r.r2 && r.c1 == r.c2) return QString::fromStdString(first);
    return QString::fromStdString(first + ":" + cellKey(r.r2, r.c2));
}

std::optional<CellRange> GridGesture::fillPreview() const {
    // Only during a fill drag. The target starts equal to the source and grows as the pointer
    // moves.
    if (drag_ != DragKind::Fill) return std::nullopt;
    return fillTarget_;
}

std::optional<CellRange> GridGesture::referenceRange() const {
    if (drag_ != DragKind::Reference) return std::nullopt;
    return rangeOf(anchor_, current_);
}

void GridGesture::press(const Hit& hit, Modifiers mods, bool secondClick, QPoint pointer, const GestureState& state) {
    // Clearing first means a press never continues an earlier drag whose release was lost, and any
    // resize preview is dropped.
    end();
    if (!state.sheet) return;
    switch (hit.kind) {
        case HitKind::Cell: return pressCell(hit, mods, secondClick, state);
        case HitKind::ColumnHeader:
        case HitKind::RowHeader:
        case HitKind::Corner: return pressHeader(hit, mods, state);
        case HitKind::ColumnResize:
        // A double click on a resize handle auto-fits instead of starting a drag.
        case HitKind::RowResize: return startResize(hit, pointer, state, secondClick);
        case HitKind::FillHandle:
            if (state.editing) return;
            // The source is grown over the merges the primary range touches, so a fill never
            // starts halfway through a merged cell.
            fillSource_ = fillTarget_ = withWholeMerges(*state.sheet, primaryRange(state.selection));
            drag_ = DragKind::Fill;
            return;
        case HitKind::None: return;
    }
}

void GridGesture::pressCell(const Hit& hit, Modifiers mods, bool secondClick, const GestureState& state) {
    const CellAddress cell{hit.row, hit.col};
    // Every cell press deselects a chart before anything else happens.
    requests_.onDeselectChart();
    // While the format painter is active, the click only paints: no selection and no drag.
    if (state.painterActive) return requests_.onPaintCell(cell.row, cell.col);
    // Outside point mode, the requests may claim the click as an external reference. Then the cell
    // is simply selected and no drag starts.
    if (!state.pointMode && requests_.onOfferExternalRef(cell.row, cell.col))
        return requests_.onSelect(singleCellSelection(cell.row, cell.col));
    // Point mode leaves the selection alone and starts a reference drag; release inserts the
    // reference text. This check comes before the double-click case, so a double click while
    // pointing stays a reference.
    if (state.pointMode) {
        anchor_ = current_ = cell;
        drag_ = DragKind::Reference;
        return;
    }
    if (secondClick) return requests_.onStartEdit(cell.row, cell.col);
    // Cmd toggles the one-cell range and starts an additive drag from this cell.
    if (mods.cmd) {
        requests_.onSelect(toggleRange(state.selection, CellRange{cell.row, cell.col, cell.row, cell.col}, cell));
        anchor_ = current_ = cell;
        drag_ = DragKind::Additive;
        return;
    }
    // Shift extends the current selection to the cell without starting a drag.
    if (mods.shift) return requests_.onSelect(extendSelection(state.selection, cell));
    requests_.onSelect(singleCellSelection(cell.row, cell.col));
    anchor_ = current_ = cell;
    drag_ = DragKind::Plain;
}

void GridGesture::pressHeader(const Hit& hit, Modifiers mods, const GestureState& state) {
    if (state.pointMode) return;  // header clicks only select, and point mode never selects
    const Sheet& sheet = *state.sheet;
    const int maxRow = std::max(1, sheet.viewMaxRow), maxCol = std::max(1, sheet.viewMaxCol);
    // The corner selects the whole view extent, with the active cell at row 1, column 1.
    if (hit.kind == HitKind::Corner) {
        Selection all = selectRange({1, 1}, {maxRow, maxCol});
        all.active = {1, 1};
        return requests_.onSelect(all);
    }
    const bool column = hit.kind == HitKind::ColumnHeader;
    const int index = column ? hit.col : hit.row;
    const CellAddress first = column ? CellAddress{1, index} : CellAddress{index, 1};
    // Shift extends to the far end of the clicked column or row.
    if (mods.shift) {
        const CellAddress far = column ? CellAddress{maxRow, index} : CellAddress{index, maxCol};
        return requests_.onSelect(extendSelection(state.selection, far));
    }
    const CellRange whole = column ? CellRange{1, index, maxRow, index} : CellRange{index, 1, index, maxCol};
    // Cmd toggles the whole column or row and starts no drag.
    if (mods.cmd) return requests_.onSelect(toggleRange(state.selection, whole, first));
    requests_.onSelect(column ? wholeColumns(index, index, maxRow) : wholeRows(index, index, maxCol));
    anchor_ = current_ = first;
    drag_ = column ? DragKind::ColumnHeader : DragKind::RowHeader;
}

void GridGesture::startResize(const Hit& hit, QPoint pointer, const GestureState& state, bool autoFit) {
    const Sheet& sheet = *state.sheet;
    const bool columns = hit.kind == HitKind::ColumnResize;
    const std::vector<int> members = columns ? columnResizeSet(state.selection, hit.col, sheet.viewMaxRow)
                                             : rowResizeSet(state.selection, hit.row, sheet.viewMaxCol);
    // The members come from columnResizeSet or rowResizeSet, given the selection and the handle's
    // index. A double click sends them straight to auto-fit.
    if (autoFit) return columns ? requests_.onAutoFitColumns(members) : requests_.onAutoFitRows(members);
    resize_ = ResizeDrag{};
    resize_.columns = columns;
    resize_.members = members;
    resize_.zoom = state.zoom;
    resize_.startPointer = columns ? pointer.x() : pointer.y();
    // Starting sizes are unzoomed stored pixels, in the same order as members; hidden members
    // start at 0.
    for (int m : members)
        resize_.startSizes.push_back(columns ? columnPixels(columnWidthChars(sheet, m)) : rowPixels(rowHeightPoints(sheet, m)));
    drag_ = DragKind::Resize;
    // Called once at press, so a preview exists before the first move.
    updateResize(pointer);
}

void GridGesture::updateResize(QPoint pointer) {
    const int at = resize_.columns ? pointer.x() : pointer.y();
    const std::vector<int> sizes = resize_.previewSizes(at);
    auto& target = resize_.columns ? preview_.cols : preview_.rows;
    // Clearing first leaves preview entries only for the current members. previewSizes is indexed
    // like members.
    target.clear();
    for (std::size_t i = 0; i < sizes.size(); ++i) target[resize_.members[i]] = sizes[i];
}

void GridGesture::move(const Hit& hit, QPoint pointer, const GestureState& state) {
    // A resize drag is handled before the sheet check, so it keeps updating even when state.sheet
    // is null.
    if (drag_ == DragKind::Resize) return updateResize(pointer);
    if (drag_ == DragKind::None || !state.sheet) return;
    const Sheet& sheet = *state.sheet;
    switch (drag_) {
        case DragKind::ColumnHeader:
            // Header drags ignore hits outside their header strip and hits on the header already
            // current.
            if (hit.kind != HitKind::ColumnHeader || hit.col == current_.col) return;
            current_ = {1, hit.col};
            return requests_.onSelect(wholeColumns(anchor_.col, hit.col, sheet.viewMaxRow));
        case DragKind::RowHeader:
            if (hit.kind != HitKind::RowHeader || hit.row == current_.row) return;
            current_ = {hit.row, 1};
            return requests_.onSelect(wholeRows(anchor_.row, hit.row, sheet.viewMaxCol));
        default: break;
    }
    // Cell drags ignore non-cell hits and resend nothing while the pointer stays on the same cell.
    if (hit.kind != HitKind::Cell) return;
    const CellAddress cell{hit.row, hit.col};
    if (cell == current_) return;
    current_ = cell;
    switch (drag_) {
        // A reference drag only tracks current_; referenceRange reads it to draw the box.
        case DragKind::Reference: return;
        case DragKind::Fill: fillTarget_ = boundingRange(fillSource_, {cell.row, cell.col, cell.row, cell.col}); return;
        case DragKind::Additive: {
            Selection s = state.selection;
            // The drag rewrites the last range as anchor-to-pointer and keeps the earlier ranges.
            // An empty range list gets a blank entry first, so back() is valid.
            if (s.ranges.empty()) s.ranges.push_back({});
            s.ranges.back() = rangeOf(anchor_, cell);
            s.anchor = anchor_;
            s.active = cell;
            return requests_.onSelect(s);
        }
        case DragKind::Plain: {
            Selection s = selectRange(anchor_, cell);
            return requests_.onSelect(s);
        }
        default: return;
    }
}

void GridGesture::release(QPoint pointer, const GestureState& state) {
    switch (drag_) {
        case DragKind::Resize: {
            const int at = resize_.columns ? pointer.x() : pointer.y();
            // Members, sizes and axis are copied before end(), which resets resize_.
            const std::vector<double> sizes = resize_.storedSizes(at);
            const std::vector<int> members = resize_.members;
            const bool columns = resize_.columns;
            end();
            return columns ? requests_.onResizeColumns(members, sizes) : requests_.onResizeRows(members, sizes);
        }
        case DragKind::Fill: {
            const CellRange source = fillSource_, target = fillTarget_;
            end();
            // No fill is sent when the pointer ended back on the source range.
            if (!sameRange(source, target)) requests_.onFill(source, target);
            return;
        }
        case DragKind::Reference: {
            const CellRange range = rangeOf(anchor_, current_);
            end();
            return requests_.onInsertRef(referenceText(range));
        }
        // Plain, additive and header drags already sent their selection while moving, so release
        // only clears the state.
        default: return end();
    }
}

void GridGesture::rightClick(const Hit& hit, QPoint globalPos) {
    // Leaves the drag state untouched. Resize handles open their header's menu. A column menu
    // passes row 0, and a row menu passes column 0.
    switch (hit.kind) {
        case HitKind::Cell: return requests_.onContextMenu(ContextKind::Cell, hit.row, hit.col, globalPos);
        case HitKind::ColumnHeader:
        case HitKind::ColumnResize: return requests_.onContextMenu(ContextKind::Column, 0, hit.col, globalPos);
        case HitKind::RowHeader:
        case HitKind::RowResize: return requests_.onContextMenu(ContextKind::Row, hit.row, 0, globalPos);
        default: return;
    }
}

// Resets the drag kind, the size preview and the resize data together. fillPreview and
// referenceRange report nothing afterwards.
void GridGesture::end() {
    drag_ = DragKind::None;
    preview_ = {};
    resize_ = {};
}

}  // namespace qz::grid
