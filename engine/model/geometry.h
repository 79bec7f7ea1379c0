// Cell addresses, rectangles and the edges of a sheet.
#pragma once

namespace qz {

// A sheet ends at column XFD and row 1,048,576, as in every program that
// reads the format: nothing may be stored, moved or referenced past them.
inline constexpr int kMaxSheetRow = 1048576;
inline constexpr int kMaxSheetCol = 16384;

inline bool onSheet(long long row, long long col) {
    return row >= 1 && row <= kMaxSheetRow && col >= 1 && col <= kMaxSheetCol;
}

// ---- geometry records ------------------------------------------------------

struct CellAddress {
    int row = 1;
    int col = 1;
    bool operator==(const CellAddress&) const = default;
};

struct CellRange {
    int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
    bool operator==(const CellRange&) const = default;
};

}  // namespace qz
