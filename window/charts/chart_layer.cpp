/*
 * Keeps one ChartBox per chart of the active sheet over the grid's viewport. sync runs on document
 * and view changes. It creates a box only when a chart's key changes and builds a new chart
 * drawing only when the type or data changes, then calls place. place runs on scrolling, on
 * viewport resizes and after sync. It positions each box from its anchor, the zoom and the frozen
 * panes. Boxes report back through select and finishGesture, which pass the selection and the new
 * anchors to the controller.
 */
#include "window/charts/chart_layer.h"

#include <QChart>
#include <QEvent>
#include <QScrollBar>
#include <cmath>

#include "window/charts/chart_box.h"
#include "window/charts/chart_drawing.h"
#include "window/controller/document_controller.h"
#include "window/grid/grid_widget.h"

namespace qz {

namespace {

// The key is the chart's id plus its anchor index, or its list position when it has none: id "c1"
// at position 2 without an anchor index gives "c1:2". When two charts share a key, finishGesture
// edits the later one.
std::string chartKey(const SheetChart& chart, std::size_t position) {
    return chart.id + ":" + std::to_string(chart.anchorIndex ? *chart.anchorIndex : static_cast<int>(position));
}

}  // namespace

ChartLayer::ChartLayer(DocumentController& controller, GridWidget& grid)
    : QObject(&grid), controller_(controller), grid_(grid), vars_(themeVars(kDefaultPalette, Theme::Light)) {
    // The viewport's events are watched so a resize can re-place the boxes.
    grid.viewport()->installEventFilter(this);
    connect(&controller, &DocumentController::documentChanged, this, &ChartLayer::sync);
    connect(&controller, &DocumentController::viewChanged, this, &ChartLayer::sync);
    connect(grid.horizontalScrollBar(), &QScrollBar::valueChanged, this, &ChartLayer::place);
    connect(grid.verticalScrollBar(), &QScrollBar::valueChanged, this, &ChartLayer::place);
    sync();
}

ChartLayer::~ChartLayer() = default;

std::vector<ChartBox*> ChartLayer::boxes() const {
    std::vector<ChartBox*> out;
    for (const Entry& e : entries_) out.push_back(e.box.data());
    return out;
}

void ChartLayer::setTheme(const ThemeVars& vars, Theme theme) {
    vars_ = vars;
    theme_ = theme;
    for (Entry& e : entries_) {
        // Boxes already deleted are skipped; an existing chart is restyled in place, so builds_
        // does not grow.
        if (!e.box) continue;
        if (QChart* chart = e.box->chart()) styleChart(chart, theme);
        e.box->setLook(vars, theme, e.box->selected(), e.type.value_or(ChartType::Unknown));
    }
}

void ChartLayer::sync() {
    const Workbook* wb = controller_.workbook();
    const Sheet* sheet = controller_.activeSheet();
    // Without a workbook or sheet the count is 0, and the trimming below removes every box.
    const std::size_t count = wb && sheet ? sheet->charts->size() : 0;
    // Every edit makes a new copy of the sheet; only a switch to another
    // sheet gives other boxes.
    if (controller_.activeSheetIndex() != sheetShown_) {
        for (Entry& e : entries_) delete e.box.data();
        entries_.clear();
        sheetShown_ = controller_.activeSheetIndex();
    }
    while (entries_.size() > count) {
        delete entries_.back().box.data();
        entries_.pop_back();
    }
    const auto selected = controller_.selectedChart();
    for (std::size_t i = 0; i < count; ++i) {
        const SheetChart& chart = (*sheet->charts)[i];
        // Entries grow one at a time, since entries_ always has at least i elements here.
        if (i == entries_.size()) entries_.push_back({});
        Entry& e = entries_[i];
        std::string key = chartKey(chart, i);
        ChartData data = chartData(*wb, *sheet, chart);
        // A new key means a new box, and clearing the type forces a chart build for it below.
        if (!e.box || e.key != key) {
            delete e.box.data();
            e.box = new ChartBox(*this, key, grid_.viewport());
            e.box->show();
            e.key = key;
            e.type.reset();
        }
        // The box has no chart right after it is created, so the chart is always built then;
        // builds_ counts every build.
        if (e.type != chart.type || !(e.data == data) || !e.box->chart()) {
            e.type = chart.type;
            e.data = std::move(data);
            e.box->setChart(makeChart(e.data, chart.type, theme_), e.data);
            ++builds_;
        }
        e.box->setLook(vars_, theme_, selected && *selected == key, chart.type);
    }
    place();
}

void ChartLayer::place() {
    const Sheet* sheet = controller_.activeSheet();
    if (!sheet || entries_.empty()) return;
    const grid::Viewport view = grid_.view();
    const double zoom = view.geometry().zoom;
    // The loop stops at the shorter list because a scroll can call place before sync has caught up
    // with a changed sheet.
    for (std::size_t i = 0; i < entries_.size() && i < sheet->charts->size(); ++i) {
        const SheetChart& chart = (*sheet->charts)[i];
        if (!entries_[i].box) continue;
        // The box's size comes from the anchor in unzoomed sheet pixels and is scaled by the zoom.
        // Its corner is the anchor cell's edge in the view plus the zoomed offset inside that
        // cell; the anchor's column and row are passed plus one, the numbering in which they are
        // compared with the view's freeze counts below.
        const PixelRect r = anchorRect(*sheet, chart.from, chart.to);
        const int x = view.colX(chart.from.col + 1) + int(std::lround(chart.from.colOffPx * zoom));
        const int y = view.rowY(chart.from.row + 1) + int(std::lround(chart.from.rowOffPx * zoom));
        // A box anchored past the frozen panes scrolls under them; every box stays below and right of the headers.
        const int left = grid::kRowHeaderWidth + (chart.from.col + 1 > view.freezeCol() ? view.frozenWidth() : 0);
        const int top = grid::kColumnHeaderHeight + (chart.from.row + 1 > view.freezeRow() ? view.frozenHeight() : 0);
        const QRect cellArea(QPoint(left, top), QPoint(view.width() - 1, view.height() - 1));
        entries_[i].box->setPlace(QRect(x, y, int(std::lround(r.w * zoom)), int(std::lround(r.h * zoom))), zoom,
                                  cellArea);
    }
}

bool ChartLayer::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed, never consumed, so the viewport still handles its own resize.
    if (event->type() == QEvent::Resize) place();
    return QObject::eventFilter(watched, event);
}

