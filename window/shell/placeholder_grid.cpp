/*
 * Paints the active sheet as a scrolling window whose top-left cell is firstRow_/firstCol_, with
 * fixed-size headers, banding, selection fill and an outline on the active cell, and turns mouse
 * and key input into DocumentController calls. Every controller signal runs followActive before
 * repainting, so the window scrolls to keep the active cell in view. A click selects a cell,
 * commits an open edit first, or inserts a reference while a formula is typed. Keys change the
 * open edit's text through setEditText, or commit or cancel it.
 */
#include "window/shell/placeholder_grid.h"

#include <QKeyEvent>
#include <QPainter>

#include "engine/format/numfmt.h"
#include "engine/model/address.h"
#include "window/appearance/stylesheet.h"

namespace qz {

namespace {
// Header sizes stay fixed in pixels; only the cell sizes below are multiplied by the zoom.
constexpr double kHeaderWidth = 44, kHeaderHeight = 22;
constexpr double kColWidth = 72, kRowHeight = 22;
}  // namespace

PlaceholderGrid::PlaceholderGrid(DocumentController* controller, QWidget* parent)
    : QWidget(parent), controller_(controller), vars_(themeVars(kDefaultPalette, Theme::Light)) {
    setObjectName(QStringLiteral("gridRegion"));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_StyledBackground);
    // Scrolling is updated before the repaint so the new active cell is drawn inside the window.
    auto redraw = [this] {
        followActive();
        update();
    };
    connect(controller_, &DocumentController::documentChanged, this, redraw);
    connect(controller_, &DocumentController::selectionChanged, this, redraw);
    connect(controller_, &DocumentController::cellEditChanged, this, redraw);
    connect(controller_, &DocumentController::viewChanged, this, redraw);
}

void PlaceholderGrid::setTheme(const ThemeVars& vars) {
    vars_ = vars;
    update();
}

double PlaceholderGrid::colWidth() const { return kColWidth * controller_->effectiveZoom(); }
double PlaceholderGrid::rowHeight() const { return kRowHeight * controller_->effectiveZoom(); }

void PlaceholderGrid::followActive() {
    const CellAddress a = controller_->selection().active;
    // Counts only whole cells that fit beside the headers, with a minimum of one so a tiny widget
    // still scrolls. For example, a width of 764 at zoom 1 gives (764 - 44) / 72 = 10 columns.
    const int cols = std::max(1, static_cast<int>((width() - kHeaderWidth) / colWidth()));
    const int rows = std::max(1, static_cast<int>((height() - kHeaderHeight) / rowHeight()));
    // Scrolls by the least amount needed. With 10 visible rows, firstRow_ 1 and the active row 15,
    // firstRow_ becomes 15 - 10 + 1 = 6, so rows 6 to 15 are shown.
    if (a.row < firstRow_) firstRow_ = a.row;
    if (a.row >= firstRow_ + rows) firstRow_ = a.row - rows + 1;
    if (a.col < firstCol_) firstCol_ = a.col;
    if (a.col >= firstCol_ + cols) firstCol_ = a.col - cols + 1;
}

void PlaceholderGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), vars_.gridBg);
    const Sheet* sheet = controller_->activeSheet();
    if (!sheet) return;
    const Workbook& wb = *controller_->workbook();
    const double cw = colWidth(), rh = rowHeight();
    // Draws width()/cw + 1 columns past the first so a partly visible column at the edge is
    // painted. The count is capped at the sheet's viewMaxCol, and the row count below is capped
    // the same way.
    const int lastCol = std::min(sheet->viewMaxCol, firstCol_ + static_cast<int>(width() / cw) + 1);
    const int lastRow = std::min(sheet->viewMaxRow, firstRow_ + static_cast<int>(height() / rh) + 1);
    auto cellRect = [&](int row, int col) {
        return QRectF(kHeaderWidth + (col - firstCol_) * cw, kHeaderHeight + (row - firstRow_) * rh, cw, rh);
    };
    // The text size follows the zoom but never drops below 8. At zoom 0.5, 12 * 0.5 = 6 is raised
    // to 8.
    QFont f = interfaceFont(static_cast<int>(std::max(8.0, 12 * controller_->effectiveZoom())));
    p.setFont(f);
    const Selection& sel = controller_->selection();
    const CellEditState& edit = controller_->cellEdit();
    for (int r = firstRow_; r <= lastRow; ++r) {
        for (int c = firstCol_; c <= lastCol; ++c) {
            const QRectF box = cellRect(r, c);
            // Even rows are banded. The band is filled before the selection, so the selection fill
            // covers it.
            if (controller_->bandedRows() && r % 2 == 0) p.fillRect(box, vars_.gridBand);
            if (selectionContains(r, c, sel)) p.fillRect(box, vars_.selectionFill);
            p.setPen(vars_.gridLine);
            p.drawRect(box);
            QString text;
            // The cell being edited shows the raw text typed so far, not its formatted value.
            if (edit.editing && edit.row == r && edit.col == c) {
                text = edit.value;
            } else if (const Cell* cell = sheet->cells.find(r, c)) {
                const std::size_t styleId = static_cast<std::size_t>(cell->styleId);
                // A style id outside the workbook's style table falls back to the "General" format
                // code.
                const std::string code = styleId < wb.styles.size() ? wb.styles[styleId].numFmt : "General";
                text = QString::fromStdString(formatValue(cell->value, code));
            }
            if (!text.isEmpty()) {
                p.setPen(vars_.textOnPaper);
                p.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
            }
        }
    }
    // Header strips.
    p.fillRect(QRectF(0, 0, width(), kHeaderHeight), vars_.gridHeaderBg);
    // The headers are painted after the cells and text, so nothing drawn earlier shows through
    // them.
    p.fillRect(QRectF(0, 0, kHeaderWidth, height()), vars_.gridHeaderBg);
    p.setPen(vars_.gridHeaderText);
    for (int c = firstCol_; c <= lastCol; ++c) {
        const QRectF box(kHeaderWidth + (c - firstCol_) * cw, 0, cw, kHeaderHeight);
        p.drawText(box, Qt::AlignCenter, QString::fromStdString(columnLetters(c)));
    }
    for (int r = firstRow_; r <= lastRow; ++r) {
        const QRectF box(0, kHeaderHeight + (r - firstRow_) * rh, kHeaderWidth, rh);
        // Rows are labelled with their own number and columns with columnLetters, so row 1 and
        // column 1 are the first cells.
        p.drawText(box, Qt::AlignCenter, QString::number(r));
    }
    p.setPen(vars_.gridLine);
    p.drawLine(QPointF(0, kHeaderHeight), QPointF(width(), kHeaderHeight));
    p.drawLine(QPointF(kHeaderWidth, 0), QPointF(kHeaderWidth, height()));
    // The active cell.
    QPen pen(vars_.accentFill, 2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The outline is skipped only when the active cell lies above or left of the window.
    if (sel.active.row >= firstRow_ && sel.active.col >= firstCol_)
        p.drawRect(cellRect(sel.active.row, sel.active.col).adjusted(1, 1, -1, -1));
}

