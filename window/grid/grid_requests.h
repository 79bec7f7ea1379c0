// What the grid and the editors ask of the window's controller. The grid owns
// no document state: every change goes out through one of these, and every
// request that changes the workbook becomes one edit there.
#pragma once

#include <QPoint>
#include <QString>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/model/selection.h"

namespace qz {

enum class ContextKind { Cell, Column, Row };

class GridRequests {
public:
    virtual ~GridRequests() = default;
    virtual void onSelect(const Selection& selection) = 0;
    virtual void onStartEdit(int row, int col) = 0;
    virtual void onEditChange(const QString& text, int caret) = 0;
    virtual void onCommitEdit(std::optional<std::pair<int, int>> move) = 0;
    virtual void onCancelEdit() = 0;
    virtual void onPaintCell(int row, int col) = 0;
    virtual void onResizeColumns(const std::vector<int>& cols, const std::vector<double>& widthsChars) = 0;
    virtual void onResizeRows(const std::vector<int>& rows, const std::vector<double>& heightsPoints) = 0;
    virtual void onAutoFitColumns(const std::vector<int>& cols) = 0;
    virtual void onAutoFitRows(const std::vector<int>& rows) = 0;
    virtual void onFill(const CellRange& source, const CellRange& target) = 0;
    virtual void onInsertRef(const QString& text) = 0;
    // True when a formula-point peer took the cell.
    virtual bool onOfferExternalRef(int row, int col) = 0;
    virtual void onAcceptFunction(const QString& name, int start, int end) = 0;
    virtual void onContextMenu(ContextKind kind, int row, int col, QPoint globalPos) = 0;
    virtual void onPickList(int row, int col, const QString& text) = 0;
    virtual void onDeselectChart() = 0;
    // Opens an edit in the formula bar on the active cell.
    virtual void onStartBarEdit() = 0;
};

}  // namespace qz