void ChartLayer::select(const std::string& key) {
    // The selection is only set when it changes.
    if (controller_.selectedChart() != key) controller_.setSelectedChart(key);
}

void ChartLayer::finishGesture(const std::string& key, const PixelRect& start, const PixelRect& preview) {
    const Sheet* sheet = controller_.activeSheet();
    if (!sheet) return;
    // The chart is looked up by key again, because the sheet may have changed since the press; if
    // none matches, nothing is stored.
    std::optional<std::size_t> index;
    for (std::size_t i = 0; i < sheet->charts->size(); ++i)
        if (chartKey((*sheet->charts)[i], i) == key) index = i;
    if (!index) return;
    const double zoom = grid_.view().geometry().zoom;
    const SheetChart& chart = (*sheet->charts)[*index];
    const PixelRect old = anchorRect(*sheet, chart.from, chart.to);
    // The preview's travel and growth, in unzoomed sheet pixels.
    const PixelRect moved{old.x + (preview.x - start.x) / zoom, old.y + (preview.y - start.y) / zoom,
                          old.w + (preview.w - start.w) / zoom, old.h + (preview.h - start.h) / zoom};
    // Only indices are captured, so the edit works on the sheet of the workbook it is given and
    // not on the `sheet` pointer read above.
    const auto sheetIndex = static_cast<std::size_t>(controller_.activeSheetIndex());
    const std::size_t at = *index;
    controller_.edit([&](Workbook& wb) {
        Sheet& s = wb.mutSheet(sheetIndex);
        // The new rectangle is turned back into cell anchors, and both flags mark the chart and
        // the sheet's drawings as changed.
        const AnchorPair anchors = rectToAnchors(s, moved.x, moved.y, moved.w, moved.h);
        SheetChart& c = s.charts.mut()[at];
        c.from = anchors.from;
        c.to = anchors.to;
        c.dirtyAnchor = true;
        s.dirtyDrawings = true;
    });
}

}  // namespace qz
