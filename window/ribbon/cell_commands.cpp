// Rows, columns and blocks: insert, delete, sizes, hiding, AutoSum, sorting,
// filtering, clearing, freezing, gridlines and the view's colour scale.
#include <QLocale>

#include "engine/edits/clipboard.h"
#include "engine/edits/query.h"
#include "engine/edits/sort.h"
#include "engine/edits/structure.h"
#include "window/ribbon/format_commands.h"

namespace qz {

namespace {

// Every integer from one end to the other, both included. Empty when from is greater than to.
std::vector<int> span(int from, int to) {
    std::vector<int> out;
    for (int i = from; i <= to; ++i) out.push_back(i);
    return out;
}

// The first column format whose min to max range holds the column wins; otherwise the sheet
// default is used.
double columnWidthOf(const Sheet& sheet, int col) {
    for (const ColumnFormat& f : *sheet.columns)
        if (col >= f.min && col <= f.max) return f.width;
    return sheet.defaultColWidth;
}

double rowHeightOf(const Sheet& sheet, int row) {
    // Only rows that have a stored entry carry their own height.
    if (auto it = sheet.rows->find(row); it != sheet.rows->end()) return it->second.height;
    return sheet.defaultRowHeight;
}

// Up to 15 significant digits, with trailing zeros dropped. Example: 15.0 prints as "15".
QString numberText(double x) { return QString::number(x, 'g', 15); }

}  // namespace

// An insert that would push content off the sheet is refused before any
// edit, so nothing changes and no undo step is recorded.
bool FormatCommands::refuseInsert(bool rows, int at, int count, int acrossLo, int acrossHi) {
    // Returns true when the insert is refused, after the status line has been set. insertCells
    // also passes the block's bounds on the other axis.
    if (!insertWouldMoveContentOff(*c_.workbook(), sheetIndex(), rows, at, count, acrossLo, acrossHi)) return false;
    c_.setStatus(QString::fromUtf8(kInsertOffSheetMessage));
    return true;
}

void FormatCommands::insertRows() {
    if (!c_.hasSheet()) return;
    // The whole last selected range is used. Example: rows 3 to 5 selected inserts 3 rows at row
    // 3.
    const CellRange r = lastRange();
    // The index is read before the edit, so the lambda changes the sheet that was active when the
    // command ran.
    const std::size_t index = sheetIndex();
    if (refuseInsert(true, r.r1, r.r2 - r.r1 + 1)) return;
    c_.edit([&](Workbook& wb) { qz::insertRows(wb, index, r.r1, r.r2 - r.r1 + 1); });
}

void FormatCommands::insertColumns() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    if (refuseInsert(false, r.c1, r.c2 - r.c1 + 1)) return;
    c_.edit([&](Workbook& wb) { qz::insertColumns(wb, index, r.c1, r.c2 - r.c1 + 1); });
}

void FormatCommands::deleteRows() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    // Deletes have no refusal check.
    c_.edit([&](Workbook& wb) { qz::deleteRows(wb, index, r.r1, r.r2 - r.r1 + 1); });
}

void FormatCommands::deleteColumns() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) { qz::deleteColumns(wb, index, r.c1, r.c2 - r.c1 + 1); });
}

void FormatCommands::insertCells(const QString& how) {
    if (!c_.hasSheet()) return;
    // "row" and "column" hand off to the whole-line commands; any text other than "right" or
    // "down" does nothing.
    if (how == QLatin1String("row")) return insertRows();
    if (how == QLatin1String("column")) return insertColumns();
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    if (how == QLatin1String("right")) {
        if (refuseInsert(false, r.c1, r.c2 - r.c1 + 1, r.r1, r.r2)) return;
        c_.edit([&](Workbook& wb) { insertCellsShiftRight(wb, index, r.r1, r.c1, r.r2, r.c2); });
    } else if (how == QLatin1String("down")) {
        if (refuseInsert(true, r.r1, r.r2 - r.r1 + 1, r.c1, r.c2)) return;
        c_.edit([&](Workbook& wb) { insertCellsShiftDown(wb, index, r.r1, r.c1, r.r2, r.c2); });
    }
}

