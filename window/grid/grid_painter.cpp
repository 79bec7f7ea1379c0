// The cell layer: four panes (scrolling, frozen rows, frozen columns, frozen
// corner), each drawing gridlines, then its cells and merges, then the text
// of cells spilling over empty neighbours.
#include "window/grid/grid_painter.h"

#include <QFontMetrics>
#include <cmath>

#include "engine/format/fit_width.h"
#include "window/appearance/palettes.h"
#include "window/grid/text_cache.h"

namespace qz::grid {

namespace {

// Inset in pixels between a cell's edge and its text. It applies on each side when aligning, when
// deciding whether text overflows, and as the room a number is refitted to.
constexpr int kTextPadding = 3;

// One region of the body to paint. It holds the inclusive row and column spans it covers, the
// widget rectangle its drawing is clipped to, and whether it is frozen, which is passed on to
// cellLook for each of its cells.
struct Pane {
    Span rows, cols;
    QRect clip;
    bool frozen = false;
};

// Parses an optional CSS colour string. An absent or unparsable value yields the fallback, so a
// bad colour in the sheet draws as the default instead of as an invalid QColor.
QColor colorOf(const std::optional<std::string>& text, const QColor& fallback) {
    if (!text) return fallback;
    const QColor c = cssColor(QString::fromStdString(*text));
    return c.isValid() ? c : fallback;
}

// The one cache shared by fontFor, drawLine and the number refit, created on first use and emptied
// by resetTextCache.
TextCache& textCache() {
    static TextCache cache;
    return cache;
}

// The cache's font id of a look at a zoom; the last answer is remembered,
// since neighbouring cells mostly share their font.
int fontFor(const CellLook& look, double zoom) {
    // The key of the last lookup together with the cache generation it was answered in. An id of
    // -1 marks an empty memo, so the first call always asks the cache.
    struct Memo {
        std::string name;
        double size = -1, zoom = -1;
        int flags = -1, id = -1, generation = -1;
    };
    static Memo memo;
    // Packs the four style switches into bits, so bold italic gives 3. A memoised id is reused
    // only when name, size, zoom and these bits all match.
    const int flags = (look.bold ? 1 : 0) | (look.italic ? 2 : 0) | (look.underline ? 4 : 0) | (look.strike ? 8 : 0);
    // Comparing the generation makes a memo taken before the cache changed miss, instead of
    // handing back an id from an older generation.
    if (memo.id >= 0 && memo.generation == textCache().generation() && memo.size == look.fontSize && memo.zoom == zoom &&
        memo.flags == flags && memo.name == look.fontName)
        return memo.id;
    const int id = textCache().fontId(cellFont(look, zoom));
    memo = {look.fontName, look.fontSize, zoom, flags, id, textCache().generation()};
    return memo.id;
}

// One line of text from its cached glyph runs, aligned in the box; clipped
// to the box only when it does not fit (and `clip` asks for it).
void drawLine(QPainter& p, const QString& text, int fontId, const QRect& box, HAlign h, VAlign v, bool clip) {
    TextCache& cache = textCache();
    const TextCache::Shaped& shaped = cache.shaped(text, fontId);
    const qreal height = cache.ascent(fontId) + cache.descent(fontId);
    // Left alignment is the default. For a box at x 0, 100 px wide, with a 40 px run, right
    // alignment starts at 100 - 3 - 40 = 57 and centring starts at 30, which ignores the padding.
    qreal x = box.x() + kTextPadding;
    if (h == HAlign::Right) x = box.x() + box.width() - kTextPadding - shaped.width;
    else if (h == HAlign::Center) x = box.x() + (box.width() - shaped.width) / 2;
    // Middle is the default, centring ascent plus descent in the box. Top and Bottom keep a 1 px
    // margin from the box edge.
    qreal y = box.y() + (box.height() - height) / 2;
    if (v == VAlign::Top) y = box.y() + 1;
    else if (v == VAlign::Bottom) y = box.y() + box.height() - 1 - height;
    // The line overflows when it is wider than the box less both paddings, or taller than the box.
    // A clip is pushed only in that case, so lines that fit skip the save, clip and restore.
    const bool overflows = shaped.width > box.width() - 2 * kTextPadding || height > box.height();
    if (clip && overflows) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
    }
    for (const QGlyphRun& run : shaped.runs) p.drawGlyphRun(QPointF(x, y), run);
    if (clip && overflows) p.restore();
}

// Maps the look's alignments to Qt alignment flags for QPainter::drawText. This is used by wrapped
// and stacked text, which do not go through the glyph cache.
int alignmentFlags(const CellLook& look) {
    int f = 0;
    switch (look.hAlign) {
        case HAlign::Left: f |= Qt::AlignLeft; break;
        case HAlign::Center: f |= Qt::AlignHCenter; break;
        case HAlign::Right: f |= Qt::AlignRight; break;
    }
    switch (look.vAlign) {
        case VAlign::Top: f |= Qt::AlignTop; break;
        case VAlign::Middle: f |= Qt::AlignVCenter; break;
        case VAlign::Bottom: f |= Qt::AlignBottom; break;
    }
    return f;
}

// Each side present in the look's border becomes a 1 px line in its colour, or black when the
// colour is empty or invalid. Right and bottom sit on r.right() and r.bottom(), the last pixels
// inside r, which are the same pixels the pane's gridlines use.
void drawBorders(QPainter& p, const CellLook& look, const QRect& r) {
    for (const auto& [side, line] : look.border.sides) {
        const QColor c = colorOf(line.color.empty() ? std::nullopt : std::optional<std::string>(line.color), Qt::black);
        switch (side) {
            case BorderEdge::Left: p.fillRect(r.x(), r.y(), 1, r.height(), c); break;
            case BorderEdge::Right: p.fillRect(r.right(), r.y(), 1, r.height(), c); break;
            case BorderEdge::Top: p.fillRect(r.x(), r.y(), r.width(), 1, c); break;
            case BorderEdge::Bottom: p.fillRect(r.x(), r.bottom(), r.width(), 1, c); break;
        }
    }
}

// Only called for a non-zero rotation. The text is clipped to the cell, and the painter state is
// restored afterwards, so the translation and rotation do not leak to later cells.
void drawRotated(QPainter& p, const CellLook& look, const QRect& r, const QString& text) {
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    // Rotation 255 stacks the characters one per line. They are centred horizontally, and only the
    // look's vertical alignment is kept. Every other non-zero rotation is drawn as the same
    // quarter turn.
    if (look.rotation == 255) {
        QString stacked;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (i) stacked += QLatin1Char('\n');
            stacked += text[i];
        }
        p.drawText(r.adjusted(kTextPadding, 1, -kTextPadding, -1), Qt::AlignHCenter | (alignmentFlags(look) & Qt::AlignVertical_Mask), stacked);
    } else {
        // Vertical text reads top to bottom: turned a quarter clockwise.
        p.translate(r.center().x() + 1, r.center().y() + 1);
        p.rotate(90);
        // After turning, width and height swap. The text box is therefore as wide as the cell is
        // tall, and it is centred on the translated origin.
        const QRect turned(-r.height() / 2, -r.width() / 2, r.height(), r.width());
        p.drawText(turned.adjusted(kTextPadding, 0, -kTextPadding, 0), Qt::AlignVCenter | Qt::AlignHCenter, text);
    }
    p.restore();
}

