/*
 * This is the grid view: a scroll area whose scroll bar values serve as the scroll offsets. For
 * every paint it builds a fresh Viewport and GridScene from the controller and the gesture state.
 * Mouse presses and drags go to gesture_, keys go to the controller or to the open editor, and one
 * CellEditor child is kept over the edited cell. Controller signals drive the same steps:
 * recompute scroll ranges, scroll the active cell into view, sync the editor, repaint. Two caches
 * live here: sheet geometry, and a prepared colour scale frame that is dropped when the sheet
 * changes.
 */
#include "window/grid/grid_widget.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include "engine/edits/validation.h"
#include "engine/model/numeric_text.h"
#include "window/controller/document_controller.h"
#include "window/editor/cell_editor.h"
#include "window/editor/editor_rules.h"
#include "window/editor/suggestion_list.h"
#include "window/grid/grid_painter.h"

namespace qz {

using namespace grid;

// gesture_ and editor_ report to the same requests object. The editor is a child of the viewport,
// so it sits within the cell area.
GridWidget::GridWidget(DocumentController& controller, GridRequests& requests, QWidget* parent)
    : QAbstractScrollArea(parent), controller_(controller), requests_(requests), gesture_(requests),
      vars_(themeVars(kDefaultPalette, Theme::Light)), editor_(new CellEditor(requests, viewport())) {
    setObjectName(QStringLiteral("gridRegion"));
    setFrameShape(QFrame::NoFrame);
    // Presses never take the focus from an open editor; the grid takes it
    // itself when no edit is open (see press).
    setFocusPolicy(Qt::TabFocus);
    viewport()->setMouseTracking(true);
    editor_->hide();
    // Document and view changes share one handler. Selection changes only scroll and repaint, and
    // edit changes resync the editor.
    connect(&controller_, &DocumentController::documentChanged, this, &GridWidget::onDocumentChanged);
    connect(&controller_, &DocumentController::viewChanged, this, &GridWidget::onDocumentChanged);
    connect(&controller_, &DocumentController::selectionChanged, this, [this] {
        keepActiveInView();
        viewport()->update();
    });
    connect(&controller_, &DocumentController::cellEditChanged, this, [this] {
        syncEditor();
        viewport()->update();
    });
    updateScrollRanges();
}

GridWidget::~GridWidget() = default;

void GridWidget::setTheme(const ThemeVars& vars, bool dark) {
    vars_ = vars;
    dark_ = dark;
    editor_->setTheme(vars);
    syncEditor();
    viewport()->update();
}

const SheetGeometry* GridWidget::geometry() {
    const Sheet* sheet = controller_.activeSheet();
    if (!sheet) return nullptr;
    // Passes gesture_'s size preview along, so a running resize drag shows its new sizes before
    // any edit is made. Returns null when no sheet is open.
    return &geometryCache_.get(*sheet, controller_.effectiveZoom(), gesture_.sizePreview());
}

Viewport GridWidget::view() {
    // A static empty sheet and geometry let view() return a usable Viewport even when no sheet is
    // open.
    static const Sheet kNoSheet;
    static const SheetGeometry kNoGeometry;
    const SheetGeometry* geo = geometry();
    const Sheet* sheet = controller_.activeSheet();
    return Viewport(geo ? *geo : kNoGeometry, sheet ? *sheet : kNoSheet, viewport()->width(), viewport()->height(),
                    horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QPoint GridWidget::cellCenter(int row, int col) {
    const Rect r = view().cellRect(row, col);
    return {r.x + r.w / 2, r.y + r.h / 2};
}

GridScene GridWidget::scene() {
    GridScene s;
    s.workbook = controller_.workbook();
    s.sheet = controller_.activeSheet();
    s.selection = controller_.selection();
    const auto& edit = controller_.cellEdit();
    s.editing = edit.editing;
    s.editRow = edit.row;
    s.editCol = edit.col;
    s.dark = dark_;
    s.bandedRows = controller_.bandedRows();
    s.vars = vars_;
    if (!s.sheet) return s;
    if (const auto scale = controller_.viewColorScale()) {
        // The prepared scale frame is reused while the cell store shares all with the sheet's
        // cells and the range and stops are unchanged. Otherwise prepareScale is asked again.
        const bool fresh = scaleCache_ && scaleCache_->cells.sharesAllWith(s.sheet->cells) &&
                           scaleCache_->rect == scale->range && scaleCache_->stops == scale->stops;
        if (!fresh) {
            if (auto frame = prepareScale(*s.sheet, scale->range, scale->stops))
                scaleCache_ = ScaleCache{s.sheet->cells, scale->range, scale->stops, *frame};
        }
        if (scaleCache_) s.scale = scaleCache_->frame;
    } else {
        // With no colour scale in the view, the cached frame is dropped.
        scaleCache_.reset();
    }
    // Reference boxes come from referenceSourceText for the open edit or the active cell. An empty
    // source leaves the scene with no boxes.
    const QString source = referenceSourceText(*s.sheet, edit.editing, edit.value, s.selection.active.row,
                                               s.selection.active.col);
    if (!source.isEmpty()) s.boxes = boxedReferences(formulaReferences(source), s.sheet->name);
    s.fillPreview = gesture_.fillPreview();
    s.referenceDrag = gesture_.referenceRange();
    s.hoverResizeCol = hoverCol_;
    s.hoverResizeRow = hoverRow_;
    return s;
}

// Draws one frame onto any painter. paintEvent passes one that paints on the viewport.
void GridWidget::renderTo(QPainter& painter) {
    const Viewport v = view();
    paintGrid(painter, v, scene());
}

void GridWidget::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    renderTo(painter);
}

void GridWidget::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateScrollRanges();
    syncEditor();
}

// The deltas are ignored: the frame is redrawn whole from the scroll bar values, and the editor is
// moved to match.
void GridWidget::scrollContentsBy(int, int) {
    syncEditor();
    viewport()->update();
}

void GridWidget::updateScrollRanges() {
    if (const Sheet* sheet = controller_.activeSheet()) {
        // Columns and rows reach the window's edges: the extent grows to what is visible.
        const Extent fill = extentFilling(*sheet, *geometry(), viewport()->width() - kRowHeaderWidth,
                                          viewport()->height() - kColumnHeaderHeight);
        controller_.growExtent(fill.rows, fill.cols);
    }
    const SheetGeometry* geo = geometry();
    const int width = geo ? kRowHeaderWidth + geo->cols.total() : 0;
    const int height = geo ? kColumnHeaderHeight + geo->rows.total() : 0;
    const QSize size = viewport()->size();
    // A maximum of content minus viewport lets the last column reach the right edge. For example,
    // header width plus 2000 px of columns in an 800 px wide viewport allows scrolling to
    // kRowHeaderWidth + 1200.
    horizontalScrollBar()->setRange(0, std::max(0, width - size.width()));
    verticalScrollBar()->setRange(0, std::max(0, height - size.height()));
    // A page step is the visible body, without the headers. The floor of 1 keeps it valid in a
    // tiny viewport.
    horizontalScrollBar()->setPageStep(std::max(1, size.width() - kRowHeaderWidth));
    verticalScrollBar()->setPageStep(std::max(1, size.height() - kColumnHeaderHeight));
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

void GridWidget::keepActiveInView() {
    const Sheet* sheet = controller_.activeSheet();
    const SheetGeometry* geo = geometry();
    if (!sheet || !geo) return;
    const CellAddress at = controller_.selection().active;
    // keepInView returns the scroll offsets that bring the active cell into the body, given the
    // body size and the freeze row and column.
    const auto [x, y] = keepInView(*geo, at.row, at.col, horizontalScrollBar()->value(), verticalScrollBar()->value(),
                                   viewport()->width() - kRowHeaderWidth, viewport()->height() - kColumnHeaderHeight,
                                   sheet->freezeRow, sheet->freezeCol);
    horizontalScrollBar()->setValue(x);
    verticalScrollBar()->setValue(y);
}

void GridWidget::onDocumentChanged() {
    const Sheet* sheet = controller_.activeSheet();
    // Switching sheets drops the colour scale frame, since it was prepared for the old sheet.
    if (sheet != lastSheet_) {
        lastSheet_ = sheet;
        scaleCache_.reset();
    }
    updateScrollRanges();
    keepActiveInView();
    syncEditor();
    viewport()->update();
}

void GridWidget::syncEditor() {
    const auto& edit = controller_.cellEdit();
    const Sheet* sheet = controller_.activeSheet();
    // With no edit or no sheet, the editor and its suggestions are hidden. If the editor had
    // focus, the grid takes it back, so keys keep arriving.
    if (!edit.editing || !sheet) {
        const bool hadFocus = editor_->hasFocus();
        editor_->hide();
        editor_->suggestionList()->hide();
        editorWasOpen_ = false;
        if (hadFocus) setFocus(Qt::OtherFocusReason);
        return;
    }
    const Viewport v = view();
    const GridScene s = scene();
    const CellLook look = cellLook(*s.workbook, *sheet, edit.row, edit.col, s.lookContext(), false);
    CellEditorLook el;
    el.fontName = look.fontName;
    el.fontSize = editorFontSize(look.fontSize, controller_.effectiveZoom());
    el.fontColor = look.fontColor;
    el.bold = look.bold;
    el.italic = look.italic;
    // The fill or the scale colour, without the dark appearance's substitutions.
    el.background = s.scale ? scaleColorAt(*s.scale, *sheet, edit.row, edit.col) : std::nullopt;
    if (!el.background && !isBackgroundFill(look.fill ? std::optional<std::string_view>(*look.fill) : std::nullopt,
                                            s.workbook->theme))
        el.background = look.fill;
    editor_->setLook(el, s.workbook->theme, dark_);
    const Rect box = v.cellRect(edit.row, edit.col);
    editor_->placeOver(QRect(box.x, box.y, box.w, box.h));
    editor_->showText(edit.value, edit.caret);
    // Showing, focusing and opened() run only when the editor goes from closed to open. Later
    // syncs during the same edit only update its look, position and text.
    if (!editorWasOpen_) {
        editorWasOpen_ = true;
        editor_->show();
        // Focus moves to the editor only for edits started from the grid. An edit started from any
        // other origin leaves the focus where it is.
        if (edit.origin == EditOrigin::Grid) editor_->setFocus(Qt::OtherFocusReason);
        editor_->opened();
    }
}

GestureState GridWidget::gestureState() const {
    GestureState s;
    s.sheet = controller_.activeSheet();
    s.selection = controller_.selection();
    const auto& edit = controller_.cellEdit();
    s.editing = edit.editing;
    // Point mode is an open edit whose text starts with '='.
    s.pointMode = edit.editing && edit.value.startsWith(QLatin1Char('='));
    s.painterActive = controller_.painterStyle().has_value();
    s.zoom = controller_.effectiveZoom();
    return s;
}

Hit GridWidget::hitAt(QPoint pos) {
    const Sheet* sheet = controller_.activeSheet();
    if (!sheet) return {};
    const Viewport v = view();
    std::optional<CellRange> fill;
    // A fill-handle range is offered to the hit test only while no edit is open, matching
    // GridScene::fillHandleRange.
    if (!controller_.isEditing()) fill = withWholeMerges(*sheet, primaryRange(controller_.selection()));
    return hitTest(v, *sheet, pos.x(), pos.y(), fill);
}

// Returns true only for a press inside the drop-down box of a cell that has validation and at
// least one list item. The popup menu then takes the press, and it goes no further.
bool GridWidget::pressDropDown(QPoint pos) {
    const Sheet* sheet = controller_.activeSheet();
    const Hit hit = hitAt(pos);
    if (!sheet || hit.kind != HitKind::Cell) return false;
    const auto validation = validationAt(*sheet, hit.row, hit.col);
    if (!validation) return false;
    if (!dropDownRect(view().cellRect(hit.row, hit.col)).contains(pos.x(), pos.y())) return false;
    const std::vector<std::string> items = listItems(*controller_.workbook(), *sheet, *validation);
    if (items.empty()) return false;
    const int row = hit.row, col = hit.col;
    const Cell* cell = sheet->cells.find(row, col);
    // The cell's current value as text, or a number converted to text, so the matching choice
    // shows as checked.
    const QString current = cell && cell->value.isText() ? QString::fromStdString(cell->value.asText())
                            : cell && cell->value.isNumber() ? QString::fromStdString(numberToText(cell->value.asNumber()))
                                                             : QString();
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setAccessibleName(QStringLiteral("Choose a value"));
    std::vector<QString> choices;
    // When blanks are allowed, an empty choice heads the list.
    if (validation->allowBlank) choices.emplace_back();
    for (const std::string& item : items) choices.push_back(QString::fromStdString(item));
    for (const QString& choice : choices) {
        QAction* action = menu->addAction(choice);
        action->setCheckable(true);
        action->setChecked(choice == current);
        // Each action captures its row, column and choice by value, so the pick reports the cell
        // that was pressed.
        connect(action, &QAction::triggered, this, [this, row, col, choice] { requests_.onPickList(row, col, choice); });
    }
    const Rect box = dropDownRect(view().cellRect(row, col));
    menu->popup(viewport()->mapToGlobal(QPoint(box.x, box.bottom())));
    return true;
}

// Only the left button starts a gesture. The grid takes focus only while no edit is open, matching
// the constructor's focus policy.
void GridWidget::press(QMouseEvent* e, bool secondClick) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    if (!controller_.isEditing() && !hasFocus()) setFocus(Qt::MouseFocusReason);
    if (pressDropDown(pos)) return;
    Modifiers mods;
    // Control or Meta both count as the command modifier.
    mods.cmd = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    mods.shift = e->modifiers() & Qt::ShiftModifier;
    gesture_.press(hitAt(pos), mods, secondClick, pos, gestureState());
    // A resize drag previews new sizes, which can change the content extent and so the scroll
    // ranges.
    if (gesture_.drag() == DragKind::Resize) updateScrollRanges();
    viewport()->update();
}

void GridWidget::mousePressEvent(QMouseEvent* e) { press(e, false); }

void GridWidget::mouseDoubleClickEvent(QMouseEvent* e) { press(e, true); }

void GridWidget::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    if (e->buttons() & Qt::LeftButton) {
        // With the button held but no drag running, movement is ignored.
        if (gesture_.drag() == DragKind::None) return;
        const Viewport v = view();
        Hit hit = hitAt(pos);
        // Header drags follow the pointer's column or row wherever it is.
        if (gesture_.drag() == DragKind::ColumnHeader) hit = {HitKind::ColumnHeader, 0, v.colAt(std::max(pos.x(), kRowHeaderWidth))};
        if (gesture_.drag() == DragKind::RowHeader) hit = {HitKind::RowHeader, v.rowAt(std::max(pos.y(), kColumnHeaderHeight)), 0};
        gesture_.move(hit, pos, gestureState());
        if (gesture_.drag() == DragKind::Resize) updateScrollRanges();
        viewport()->update();
        return;
    }
    // Without a button held, only resize hovering is tracked. The cursor changes and a repaint
    // happens only when the hovered column or row changes.
    const Hit hit = hitAt(pos);
    const int col = hit.kind == HitKind::ColumnResize ? hit.col : 0;
    const int row = hit.kind == HitKind::RowResize ? hit.row : 0;
    if (col != hoverCol_ || row != hoverRow_) {
        hoverCol_ = col;
        hoverRow_ = row;
        viewport()->setCursor(col ? Qt::SplitHCursor : row ? Qt::SplitVCursor : Qt::ArrowCursor);
        viewport()->update();
    }
}

void GridWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    gesture_.release(e->position().toPoint(), gestureState());
    // Ranges are updated on every release, since a finished gesture may have changed column or row
    // sizes.
    updateScrollRanges();
    viewport()->update();
}

void GridWidget::contextMenuEvent(QContextMenuEvent* e) {
    // Right clicks bypass press and go straight to the gesture handler with the screen position,
    // for a menu of its own.
    gesture_.rightClick(hitAt(e->pos()), e->globalPos());
    e->accept();  // the system menu never opens over the grid
}

void GridWidget::keyPressEvent(QKeyEvent* e) {
    // Keys sent to the grid while its editor is open belong to the editor. The
    // editor is our child, so a key it left unhandled would bubble back up to
    // here: it ends here instead of bouncing between the two.
    if (controller_.isEditing() && editor_->isVisible()) {
        if (!forwardingToEditor_) {
            forwardingToEditor_ = true;
            QCoreApplication::sendEvent(editor_, e);
            forwardingToEditor_ = false;
        }
        e->accept();
        return;
    }
    KeyPress key;
    key.key = e->key();
    key.text = e->text();
    key.cmd = e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier);
    key.shift = e->modifiers() & Qt::ShiftModifier;
    key.alt = e->modifiers() & Qt::AltModifier;
    // The controller gets keys first. Anything it leaves falls to the scroll area's own key
    // handling.
    if (controller_.handleKey(key, false)) return e->accept();
    QAbstractScrollArea::keyPressEvent(e);
}

void GridWidget::leaveEvent(QEvent* e) {
    // Leaving the widget clears the resize hover so its highlight is not left behind.
    hoverCol_ = hoverRow_ = 0;
    viewport()->update();
    QAbstractScrollArea::leaveEvent(e);
}

}  // namespace qz
