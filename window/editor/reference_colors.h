// The references of a formula text and their colours: the stretches the
// highlight overlay colours, and the boxes the grid draws over referenced
// cells, both coloured by the reference's position among all references.
#pragma once

#include <QColor>
#include <QString>
#include <optional>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

struct ReferenceColors {
    QColor text, border, tint;
};

// Entry n mod 6 of the theme's list, or the external colours.
ReferenceColors referenceColors(int position, bool external, bool dark);

// One reference found in a text, with offsets in UTF-16 units (as text fields count).
struct FormulaReference {
    int start = 0, end = 0;  // end exclusive, counting a leading "="
    CellRange rect;
    std::optional<std::string> sheet;
    bool external = false;  // names another workbook
    int position = 0;       // among all references of the text
};
std::vector<FormulaReference> formulaReferences(const QString& text);

// The stretches of a text the overlay draws: plain text, or a reference in its colours.
struct HighlightStretch {
    int start = 0, end = 0;
    std::optional<int> reference;  // index into formulaReferences
};
std::vector<HighlightStretch> highlightStretches(const QString& text, const std::vector<FormulaReference>& refs);

// References that get a box on `sheetName`: no other workbook, and no sheet
// or that sheet (letter case ignored).
std::vector<FormulaReference> boxedReferences(const std::vector<FormulaReference>& refs, const std::string& sheetName);

// The text whose references are boxed: the open edit's text when it starts
// with "=", else the active cell's formula with "=" in front, else nothing.
QString referenceSourceText(const Sheet& sheet, bool editing, const QString& editText, int activeRow, int activeCol);

}  // namespace qz