// Text of a spilling cell, held back until every cell and merge of the pane is drawn. This keeps
// later backgrounds in the loop from covering it.
struct SpillText {
    CellLook look;
    QRect rect;  // the cell's box widened over the covered neighbours
};

// Background, borders and (unless it spills) text of one cell or merge.
void drawCell(QPainter& p, const GridScene& scene, const LookContext& ctx, const Viewport& view, int row, int col,
              const QRect& r, const CellRange& span, bool frozen, std::vector<SpillText>& spills) {
    const CellLook look = cellLook(*scene.workbook, *scene.sheet, row, col, ctx, frozen);
    if (look.background) {
        // Band and frozen-pane colours stand in for the sheet's own background,
        // so the cell keeps its gridlines; a fill of the cell's own covers them.
        const bool sheetColour = *look.background == ctx.bandColor || *look.background == ctx.gridBackground;
        // A band colour in a 1 px-smaller box leaves the right and bottom gridline pixels showing.
        // A fill of the cell's own covers the whole box, lines included.
        p.fillRect(sheetColour && scene.sheet->showGridLines ? r.adjusted(0, 0, -1, -1) : r,
                   colorOf(look.background, Qt::transparent));
    }
    // A merge is one cell: no gridlines inside it, its own edges kept.
    else if (span.r1 != span.r2 || span.c1 != span.c2) p.fillRect(r.adjusted(0, 0, -1, -1), scene.vars.gridBg);
    drawBorders(p, look, r);
    if (look.text.empty()) return;
    const QString text = QString::fromStdString(look.text);
    const double zoom = view.geometry().zoom;
    p.setPen(colorOf(look.textColor, scene.vars.text));
    // Numbers go through the glyph cache. Rotated numbers take the rotated path below instead.
    if (look.number && look.rotation == 0) {
        // Numbers neither spill nor wrap: they are refitted to their own box.
        const int font = fontFor(look, zoom);
        const double room = r.width() - 2 * kTextPadding;
        // A number that fits is drawn as it is. Otherwise fitNumberText is given the room and a
        // measurer built on the same cached shaping, so its judgement of width matches what
        // drawLine will draw.
        if (textCache().shaped(text, font).width <= room) return drawLine(p, text, font, r, look.hAlign, look.vAlign, true);
        const std::string fitted = fitNumberText(*look.number, look.numFmt, room, [font](std::string_view t) {
            return static_cast<double>(textCache().shaped(QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size())), font).width);
        });
        return drawLine(p, QString::fromStdString(fitted), font, r, look.hAlign, look.vAlign, true);
    }
    // drawText uses the painter's font, so the font is set only for the rotated and wrapped paths.
    // The glyph-run paths carry their font in the cache id.
    if (look.rotation != 0 || look.wrap) p.setFont(cellFont(look, zoom));
    if (look.rotation != 0) return drawRotated(p, look, r, text);
    // Wrapped text breaks at words inside the padded box and is clipped to the cell, so it never
    // spills.
    if (look.wrap) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
        p.drawText(r.adjusted(kTextPadding, 1, -kTextPadding, -1), alignmentFlags(look) | Qt::TextWordWrap, text);
        p.restore();
        return;
    }
    // Spill is decided from an estimated width rather than from shaped text. spillOf returns pixel
    // amounts by which the box may widen to the left and right, given the row, the cell's column
    // span and its alignment.
    const double estimate = estimatedTextWidth(look.text, look.fontSize, zoom);
    const Spill spill = spillOf(*scene.sheet, view.geometry().cols, row, span.c1, span.c2, estimate, look.hAlign);
    // Any spill defers the text with the widened box. Otherwise the text is drawn now, clipped to
    // its own box.
    if (spill.left > 0 || spill.right > 0) {
        spills.push_back({look, r.adjusted(-spill.left, 0, spill.right, 0)});
        return;
    }
    drawLine(p, text, fontFor(look, zoom), r, look.hAlign, look.vAlign, true);
}

