/*
 * Draws a sheet onto a QPrinter page by page. printSheet takes the plan from the layout code and
 * builds a paper copy of the sheet, then builds that copy's geometry. For each page it scales the
 * painter from 96-per-inch sheet pixels to printer dots, and drawPage paints the page's cells,
 * headers and overlapping charts through the grid painter. preparePrinter must run first, so the
 * printer's layout matches the setup the plan was computed for.
 */
#include "window/print/sheet_printer.h"

#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include "engine/edits/charts.h"
#include "files/xlsx/charts.h"
#include "window/charts/chart_drawing.h"
#include "window/grid/grid_painter.h"
#include "window/print/print_layout.h"

namespace qz {

namespace {

// Unknown sizes fall back to letter, as in paperInches.
QPageSize pageSizeOf(const PageSetup& setup) {
    if (setup.size == PaperSize::Legal) return QPageSize(QPageSize::Legal);
    if (setup.size == PaperSize::A4) return QPageSize(QPageSize::A4);
    return QPageSize(QPageSize::Letter);
}

// The sheet as paper shows it: no frozen panes, gridlines only when asked,
// an extent holding everything printed.
Sheet paperSheet(const Sheet& sheet, const PageSetup& setup, CellAddress corner) {
    // Works on a copy, so the workbook's own sheet keeps its panes and gridline setting.
    Sheet s = sheet;
    // Frozen panes are cleared, so no rows or columns stay pinned while each page's view is offset
    // to its own first cell.
    s.freezeRow = s.freezeCol = 0;
    s.showGridLines = setup.printGridlines;
    // The extent is grown to the printed corner, so the geometry covers charts that lie beyond the
    // used cells.
    s.viewMaxRow = std::max(s.viewMaxRow, corner.row);
    s.viewMaxCol = std::max(s.viewMaxCol, corner.col);
    return s;
}

void drawPage(QPainter& p, const PrintPage& page, const grid::SheetGeometry& geo, const grid::GridScene& scene,
              const Sheet& sheet) {
    // x0 and y0 are the sheet-pixel offsets of the page's first column and row; the size adds the
    // header band to the page's cells.
    const int x0 = geo.cols.start(page.cols.first), y0 = geo.rows.start(page.rows.first);
    const int width = grid::kRowHeaderWidth + geo.cols.end(page.cols.last) - x0;
    const int height = grid::kColumnHeaderHeight + geo.rows.end(page.rows.last) - y0;
    grid::Viewport view(geo, *scene.sheet, width, height, x0, y0);
    // Painting is limited to the page's own columns and rows.
    view.drawOnly({page.cols.first, page.cols.last}, {page.rows.first, page.rows.last});
    p.save();
    // Clipping to the page keeps cells that spill over its edge off the paper.
    p.setClipRect(QRect(0, 0, width, height));
    grid::paintCells(p, view, scene);
    grid::paintHeaders(p, view, scene);
    const QRect body(grid::kRowHeaderWidth, grid::kColumnHeaderHeight, width - grid::kRowHeaderWidth,
                     height - grid::kColumnHeaderHeight);
    // Charts are clipped to the body so they never cover the headers.
    p.setClipRect(body);
    for (const SheetChart& chart : *sheet.charts) {
        const PixelRect r = anchorRect(sheet, chart.from, chart.to);
        // The anchor's sheet-pixel rectangle is moved by the page origin and the header band.
        const QRectF box(grid::kRowHeaderWidth + r.x - x0, grid::kColumnHeaderHeight + r.y - y0, r.w, r.h);
        // A chart that spans several pages is drawn on each one, clipped there; charts off the
        // page are skipped.
        if (!box.intersects(QRectF(body))) continue;
        drawChartBox(p, chartData(*scene.workbook, sheet, chart), chart.type, Theme::Light, scene.vars, box);
    }
    p.restore();
}

}  // namespace

void preparePrinter(QPrinter& printer, const PageSetup& setup) {
    const PageMargins& m = setup.margins;
    printer.setFullPage(false);
    // The margins are given in inches, the same unit printableArea assumes.
    printer.setPageLayout(QPageLayout(pageSizeOf(setup),
                                      setup.orientation == PageOrientation::Landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(m.left, m.top, m.right, m.bottom), QPageLayout::Inch));
}

std::optional<QString> printSheet(QPrinter& printer, const Workbook& wb, std::size_t sheetIndex, const PageSetup& setup,
                                  const ThemeVars& vars) {
    if (sheetIndex >= wb.sheetCount()) return QStringLiteral("There is no sheet to print.");
    const Sheet& sheet = wb.sheet(sheetIndex);
    const PrintPlan plan = planSheetPages(sheet, setup);
    const Sheet paper = paperSheet(sheet, setup, printedCorner(sheet));
    // Built from the paper copy with the argument 1, matching the unzoomed sizes the plan used.
    const grid::SheetGeometry geo = grid::buildGeometry(paper, 1);
    grid::GridScene scene;
    scene.workbook = &wb;
    scene.sheet = &paper;
    scene.vars = vars;
    // Paper shows no list drop-down buttons.
    scene.listDropDowns = false;
    scene.selection.ranges.clear();  // paper shows no selection

    QPainter p;
    if (!p.begin(&printer)) return QStringLiteral("Could not start printing.");
    // Sheet pixels are 1/96 inch; the plan's scale shrinks them onto the page.
    const double unit = printer.resolution() / kPrintPixelsPerInch * plan.scale;
    for (std::size_t i = 0; i < plan.pages.size(); ++i) {
        // Each page but the first needs a new page first. If that fails, the painter is ended
        // before the error is returned.
        if (i > 0 && !printer.newPage()) {
            p.end();
            return QStringLiteral("Could not start a new page.");
        }
        // Saving and restoring keeps the scale from stacking up across pages.
        p.save();
        p.scale(unit, unit);
        drawPage(p, plan.pages[i], geo, scene, sheet);
        p.restore();
    }
    if (!p.end()) return QStringLiteral("Could not finish printing.");
    return std::nullopt;
}

}  // namespace qz
