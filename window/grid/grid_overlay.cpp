// The layers above the cells: selection tint and boxes, the active cell,
// formula reference boxes, the fill preview and handle, the freeze lines,
// list drop-downs, and the header strips with their resize highlight.
#include <QPainterPath>

#include "engine/edits/validation.h"
#include "engine/model/address.h"
#include "window/grid/grid_painter.h"

namespace qz::grid {

namespace {

// One fixed accent colour, used with low alpha for the earlier selection ranges and the fill
// preview.
const QColor kTeal(0x5c, 0xb1, 0xab);

// c is taken by value, so the caller's colour is left unchanged.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

QRect toQRect(const Rect& r) { return QRect(r.x, r.y, r.w, r.h); }

// An outline of `width` pixels drawn inside the box.
void outline(QPainter& p, const QRect& r, int width, const QColor& c) {
    // QRect's right() and bottom() are the last pixels inside, so the strips stay within r.
    // Example: on a 10 × 10 box with width 2, the bottom strip covers rows 8 and 9.
    if (r.isEmpty()) return;
    p.fillRect(r.x(), r.y(), r.width(), width, c);
    p.fillRect(r.x(), r.bottom() - width + 1, r.width(), width, c);
    p.fillRect(r.x(), r.y(), width, r.height(), c);
    p.fillRect(r.right() - width + 1, r.y(), width, r.height(), c);
}

void dashed(QPainter& p, const QRect& r, const QColor& c) {
    QPen pen(c, 1, Qt::DashLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Shrunk by one pixel so the 1-pixel pen's stroke stays inside r.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

// Calls fn(rows, cols, clip) for each pane: scrolling, frozen rows, frozen columns, corner.
template <class Fn>
void forEachPane(const Viewport& view, Fn fn) {
    const int left = kRowHeaderWidth, top = kColumnHeaderHeight, fw = view.frozenWidth(), fh = view.frozenHeight();
    const Span cols = view.colSpan(), rows = view.rowSpan();
    // The frozen panes always cover items 1..freeze. Each pane gets its own clip, and the four
    // clips do not overlap.
    const Span fcols{1, view.freezeCol()}, frows{1, view.freezeRow()};
    fn(rows, cols, QRect(QPoint(left + fw, top + fh), QPoint(view.width() - 1, view.height() - 1)));
    if (view.freezeRow() > 0) fn(frows, cols, QRect(QPoint(left + fw, top), QPoint(view.width() - 1, top + fh - 1)));
    if (view.freezeCol() > 0) fn(rows, fcols, QRect(QPoint(left, top + fh), QPoint(left + fw - 1, view.height() - 1)));
    // The corner pane exists only when rows and columns are both frozen.
    if (view.freezeRow() > 0 && view.freezeCol() > 0) fn(frows, fcols, QRect(left, top, fw, fh));
}

// True when any range covers the column, whatever its rows; the column header is then drawn
// highlighted.
bool columnActive(const Selection& sel, int col) {
    for (const CellRange& raw : sel.ranges) {
        const CellRange r = normalizeRange(raw);
        if (col >= r.c1 && col <= r.c2) return true;
    }
    return false;
}

bool rowActive(const Selection& sel, int row) {
    for (const CellRange& raw : sel.ranges) {
        const CellRange r = normalizeRange(raw);
        if (row >= r.r1 && row <= r.r2) return true;
    }
    return false;
}

void paintSelection(QPainter& p, const Viewport& view, const GridScene& scene) {
    // Ranges as they show: grown over the merges they touch; the active cell's
    // merge is the active cell, never tinted.
    Selection sel = scene.selection;
    for (CellRange& r : sel.ranges) r = withWholeMerges(*scene.sheet, r);
    const CellRange active = withWholeMerges(*scene.sheet, {sel.active.row, sel.active.col, sel.active.row, sel.active.col});
    const Axis& cols = view.geometry().cols;
    const Axis& rows = view.geometry().rows;
    forEachPane(view, [&](Span rs, Span cs, QRect clip) {
        p.save();
        p.setClipRect(clip);
        for (int r = rs.first; r <= rs.last; ++r) {
            // Hidden rows and rows outside every range are skipped before the per-cell loop.
            if (rows.size(r) == 0 || !rowActive(sel, r)) continue;
            for (int c = cs.first; c <= cs.last; ++c) {
                // Hidden columns and the active cell's merge stay untinted.
                if (cols.size(c) == 0 || rangeContains(r, c, active)) continue;
                if (selectionContains(r, c, sel))
                    p.fillRect(view.colX(c), view.rowY(r), cols.size(c), rows.size(r), scene.vars.selectionFill);
            }
        }
        p.restore();
    });
    // Every range but the last gets a faint fill and a 1-pixel box. The last range gets the
    // 2-pixel accent outline.
    for (std::size_t i = 0; i + 1 < sel.ranges.size(); ++i) {
        const QRect box = toQRect(view.rangeRect(sel.ranges[i]));
        p.fillRect(box, withAlpha(kTeal, 0.06));
        outline(p, box, 1, withAlpha(kTeal, 0.70));
    }
    if (!sel.ranges.empty()) outline(p, toQRect(view.rangeRect(sel.ranges.back())), 2, scene.vars.accentFill);
    // The active cell's outline is drawn last, on top of the range boxes.
    outline(p, toQRect(view.rangeRect(active)), 2, scene.vars.accentFill);
}

void paintDropDowns(QPainter& p, const Viewport& view, const GridScene& scene) {
    const Sheet& sheet = *scene.sheet;
    // Sheets without validations return before any font or pane setup.
    if (sheet.validations->empty()) return;
    const Axis& cols = view.geometry().cols;
    const Axis& rows = view.geometry().rows;
    // Items are read once per validation per frame.
    std::vector<std::pair<ListValidation, bool>> offered;
    auto hasItems = [&](const ListValidation& v) {
        // A linear search over validations already seen, compared with ==. Each distinct
        // validation's item list is read at most once per call.
        for (const auto& [known, nonEmpty] : offered)
            if (known == v) return nonEmpty;
        const bool nonEmpty = !listItems(*scene.workbook, sheet, v).empty();
        offered.emplace_back(v, nonEmpty);
        return nonEmpty;
    };
    QFont font;
    font.setPixelSize(10);
    p.setFont(font);
    forEachPane(view, [&](Span rs, Span cs, QRect clip) {
        p.save();
        p.setClipRect(clip);
        for (int r = rs.first; r <= rs.last; ++r) {
            if (rows.size(r) == 0) continue;
            for (int c = cs.first; c <= cs.last; ++c) {
                if (cols.size(c) == 0) continue;
                const auto v = validationAt(sheet, r, c);
                // Cells with no list validation, or with an empty list, get no button.
                if (!v || !hasItems(*v)) continue;
                const QRect box = toQRect(dropDownRect(view.cellRect(r, c)));
                p.fillRect(box, scene.vars.bgControl);
                outline(p, box, 1, scene.vars.border);
                p.setPen(scene.vars.textMuted);
                p.drawText(box, Qt::AlignCenter, QStringLiteral("▾"));
            }
        }
        p.restore();
    });
}

}  // namespace

void paintOverlays(QPainter& p, const Viewport& view, const GridScene& scene) {
    p.save();
    // Clipped to the cell area, so no overlay spills over the header strips.
    p.setClipRect(QRect(QPoint(kRowHeaderWidth, kColumnHeaderHeight), QPoint(view.width() - 1, view.height() - 1)));
    paintSelection(p, view, scene);
    for (const FormulaReference& ref : scene.boxes) {
        // Colours depend on the reference's position, on whether it is external, and on the dark
        // theme.
        const ReferenceColors colors = referenceColors(ref.position, ref.external, scene.dark);
        const QRect box = toQRect(view.rangeRect(ref.rect));
        p.fillRect(box, colors.tint);
        outline(p, box, 2, colors.border);
    }
    if (scene.referenceDrag) dashed(p, toQRect(view.rangeRect(*scene.referenceDrag)), scene.vars.accent);
    if (scene.fillPreview) {
        const QRect box = toQRect(view.rangeRect(*scene.fillPreview));
        p.fillRect(box, withAlpha(kTeal, 0.08));
        dashed(p, box, scene.vars.accent);
    }
    if (scene.listDropDowns) paintDropDowns(p, view, scene);
    // The handle is a kFillHandleSize square centred on the range's bottom-right corner. It is
    // filled with paper colour, then with accent one pixel in, which leaves a thin paper rim.
    if (const auto range = scene.fillHandleRange()) {
        const Rect box = view.rangeRect(*range);
        const QRect handle(box.right() - kFillHandleSize / 2, box.bottom() - kFillHandleSize / 2, kFillHandleSize,
                           kFillHandleSize);
        p.fillRect(handle, scene.vars.bgPaper);
        p.fillRect(handle.adjusted(1, 1, -1, -1), scene.vars.accentFill);
    }
    p.restore();

    // Freeze lines stay in place while the panes scroll, and end with the sheet.
    const int bottom = std::min(view.height(), kColumnHeaderHeight + view.geometry().rows.total() - view.scrollY());
    // Where the sheet's last row and column end on screen, capped at the widget. Example: rows
    // totalling 500 px with scrollY 100 give 24 + 400 = 424 in a taller window.
    const int right = std::min(view.width(), kRowHeaderWidth + view.geometry().cols.total() - view.scrollX());
    if (view.freezeCol() > 0)
        p.fillRect(kRowHeaderWidth + view.frozenWidth() - 1, kColumnHeaderHeight, 2, bottom - kColumnHeaderHeight,
                   scene.vars.accentFill);
    if (view.freezeRow() > 0)
        p.fillRect(kRowHeaderWidth, kColumnHeaderHeight + view.frozenHeight() - 1, right - kRowHeaderWidth, 2,
                   scene.vars.accentFill);
}

void paintHeaders(QPainter& p, const Viewport& view, const GridScene& scene) {
    const ThemeVars& v = scene.vars;
    const Axis& cols = view.geometry().cols;
    const Axis& rows = view.geometry().rows;
    QFont normal, bold;
    normal.setPixelSize(10);
    bold.setPixelSize(10);
    bold.setBold(true);
    const int fw = view.frozenWidth(), fh = view.frozenHeight();

    // Both strips get their background first; headers for hidden items are skipped below, so the
    // gaps keep this colour.
    p.fillRect(kRowHeaderWidth, 0, view.width() - kRowHeaderWidth, kColumnHeaderHeight, v.gridHeaderBg);
    p.fillRect(0, kColumnHeaderHeight, kRowHeaderWidth, view.height() - kColumnHeaderHeight, v.gridHeaderBg);

    auto columnHeaders = [&](Span span, QRect clip) {
        p.save();
        p.setClipRect(clip);
        for (int c = span.first; c <= span.last; ++c) {
            const int w = cols.size(c);
            if (w == 0) continue;
            const QRect r(view.colX(c), 0, w, kColumnHeaderHeight);
            const bool active = columnActive(scene.selection, c);
            if (active) p.fillRect(r, v.bgSunken);
            // Each header draws its own right and bottom border lines.
            p.fillRect(r.right(), 0, 1, r.height(), v.border);
            p.fillRect(r.x(), r.bottom(), w, 1, v.border);
            p.setFont(active ? bold : normal);
            p.setPen(active ? v.text : v.textMuted);
            p.drawText(r, Qt::AlignCenter, QString::fromStdString(columnLetters(c)));
            // The hover highlight is 2 * kResizeGrip wide and straddles the column's right edge.
            if (c == scene.hoverResizeCol) p.fillRect(r.right() - kResizeGrip + 1, 0, 2 * kResizeGrip, r.height(), v.accentFill);
        }
        p.restore();
    };
    auto rowHeaders = [&](Span span, QRect clip) {
        p.save();
        p.setClipRect(clip);
        for (int r = span.first; r <= span.last; ++r) {
            const int h = rows.size(r);
            if (h == 0) continue;
            const QRect box(0, view.rowY(r), kRowHeaderWidth, h);
            const bool active = rowActive(scene.selection, r);
            if (active) p.fillRect(box, v.bgSunken);
            p.fillRect(box.right(), box.y(), 1, h, v.border);
            p.fillRect(0, box.bottom(), kRowHeaderWidth, 1, v.border);
            // Short rows (low zoom) get smaller numbers, so neighbours never overlap.
            QFont font = active ? bold : normal;
            // Example: a 9 px row gets a 7 px font. A 6 px row gives size 4, so its number is
            // skipped.
            const int size = std::min(10, h - 2);
            font.setPixelSize(std::max(1, size));
            p.setFont(font);
            p.setPen(active ? v.text : v.textMuted);
            if (size >= 5) p.drawText(box, Qt::AlignCenter, QString::number(r));
            if (r == scene.hoverResizeRow) p.fillRect(0, box.bottom() - kResizeGrip + 1, box.width(), 2 * kResizeGrip, v.accentFill);
        }
        p.restore();
    };
    const int right = view.width() - 1, bottom = view.height() - 1;
    // The scrolling strips are drawn first, then the frozen ones. The clips do not overlap.
    columnHeaders(view.colSpan(), QRect(QPoint(kRowHeaderWidth + fw, 0), QPoint(right, kColumnHeaderHeight - 1)));
    if (view.freezeCol() > 0) columnHeaders({1, view.freezeCol()}, QRect(kRowHeaderWidth, 0, fw, kColumnHeaderHeight));
    rowHeaders(view.rowSpan(), QRect(QPoint(0, kColumnHeaderHeight + fh), QPoint(kRowHeaderWidth - 1, bottom)));
    if (view.freezeRow() > 0) rowHeaders({1, view.freezeRow()}, QRect(0, kColumnHeaderHeight, kRowHeaderWidth, fh));

    const QRect corner(0, 0, kRowHeaderWidth, kColumnHeaderHeight);
    // The corner gets the header background and the same right and bottom border lines as the
    // headers.
    p.fillRect(corner, v.gridHeaderBg);
    p.fillRect(corner.right(), 0, 1, corner.height(), v.border);
    p.fillRect(0, corner.bottom(), corner.width(), 1, v.border);
}

}  // namespace qz::grid
