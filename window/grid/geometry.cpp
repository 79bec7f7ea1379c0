/*
 * Converts stored column widths (characters) and row heights (points) into unzoomed pixels, then
 * builds one Axis of running edges per direction at a zoom, with resize-preview pixels replacing
 * stored sizes. buildGeometry produces the SheetGeometry. GeometryCache returns the last one it
 * built until one of its inputs changes. visibleSpan and Axis::indexAt search those edges by
 * bisection. extentFilling adds columns and rows past the sheet's own extent until their pixels
 * cover a given body. columnOffset and rowOffset work straight from the sheet, without an Axis.
 */
#include "window/grid/geometry.h"

#include <algorithm>
#include <cmath>

namespace qz::grid {

int columnPixels(double widthChars) {
    if (!(widthChars > 0)) return 0;
    // The epsilon keeps a width stored from whole pixels (see pixelsToChars) on its pixel.
    return static_cast<int>(std::floor((256.0 * widthChars + 18) / 256.0 * 7 + 1e-9));
}

// Rounded to the nearest pixel, and NaN gives 0 as for columns. Example: 15 points → 15 * 96 / 72
// = 20 pixels, and 12.75 points → 17.
int rowPixels(double heightPoints) {
    if (!(heightPoints > 0)) return 0;
    return static_cast<int>(std::lround(heightPoints * 96 / 72));
}

double columnWidthChars(const Sheet& sheet, int col) {
    // A linear scan in which the first entry whose [min, max] holds col decides. buildGeometry
    // gets the same result by applying the entries last to first.
    for (const ColumnFormat& f : sheet.columns.get())
        if (col >= f.min && col <= f.max) return f.hidden ? 0 : f.width;
    return sheet.defaultColWidth;
}

double rowHeightPoints(const Sheet& sheet, int row) {
    const auto& rows = sheet.rows.get();
    auto it = rows.find(row);
    if (it == rows.end()) return sheet.defaultRowHeight;
    return it->second.hidden ? 0 : it->second.height;
}

int zoomedSize(int pixels, double zoom) { return static_cast<int>(std::lround(pixels * zoom)); }

long long columnOffset(const Sheet& sheet, int col) {
    long long sum = 0;
    // Each earlier column is converted one by one, so the cost grows with col. Any col of 1 or
    // less gives 0.
    for (int c = 1; c < col; ++c) sum += columnPixels(columnWidthChars(sheet, c));
    return sum;
}

long long rowOffset(const Sheet& sheet, int row) {
    // Rows without an entry share the default height: count them in one step.
    const int def = rowPixels(sheet.defaultRowHeight);
    // max(0, row - 1) keeps row 0 or a negative row at 0 instead of a negative product.
    long long sum = static_cast<long long>(std::max(0, row - 1)) * def;
    for (const auto& [r, f] : sheet.rows.get()) {
        // Stopping here relies on the map visiting keys in ascending order. Example: default 20 px
        // and row 3 at 30 px; asking for row 5 gives 4 * 20 + (30 - 20) = 90.
        if (r >= row) break;
        sum += rowPixels(f.hidden ? 0 : f.height) - def;
    }
    return sum;
}

Axis::Axis(const std::vector<int>& sizes) {
    // edges_ holds one more entry than sizes, and negative sizes count as 0. Example: sizes {10,
    // 0, 5} give edges {0, 10, 10, 15}.
    edges_.resize(sizes.size() + 1);
    edges_[0] = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) edges_[i + 1] = edges_[i] + std::max(0, sizes[i]);
}

int Axis::indexAt(int pos) const {
    if (pos < 0 || pos >= total()) return 0;
    // The first edge beyond pos closes the item holding it.
    auto it = std::upper_bound(edges_.begin(), edges_.end(), pos);
    return static_cast<int>(it - edges_.begin());
}