void FormatCommands::deleteCells(const QString& how) {
    if (!c_.hasSheet()) return;
    // Same dispatch as insertCells, with "left" and "up" shifting the remaining cells.
    if (how == QLatin1String("row")) return deleteRows();
    if (how == QLatin1String("column")) return deleteColumns();
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    if (how == QLatin1String("left"))
        c_.edit([&](Workbook& wb) { deleteCellsShiftLeft(wb, index, r.r1, r.c1, r.r2, r.c2); });
    else if (how == QLatin1String("up"))
        c_.edit([&](Workbook& wb) { deleteCellsShiftUp(wb, index, r.r1, r.c1, r.r2, r.c2); });
}

void FormatCommands::promptColumnWidth() {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return;
    // The prompt shows the active column's width rounded to one decimal. Example: 8.43 becomes
    // 8.4.
    const double width = std::round(columnWidthOf(*sheet, c_.selection().active.col) * 10) / 10;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    askNumber({QStringLiteral("Column Width"), QStringLiteral("Column width (characters)"), numberText(width)}, true,
              [this, r, index](double w) {
                  c_.edit([&](Workbook& wb) {
                      for (int col = r.c1; col <= r.c2; ++col) setColumnWidth(wb.mutSheet(index), col, w);
                  });
              });
}

void FormatCommands::promptRowHeight() {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return;
    // The prompt starts from the active cell's row, while menuRowHeight starts from the first row
    // of the range.
    const double height = rowHeightOf(*sheet, c_.selection().active.row);
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    askNumber({QStringLiteral("Row Height"), QStringLiteral("Row height (points)"), numberText(height)}, true,
              [this, r, index](double h) {
                  c_.edit([&](Workbook& wb) {
                      for (int row = r.r1; row <= r.r2; ++row) setRowHeight(wb.mutSheet(index), row, h);
                  });
              });
}

void FormatCommands::menuColumnWidth() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    // Starts from a fixed "10" rather than the current width.
    askNumber({QStringLiteral("Column Width"), QStringLiteral("Width"), QStringLiteral("10")}, false,
              [this, r, index](double w) {
                  c_.edit([&](Workbook& wb) {
                      for (int col = r.c1; col <= r.c2; ++col) setColumnWidth(wb.mutSheet(index), col, w);
                  });
              });
}

void FormatCommands::menuRowHeight() {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    askNumber({QStringLiteral("Row Height"), QStringLiteral("Height"), numberText(rowHeightOf(*sheet, r.r1))}, false,
              [this, r, index](double h) {
                  c_.edit([&](Workbook& wb) {
                      for (int row = r.r1; row <= r.r2; ++row) setRowHeight(wb.mutSheet(index), row, h);
                  });
              });
}

void FormatCommands::autoFitColumns() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) {
        // Each column is fitted with the shared measure_; rows below are fitted from the sheet
        // alone.
        for (int col = r.c1; col <= r.c2; ++col) autoFitColumn(wb, index, col, measure_);
    });
}

void FormatCommands::autoFitRows() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) {
        for (int row = r.r1; row <= r.r2; ++row) autoFitRow(wb.mutSheet(index), row);
    });
}

void FormatCommands::autoFitBoth() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) {
        for (int col = r.c1; col <= r.c2; ++col) autoFitColumn(wb, index, col, measure_);
        for (int row = r.r1; row <= r.r2; ++row) autoFitRow(wb.mutSheet(index), row);
    });
}

void FormatCommands::hide(ContextKind kind) {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    // A cell selection hides columns only when it runs from row 1 to at least viewMaxRow, meaning
    // whole columns are selected; otherwise it hides rows. Example: C1 to D at viewMaxRow hides
    // columns C and D.
    const bool columns = kind == ContextKind::Column || (kind == ContextKind::Cell && r.r1 == 1 && r.r2 >= sheet->viewMaxRow);
    c_.edit([&](Workbook& wb) {
        if (columns) setColumnsHidden(wb.mutSheet(index), span(r.c1, r.c2), true);
        else setRowsHidden(wb.mutSheet(index), span(r.r1, r.r2), true);
    });
}

