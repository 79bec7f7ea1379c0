// Sizes and edges of a sheet as the grid draws it: column widths and row
// heights in pixels at a zoom, running edges with position lookups, and the
// window of columns and rows near the visible part. Plain, no widgets.
#pragma once

#include <map>
#include <vector>

#include "engine/model/workbook.h"

namespace qz::grid {

inline constexpr int kRowHeaderWidth = 46;
inline constexpr int kColumnHeaderHeight = 24;
inline constexpr int kDrawMargin = 4;  // extra columns and rows drawn on each side

// Character width → unzoomed pixels, and points → unzoomed pixels.
int columnPixels(double widthChars);
int rowPixels(double heightPoints);
// Stored sizes (0 when hidden).
double columnWidthChars(const Sheet& sheet, int col);
double rowHeightPoints(const Sheet& sheet, int row);
int zoomedSize(int pixels, double zoom);

// Unzoomed offset of a column's left edge / a row's top edge (charts, printing).
long long columnOffset(const Sheet& sheet, int col);
long long rowOffset(const Sheet& sheet, int row);

// Running edges along one axis: items 1…count with their sizes.
class Axis {
public:
    Axis() = default;
    explicit Axis(const std::vector<int>& sizes);  // sizes[0] is item 1

    int count() const { return static_cast<int>(edges_.size()) - 1; }
    int start(int i) const { return edges_[static_cast<std::size_t>(i - 1)]; }
    int end(int i) const { return edges_[static_cast<std::size_t>(i)]; }
    int size(int i) const { return end(i) - start(i); }
    int total() const { return edges_.back(); }
    // The item whose [start, end) holds `pos` (zero-size items never do);
    // 0 before the first item or past the last.
    int indexAt(int pos) const;

private:
    std::vector<int> edges_{0};
};

// Unzoomed pixel sizes a resize drag shows in place of the stored ones.
struct SizePreview {
    std::map<int, int> cols, rows;
    bool empty() const { return cols.empty() && rows.empty(); }
    bool operator==(const SizePreview&) const = default;
};

struct SheetGeometry {
    Axis cols, rows;
    double zoom = 1;
};

SheetGeometry buildGeometry(const Sheet& sheet, double zoom, const SizePreview& preview = {});

// Keeps the geometry of the last sheet asked for; rebuilds only when its
// column or row lists, default sizes, extent, the zoom or the preview change.
class GeometryCache {
public:
    const SheetGeometry& get(const Sheet& sheet, double zoom, const SizePreview& preview = {});
    int builds() const { return builds_; }

private:
    bool valid_ = false;
    // Copies of the sheet's lists: holding them keeps their identity stable,
    // so an in-place write cannot go unnoticed (it detaches instead).
    Cow<std::vector<ColumnFormat>> columns_;
    Cow<std::map<int, RowFormat>> rows_;
    double defaultColWidth_ = 0, defaultRowHeight_ = 0, zoom_ = 0;
    int maxRow_ = 0, maxCol_ = 0;
    SizePreview preview_;
    SheetGeometry geometry_;
    int builds_ = 0;
};

// The smallest extent, never below the sheet's own, whose columns and rows
// reach across a body of `width` × `height` pixels: the grid fills its window.
struct Extent {
    int rows = 0, cols = 0;
};
Extent extentFilling(const Sheet& sheet, const SheetGeometry& geometry, int width, int height);

// Items drawn for a scroll offset and usable size: those meeting the visible
// part plus the margin on each side.
struct Span {
    int first = 1, last = 0;
    bool contains(int i) const { return i >= first && i <= last; }
    bool operator==(const Span&) const = default;
};
Span visibleSpan(const Axis& axis, int scroll, int usable);

// The scroll offset that brings [lo, hi] into a view of `usable` pixels.
int scrollToShow(int scroll, int lo, int hi, int usable);

}  // namespace qz::grid
