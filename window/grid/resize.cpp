/*
 * Works out which columns or rows a header-edge drag resizes, and turns the pointer's travel into
 * sizes. The resize set comes from the selection. A ResizeDrag holds each member's start size, and
 * delta divides the travel by zoom so both size lists are in unzoomed pixels. Preview sizes are
 * floored and rounded; stored sizes are floored and then converted.
 */
#include "window/grid/resize.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qz::grid {

std::vector<int> columnResizeSet(const Selection& sel, int col, int viewMaxRow) {
    std::set<int> out;
    bool inside = false;
    for (const CellRange& raw : sel.ranges) {
        const CellRange r = normalizeRange(raw);
        // Only ranges that start at row 1 and reach at least viewMaxRow count as whole columns;
        // rows 1..500 against viewMaxRow 1000 is skipped.
        if (r.r1 != 1 || r.r2 < viewMaxRow) continue;
        for (int c = r.c1; c <= r.c2; ++c) out.insert(c);
        inside = inside || (col >= r.c1 && col <= r.c2);
    }
    // A column outside every whole-column range resizes alone, even when other whole columns are
    // selected.
    if (!inside) return {col};
    return {out.begin(), out.end()};
}

std::vector<int> rowResizeSet(const Selection& sel, int row, int viewMaxCol) {
    std::set<int> out;
    bool inside = false;
    for (const CellRange& raw : sel.ranges) {
        const CellRange r = normalizeRange(raw);
        if (r.c1 != 1 || r.c2 < viewMaxCol) continue;
        for (int rr = r.r1; rr <= r.r2; ++rr) out.insert(rr);
        inside = inside || (row >= r.r1 && row <= r.r2);
    }
    if (!inside) return {row};
    return {out.begin(), out.end()};
}

// Example: 71 pixels gives (71/7*256-18)/256 ≈ 10.07 characters; the result never drops below 0.1.
double pixelsToChars(double pixels) { return std::max(0.1, (pixels / 7 * 256 - 18) / 256); }

double pixelsToPoints(double pixels) { return pixels * 72 / 96; }

std::vector<int> ResizeDrag::previewSizes(int pointer) const {
    const double d = delta(pointer);
    const int floor = columns ? kMinPreviewColumn : kMinPreviewRow;
    std::vector<int> out;
    for (int start : startSizes) out.push_back(static_cast<int>(std::lround(std::max<double>(floor, start + d))));
    return out;
}

std::vector<double> ResizeDrag::storedSizes(int pointer) const {
    const double d = delta(pointer);
    std::vector<double> out;
    for (int start : startSizes) {
        // The floor applies in pixels before conversion, so a row never stores below 8 px, which
        // is 6 points.
        const double px = std::max<double>(columns ? kMinStoredColumn : kMinStoredRow, start + d);
        out.push_back(columns ? pixelsToChars(px) : pixelsToPoints(px));
    }
    return out;
}

}  // namespace qz::grid
