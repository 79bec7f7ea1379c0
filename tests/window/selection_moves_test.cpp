// Keyboard movement over a sheet: single moves, jumps to data edges, Home and
// End, Tab, Shift stretching, whole rows and columns.
#include <gtest/gtest.h>

#include "window/controller/selection_moves.h"

namespace qz {
namespace {

// A 40 × 16 sheet with A1:A5, A9 and C3:E3 filled.
Sheet fixture() {
    Sheet s = newSheet("S");
    for (int r = 1; r <= 5; ++r) setCellInput(s, r, 1, std::to_string(r));
    setCellInput(s, 9, 1, "9");
    for (int c = 3; c <= 5; ++c) setCellInput(s, 3, c, "x");
    return s;
}

KeyResult key(KeyAction a, int dr = 0, int dc = 0, bool cmd = false, bool shift = false) {
    KeyResult r;
    r.action = a, r.dr = dr, r.dc = dc, r.cmd = cmd, r.shift = shift;
    return r;
}

CellAddress moved(const Sheet& s, CellAddress from, const KeyResult& k) {
    return moveByKey(s, singleCellSelection(from.row, from.col), k).active;
}

TEST(SelectionMoves, CmdArrowRunsAlongDataThenToTheNextBlockThenTheEdge) {
    const Sheet s = fixture();
    const KeyResult down = key(KeyAction::Move, 1, 0, true);
    CellAddress at{1, 1};
    std::vector<CellAddress> stops;
    for (int i = 0; i < 4; ++i) stops.push_back(at = moved(s, at, down));
    EXPECT_EQ(stops, (std::vector<CellAddress>{{5, 1}, {9, 1}, {40, 1}, {40, 1}}));
    // From an empty cell beside a block, Cmd+Right runs to the block's last
    // cell, then to the last column in view.
    at = {3, 2};
    stops.clear();
    for (int i = 0; i < 3; ++i) stops.push_back(at = moved(s, at, key(KeyAction::Move, 0, 1, true)));
    EXPECT_EQ(stops, (std::vector<CellAddress>{{3, 5}, {3, 16}, {3, 16}}));
    // From an empty cell with empty cells after it: to the next content.
    EXPECT_EQ(moved(s, {3, 1}, key(KeyAction::Move, 0, 1, true)), (CellAddress{3, 3}));
}

TEST(SelectionMoves, SingleStepsHomeEndPageAndTab) {
    const Sheet s = fixture();
    EXPECT_EQ(moved(s, {1, 1}, key(KeyAction::Move, -1, 0)), (CellAddress{1, 1}));
    EXPECT_EQ(moved(s, {1, 1}, key(KeyAction::Move, 0, -1)), (CellAddress{1, 1}));
    EXPECT_EQ(moved(s, {10, 4}, key(KeyAction::Move, -20, 0)), (CellAddress{1, 4}));
    EXPECT_EQ(moved(s, {7, 6}, key(KeyAction::Home)), (CellAddress{7, 1}));
    EXPECT_EQ(moved(s, {7, 6}, key(KeyAction::Home, 0, 0, true)), (CellAddress{1, 1}));
    EXPECT_EQ(moved(s, {3, 1}, key(KeyAction::End)), (CellAddress{3, 3}));  // as Cmd+Right
    EXPECT_EQ(moved(s, {2, 2}, key(KeyAction::End, 0, 0, true)), (CellAddress{9, 5}));  // the used range's corner
    EXPECT_EQ(moved(s, {2, 1}, key(KeyAction::Tab, 0, -1)), (CellAddress{2, 1}));
}

TEST(SelectionMoves, ShiftStretchesTheLastRangeAndTabNeverDoes) {
    const Sheet s = fixture();
    Selection sel = singleCellSelection(2, 2);
    sel = moveByKey(s, sel, key(KeyAction::Move, 1, 0, false, true));
    sel = moveByKey(s, sel, key(KeyAction::Move, 0, 1, false, true));
    EXPECT_EQ(sel.ranges, (std::vector<CellRange>{{2, 2, 3, 3}}));
    EXPECT_EQ(sel.anchor, (CellAddress{2, 2}));
    EXPECT_EQ(sel.active, (CellAddress{3, 3}));
    sel = moveByKey(s, sel, key(KeyAction::Tab, 0, 1, false, true));
    EXPECT_EQ(sel, singleCellSelection(3, 4));
}

TEST(SelectionMoves, WholeRowsAndColumnsSpanTheView) {
    const Sheet s = fixture();
    Selection sel = selectRange({4, 3}, {2, 5});
    const Selection rows = selectWholeRows(s, sel);
    EXPECT_EQ(rows.ranges, (std::vector<CellRange>{{2, 1, 4, 16}}));
    EXPECT_EQ(rows.active, (CellAddress{2, 1}));
    const Selection cols = selectWholeColumns(s, sel);
    EXPECT_EQ(cols.ranges, (std::vector<CellRange>{{1, 3, 40, 5}}));
    EXPECT_EQ(cols.anchor, (CellAddress{1, 3}));
}

}  // namespace
}  // namespace qz