void PlaceholderGrid::mousePressEvent(QMouseEvent* e) {
    // Focus is taken first, so later keys come here even when the click itself is ignored.
    setFocus();
    const Sheet* sheet = controller_->activeSheet();
    if (!sheet || e->button() != Qt::LeftButton) return;
    const QPointF pos = e->position();
    // Clicks on the header strips do nothing.
    if (pos.x() < kHeaderWidth || pos.y() < kHeaderHeight) return;
    // For example, x = 200 with firstCol_ 1 at zoom 1 gives 1 + int((200 - 44) / 72) = 1 + 2 =
    // column 3.
    const int col = firstCol_ + static_cast<int>((pos.x() - kHeaderWidth) / colWidth());
    const int row = firstRow_ + static_cast<int>((pos.y() - kHeaderHeight) / rowHeight());
    if (row > sheet->viewMaxRow || col > sheet->viewMaxCol) return;
    const CellEditState& edit = controller_->cellEdit();
    // While a formula is being typed, the click sends the cell's key to insertReference. The edit
    // stays open and the selection does not move.
    if (edit.editing && edit.value.startsWith(QLatin1Char('='))) {
        controller_->insertReference(QString::fromStdString(cellKey(row, col)));  // pointing in a formula
        return;
    }
    // Any other open edit is committed before the selection moves away from it.
    if (edit.editing) controller_->commitCellEdit();
    controller_->setSelection(singleCellSelection(row, col));
}

bool PlaceholderGrid::event(QEvent* e) {
    // Tab commits an open edit here instead of moving the focus on.
    if (e->type() == QEvent::KeyPress && controller_->isEditing()) {
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            keyPressEvent(key);
            return true;
        }
    }
    return QWidget::event(e);
}

void PlaceholderGrid::keyPressEvent(QKeyEvent* e) {
    const CellEditState& edit = controller_->cellEdit();
    if (!edit.editing) return QWidget::keyPressEvent(e);
    switch (e->key()) {
        case Qt::Key_Return:
        // The pair is the row and column step applied after the commit: Enter moves down one row,
        // Shift+Enter up one, Tab right one column and Backtab left one.
        case Qt::Key_Enter: return controller_->commitCellEdit(std::pair{e->modifiers() & Qt::ShiftModifier ? -1 : 1, 0});
        case Qt::Key_Tab: return controller_->commitCellEdit(std::pair{0, 1});
        case Qt::Key_Backtab: return controller_->commitCellEdit(std::pair{0, -1});
        case Qt::Key_Escape: return controller_->cancelCellEdit();
        case Qt::Key_Backspace: {
            QString v = edit.value;
            const int caret = edit.caret;
            // At caret 0 the text is left unchanged and the caret stays at 0.
            if (caret > 0) v.remove(caret - 1, 1);
            return controller_->setEditText(v, std::max(0, caret - 1));
        }
        default: break;
    }
    if (!e->text().isEmpty() && e->text().at(0).isPrint()) {
        QString v = edit.value;
        // Printable text goes in at the caret, and the caret moves past it. For example, "ab" with
        // the caret at 1 plus "x" gives "axb" with the caret at 2.
        v.insert(edit.caret, e->text());
        return controller_->setEditText(v, edit.caret + static_cast<int>(e->text().size()));
    }
    // Other keys, such as the arrows, get QWidget's default handling even during an edit.
    QWidget::keyPressEvent(e);
}

}  // namespace qz