// Spilled text is drawn without a box clip. Text longer than the estimate can therefore run past
// the widened box, and is limited only by the pane's clip.
void drawSpill(QPainter& p, const SpillText& s, const GridScene& scene, double zoom) {
    p.setPen(colorOf(s.look.textColor, scene.vars.text));
    drawLine(p, QString::fromStdString(s.look.text), fontFor(s.look, zoom), s.rect, s.look.hAlign, s.look.vAlign, false);
}

void paintPane(QPainter& p, const Viewport& view, const GridScene& scene, const LookContext& ctx, const Pane& pane) {
    // An empty row or column span, or an empty clip, paints nothing. The pane's save and restore
    // then also never happen.
    if (pane.rows.first > pane.rows.last || pane.cols.first > pane.cols.last || pane.clip.isEmpty()) return;
    const Sheet& sheet = *scene.sheet;
    const Axis& cols = view.geometry().cols;
    const Axis& rows = view.geometry().rows;
    p.save();
    // Clipping to the pane keeps scrolled cells from drawing into the frozen panes. The save and
    // restore confine that clip to this pane.
    p.setClipRect(pane.clip);

    if (sheet.showGridLines) {
        const QColor line = scene.vars.gridLine;
        // Gridlines run from the top of the first row to the bottom of the last row of the pane.
        // Each line is the last pixel column or row of a visible column or row. Zero-size ones are
        // skipped, so hidden columns add no doubled line.
        const int top = view.rowY(pane.rows.first), bottom = view.rowY(pane.rows.last) + rows.size(pane.rows.last);
        const int left = view.colX(pane.cols.first), right = view.colX(pane.cols.last) + cols.size(pane.cols.last);
        for (int c = pane.cols.first; c <= pane.cols.last; ++c)
            if (cols.size(c) > 0) p.fillRect(view.colX(c) + cols.size(c) - 1, top, 1, bottom - top, line);
        for (int r = pane.rows.first; r <= pane.rows.last; ++r)
            if (rows.size(r) > 0) p.fillRect(left, view.rowY(r) + rows.size(r) - 1, right - left, 1, line);
    }

    std::vector<SpillText> spills;
    // When the sheet has no merges, the per-cell mergeTopLeft lookup is skipped altogether.
    const bool anyMerges = !sheet.merges->empty();
    for (int r = pane.rows.first; r <= pane.rows.last; ++r) {
        const int h = rows.size(r);
        if (h == 0) continue;
        const int y = view.rowY(r);
        for (int c = pane.cols.first; c <= pane.cols.last; ++c) {
            const int w = cols.size(c);
            if (w == 0) continue;
            if (anyMerges && sheet.mergeTopLeft(r, c)) continue;  // merges are drawn whole below
            drawCell(p, scene, ctx, view, r, c, QRect(view.colX(c), y, w, h), CellRange{r, c, r, c}, pane.frozen, spills);
        }
    }
    // Each merge is normalised so reversed corners still work. Merges wholly outside the pane's
    // spans, or with a zero-size box, are skipped. The rest are drawn once as a single cell over
    // their full box, which the pane clip may cut.
    for (const CellRange& raw : sheet.merges.get()) {
        const CellRange m = normalizeRange(raw);
        if (m.r2 < pane.rows.first || m.r1 > pane.rows.last || m.c2 < pane.cols.first || m.c1 > pane.cols.last) continue;
        const Rect box = view.rangeRect(m);
        if (box.w == 0 || box.h == 0) continue;
        drawCell(p, scene, ctx, view, m.r1, m.c1, QRect(box.x, box.y, box.w, box.h), m, pane.frozen, spills);
    }
    // Spills are drawn last, after merges, so spilled text lies over the neighbouring backgrounds
    // it crosses.
    for (const SpillText& s : spills) drawSpill(p, s, scene, view.geometry().zoom);
    p.restore();
}

}  // namespace