SheetGeometry buildGeometry(const Sheet& sheet, double zoom, const SizePreview& preview) {
    SheetGeometry g;
    g.zoom = zoom;
    // The extent is at least one column and one row, even when the sheet reports 0.
    const int maxCol = std::max(1, sheet.viewMaxCol), maxRow = std::max(1, sheet.viewMaxRow);

    std::vector<int> cols(static_cast<std::size_t>(maxCol), columnPixels(sheet.defaultColWidth));
    const auto& entries = sheet.columns.get();
    // The first entry covering a column wins: apply them last to first.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const int px = it->hidden ? 0 : columnPixels(it->width);
        for (int c = std::max(1, it->min); c <= std::min(maxCol, it->max); ++c) cols[static_cast<std::size_t>(c - 1)] = px;
    }
    // Preview pixels override stored ones, hidden columns included. They are applied before zoom,
    // so they are unzoomed. Keys outside 1..maxCol are ignored.
    for (const auto& [c, px] : preview.cols)
        if (c >= 1 && c <= maxCol) cols[static_cast<std::size_t>(c - 1)] = px;

    std::vector<int> rows(static_cast<std::size_t>(maxRow), rowPixels(sheet.defaultRowHeight));
    for (const auto& [r, f] : sheet.rows.get()) {
        if (r < 1) continue;
        // The rows map is ordered, so the first key past maxRow ends the loop.
        if (r > maxRow) break;
        rows[static_cast<std::size_t>(r - 1)] = rowPixels(f.hidden ? 0 : f.height);
    }
    for (const auto& [r, px] : preview.rows)
        if (r >= 1 && r <= maxRow) rows[static_cast<std::size_t>(r - 1)] = px;

    // Zoom scales each already-rounded pixel size, so every edge is a sum of rounded zoomed sizes.
    if (zoom != 1) {
        for (int& px : cols) px = zoomedSize(px, zoom);
        for (int& px : rows) px = zoomedSize(px, zoom);
    }
    g.cols = Axis(cols);
    g.rows = Axis(rows);
    return g;
}

const SheetGeometry& GeometryCache::get(const Sheet& sheet, double zoom, const SizePreview& preview) {
    // The lists are checked with sharedWith and every other input by value. Any mismatch rebuilds
    // the geometry and stores the new inputs.
    const bool same = valid_ && columns_.sharedWith(sheet.columns) && rows_.sharedWith(sheet.rows) &&
                      defaultColWidth_ == sheet.defaultColWidth && defaultRowHeight_ == sheet.defaultRowHeight &&
                      maxRow_ == sheet.viewMaxRow && maxCol_ == sheet.viewMaxCol && zoom_ == zoom &&
                      preview_ == preview;
    if (same) return geometry_;
    columns_ = sheet.columns;
    rows_ = sheet.rows;
    defaultColWidth_ = sheet.defaultColWidth;
    defaultRowHeight_ = sheet.defaultRowHeight;
    maxRow_ = sheet.viewMaxRow;
    maxCol_ = sheet.viewMaxCol;
    zoom_ = zoom;
    preview_ = preview;
    geometry_ = buildGeometry(sheet, zoom, preview);
    valid_ = true;
    // Counts rebuilds; builds() exposes the count.
    ++builds_;
    return geometry_;
}

Extent extentFilling(const Sheet& sheet, const SheetGeometry& g, int width, int height) {
    constexpr int kSheetCols = 16384, kSheetRows = 1048576;
    // Starts from the geometry's totals, so g must match this sheet's current extent. Added items
    // use the stored sizes at g.zoom and ignore any preview. Growth stops at the sheet limits.
    Extent e{std::max(1, sheet.viewMaxRow), std::max(1, sheet.viewMaxCol)};
    for (long long right = g.cols.total(); right < width && e.cols < kSheetCols;)
        right += zoomedSize(columnPixels(columnWidthChars(sheet, ++e.cols)), g.zoom);
    for (long long bottom = g.rows.total(); bottom < height && e.rows < kSheetRows;)
        bottom += zoomedSize(rowPixels(rowHeightPoints(sheet, ++e.rows)), g.zoom);
    return e;
}

Span visibleSpan(const Axis& axis, int scroll, int usable) {
    const int last = axis.count();
    // For an empty axis, {1, 0} is a span that contains nothing.
    if (last < 1) return {1, 0};
    int a = 1;
    // The first item whose right edge lies beyond the scroll offset.
    {
        // Bisection for the smallest item whose end lies past scroll. When no item does, lo stays
        // at last.
        int lo = 1, hi = last;
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (axis.end(mid) > scroll) hi = mid;
            else lo = mid + 1;
        }
        a = lo;
    }
    // Treating usable as at least 1 keeps the item at the scroll offset in a zero-size view.
    const int limit = scroll + std::max(usable, 1);
    int b = a;
    while (b < last && axis.start(b) < limit) ++b;
    return {std::max(1, a - kDrawMargin), std::min(last, b + kDrawMargin)};
}

int scrollToShow(int scroll, int lo, int hi, int usable) {
    // Scrolls as little as possible, and lo wins when the range is taller than the view. Example:
    // scroll 100, usable 200, range 250..350 → scroll 150. The result is never negative.
    if (lo < scroll) scroll = lo;
    else if (hi > scroll + usable) scroll = hi - usable;
    return std::max(0, scroll);
}

}  // namespace qz::grid
