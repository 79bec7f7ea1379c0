// Everything one frame of the grid draws from: the sheet, the selection, the
// edit, the view settings and colours, and the transient drag previews.
#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "engine/model/selection.h"
#include "window/appearance/palettes.h"
#include "window/editor/reference_colors.h"
#include "window/grid/cell_look.h"

namespace qz::grid {

struct GridScene {
    const Workbook* workbook = nullptr;
    const Sheet* sheet = nullptr;
    Selection selection;
    bool editing = false;
    int editRow = 0, editCol = 0;
    bool dark = false;
    bool bandedRows = false;
    ThemeVars vars;
    std::optional<ScaleFrame> scale;
    std::vector<FormulaReference> boxes;      // reference boxes on this sheet
    std::optional<CellRange> fillPreview;     // while a fill drag runs
    std::optional<CellRange> referenceDrag;   // while a reference drag runs
    int hoverResizeCol = 0, hoverResizeRow = 0;
    bool listDropDowns = true;

    LookContext lookContext() const;
    // The range carrying the fill handle: none while an edit is open.
    std::optional<CellRange> fillHandleRange() const;
};

}  // namespace qz::grid
