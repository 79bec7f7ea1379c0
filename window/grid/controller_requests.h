// The grid's requests carried out on the window's DocumentController: each
// workbook change is one call of its edit primitive.
#pragma once

#include <functional>

#include "window/grid/grid_requests.h"

namespace qz {

// Forward-declared, since only a reference and a pointer to these types are held.
class DocumentController;
class FormulaPointLink;

// Holds a reference to the controller, so the controller must outlive this object.
class ControllerRequests : public GridRequests {
public:
    using ContextMenuFn = std::function<void(ContextKind, int row, int col, QPoint globalPos)>;

    // `point` may be null: no cross-window picking.
    ControllerRequests(DocumentController& controller, FormulaPointLink* point = nullptr);
    // Replaces any earlier handler. Until one is set, contextMenu_ holds an empty std::function.
    void setContextMenuHandler(ContextMenuFn fn) { contextMenu_ = std::move(fn); }

    void onSelect(const Selection& selection) override;
    void onStartEdit(int row, int col) override;
    void onEditChange(const QString& text, int caret) override;
    void onCommitEdit(std::optional<std::pair<int, int>> move) override;
    void onCancelEdit() override;
    void onPaintCell(int row, int col) override;
    void onResizeColumns(const std::vector<int>& cols, const std::vector<double>& widthsChars) override;
    void onResizeRows(const std::vector<int>& rows, const std::vector<double>& heightsPoints) override;
    void onAutoFitColumns(const std::vector<int>& cols) override;
    void onAutoFitRows(const std::vector<int>& rows) override;
    void onFill(const CellRange& source, const CellRange& target) override;
    void onInsertRef(const QString& text) override;
    // GridGesture uses the result: true means the press on this cell was taken as an external
    // reference, and the gesture then only selects the cell.
    bool onOfferExternalRef(int row, int col) override;
    void onAcceptFunction(const QString& name, int start, int end) override;
    void onContextMenu(ContextKind kind, int row, int col, QPoint globalPos) override;
    void onPickList(int row, int col, const QString& text) override;
    void onDeselectChart() override;
    void onStartBarEdit() override;

private:
    bool inPointMode() const;
    void commitPlainEdit();

    // A reference member, so this object can be neither rebound nor copy-assigned.
    DocumentController& c_;
    // Not owned; null whenever the constructor got no link.
    FormulaPointLink* point_;
    ContextMenuFn contextMenu_;
};

}  // namespace qz