void FormatCommands::unhide() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    // Unhides the range's rows and its columns together.
    c_.edit([&](Workbook& wb) {
        setRowsHidden(wb.mutSheet(index), span(r.r1, r.r2), false);
        setColumnsHidden(wb.mutSheet(index), span(r.c1, r.c2), false);
    });
}

void FormatCommands::autoSum() {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return;
    const CellAddress at = c_.selection().active;
    // The formula is computed from the sheet before the edit and replaces the active cell's input.
    const std::string formula = autoSumFormula(*sheet, at.row, at.col);
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) { setCellInput(wb.mutSheet(index), at.row, at.col, formula); });
}

void FormatCommands::startFunction(const QString& name) {
    if (!c_.hasSheet()) return;
    const CellAddress at = c_.selection().active;
    // Opens the editor on the active cell with the function name and an open parenthesis, for the
    // arguments to be typed next.
    c_.openEdit(at.row, at.col, QStringLiteral("=%1(").arg(name), EditOrigin::Grid);
}

void FormatCommands::sortAroundActive(bool ascending) {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return;
    const CellAddress at = c_.selection().active;
    // Normalized so r1 ≤ r2 and c1 ≤ c2, whichever direction the range was dragged.
    CellRange r = normalizeRange(lastRange());
    if (r.r1 == r.r2 && r.c1 == r.c2) {
        // One cell: the table around it, its header row staying on top.
        r = currentRegion(*sheet, at.row, at.col);
        // The detected header row is left out of the sort.
        if (hasHeaderRow(*c_.workbook(), *sheet, r)) ++r.r1;
    }
    // Sorts by the active column when it lies in the range, else by the range's first column.
    const int key = rangeContains(at.row, at.col, r) ? at.col : r.c1;
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) { sortRange(wb.mutSheet(index), r.r1, r.c1, r.r2, r.c2, key, ascending); });
}

void FormatCommands::sortLastRange(bool ascending) {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    // Always sorts by the range's first column.
    c_.edit([&](Workbook& wb) { sortRange(wb.mutSheet(index), r.r1, r.c1, r.r2, r.c2, r.c1, ascending); });
}

void FormatCommands::toggleFilter() {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) { toggleAutoFilter(wb.mutSheet(index), r); });
}

void FormatCommands::clear(const std::string& mode) {
    if (!c_.hasSheet()) return;
    const CellRange r = lastRange();
    const std::size_t index = sheetIndex();
    // The mode text is passed to clearCells as given.
    c_.edit([&](Workbook& wb) { clearCells(wb.mutSheet(index), span(r.r1, r.r2), span(r.c1, r.c2), mode); });
}

void FormatCommands::freeze(const QString& how) {
    if (!c_.hasSheet()) return;
    const CellAddress at = c_.selection().active;
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) {
        Sheet& sheet = wb.mutSheet(index);
        // Any text other than "panes", "row" or "col" unfreezes the sheet.
        if (how == QLatin1String("panes")) toggleFreeze(sheet, at);
        else if (how == QLatin1String("row")) freezeTopRow(sheet);
        else if (how == QLatin1String("col")) freezeFirstColumn(sheet);
        else unfreeze(sheet);
    });
}

void FormatCommands::toggleGridlines() {
    if (!c_.hasSheet()) return;
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) {
        Sheet& sheet = wb.mutSheet(index);
        sheet.showGridLines = !sheet.showGridLines;  // the writer compares the sheet view with the source
    });
}

void FormatCommands::setColorScale(int stops) {
    if (!c_.hasSheet()) return;
    // Any count other than 2 or 3 removes the scale. This goes to the controller, not through
    // edit, so the workbook itself is not changed.
    if (stops != 2 && stops != 3) return c_.setViewColorScale(std::nullopt);
    c_.setViewColorScale(ViewColorScale{stops, lastRange()});
}

}  // namespace qz