QFont cellFont(const CellLook& look, double zoom) {
    QFont f;
    // Verdana and then the generic sans-serif family are the fallbacks when the cell's font name
    // is not installed.
    f.setFamilies({QString::fromStdString(look.fontName), QStringLiteral("Verdana"), QStringLiteral("sans-serif")});
    // Points as the screen counts them (96 per inch), whatever the device's own resolution.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(look.fontSize * zoom * 96.0 / 72.0))));
    f.setBold(look.bold);
    f.setItalic(look.italic);
    f.setUnderline(look.underline);
    f.setStrikeOut(look.strike);
    return f;
}

// fontFor's memo compares the cache generation before reusing an id.
void resetTextCache() { textCache().clear(); }

Rect dropDownRect(const Rect& cell) {
    const int size = 16;
    // A 16 px square inside the cell's bottom-right corner. GridWidget::pressDropDown tests
    // presses against this same rectangle.
    return {cell.right() - size, cell.bottom() - size, size, size};
}

void paintCells(QPainter& p, const Viewport& view, const GridScene& scene) {
    const int left = kRowHeaderWidth, top = kColumnHeaderHeight;
    const int fw = view.frozenWidth(), fh = view.frozenHeight();
    // The body ends at whichever comes first: the sheet's last column or row after scrolling, or
    // the widget edge. Anything beyond stays the sunken background paintGrid filled.
    const int extentRight = std::min(view.width(), left + view.geometry().cols.total() - view.scrollX());
    const int extentBottom = std::min(view.height(), top + view.geometry().rows.total() - view.scrollY());
    const Span colSpan = view.colSpan(), rowSpan = view.rowSpan();
    // Row and column numbers start at 1. A freeze index of 0 gives the empty span {1, 0}, and
    // those panes are not painted.
    const Span frozenCols{1, view.freezeCol()}, frozenRows{1, view.freezeRow()};
    // The body is never smaller than the frozen area, even when the sheet's content ends inside
    // it.
    const int bodyRight = std::max(extentRight, left + fw), bodyBottom = std::max(extentBottom, top + fh);

    const LookContext ctx = scene.lookContext();
    // The four pane clips do not overlap and together tile the body. Each pane's gridlines and
    // spills stay inside its own region.
    p.fillRect(QRect(QPoint(left, top), QPoint(bodyRight - 1, bodyBottom - 1)), scene.vars.gridBg);
    paintPane(p, view, scene, ctx, {rowSpan, colSpan, QRect(QPoint(left + fw, top + fh), QPoint(bodyRight - 1, bodyBottom - 1)), false});
    if (view.freezeRow() > 0)
        paintPane(p, view, scene, ctx, {frozenRows, colSpan, QRect(QPoint(left + fw, top), QPoint(bodyRight - 1, top + fh - 1)), true});
    if (view.freezeCol() > 0)
        paintPane(p, view, scene, ctx, {rowSpan, frozenCols, QRect(QPoint(left, top + fh), QPoint(left + fw - 1, bodyBottom - 1)), true});
    if (view.freezeRow() > 0 && view.freezeCol() > 0)
        paintPane(p, view, scene, ctx, {frozenRows, frozenCols, QRect(left, top, fw, fh), true});
}

void paintGrid(QPainter& p, const Viewport& view, const GridScene& scene) {
    // The whole widget is filled first, so with no workbook or sheet it shows only the sunken
    // colour. Headers are painted last, on top of cells and overlays.
    p.fillRect(QRect(0, 0, view.width(), view.height()), scene.vars.bgSunken);
    if (!scene.workbook || !scene.sheet) return;
    paintCells(p, view, scene);
    paintOverlays(p, view, scene);
    paintHeaders(p, view, scene);
}

}  // namespace qz::grid
