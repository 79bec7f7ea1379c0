// Column and row resizing by dragging a header edge: which columns or rows
// move together, the sizes shown while dragging, and the stored sizes on release.
#pragma once

#include <vector>

#include "engine/model/selection.h"

namespace qz::grid {

inline constexpr int kMinPreviewColumn = 4, kMinPreviewRow = 8;
inline constexpr int kMinStoredColumn = 1, kMinStoredRow = 8;

// The column alone, or, when it lies in a selection range spanning all rows,
// every column of every such range (each once, ascending).
std::vector<int> columnResizeSet(const Selection& sel, int col, int viewMaxRow);
std::vector<int> rowResizeSet(const Selection& sel, int row, int viewMaxCol);

// Unzoomed pixels → stored units.
double pixelsToChars(double pixels);
double pixelsToPoints(double pixels);

// One drag: start sizes in unzoomed pixels and the pointer's start.
struct ResizeDrag {
    bool columns = true;
    std::vector<int> members;
    std::vector<int> startSizes;
    int startPointer = 0;
    double zoom = 1;

    double delta(int pointer) const { return (pointer - startPointer) / (zoom > 0 ? zoom : 1); }
    // Sizes drawn while dragging (unzoomed pixels).
    std::vector<int> previewSizes(int pointer) const;
    // Sizes stored on release: characters for columns, points for rows.
    std::vector<double> storedSizes(int pointer) const;
};

}  // namespace qz::grid
