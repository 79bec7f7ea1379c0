// Widths, heights, hiding, auto-fit, frozen panes, auto-filter and rules.
#include <gtest/gtest.h>

#include "engine/edits/layout.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

namespace {
// Renders each column entry as "min-max:width", with "h" when hidden, joined by spaces in stored
// order, so one string compare checks both the splitting and the sort order.
std::string spans(const Sheet& s) {
    std::string out;
    for (const auto& f : s.columns.get())
        out += std::to_string(f.min) + "-" + std::to_string(f.max) + ":" + numberToText(f.width) + (f.hidden ? "h" : "") +
               " ";
    return out;
}
}  // namespace

TEST(ColumnWidths, SplitSpansAndAddEntriesInOrder) {
    Book b;
    b.s().columns.mut() = {ColumnFormat{1, 5, 9}, ColumnFormat{8, 8, 4}};
    // Column 3 lies inside span 1-5, so the span splits into 1-2 and 4-5, both keeping width 9,
    // around a new 3-3 entry.
    setColumnWidth(b.s(), 3, 20);
    EXPECT_EQ(spans(b.sheet()), "1-2:9 3-3:20 4-5:9 8-8:4 ");
    // A width of 0 hides the column instead of storing a zero-width visible span.
    setColumnWidth(b.s(), 3, 0);
    EXPECT_EQ(spans(b.sheet()), "1-2:9 3-3:0h 4-5:9 8-8:4 ");
    // Column 7 is not covered by any span, so a new entry is inserted before 8-8, keeping entries
    // sorted by min.
    setColumnWidth(b.s(), 7, 11);
    EXPECT_EQ(spans(b.sheet()), "1-2:9 3-3:0h 4-5:9 7-7:11 8-8:4 ");
    EXPECT_TRUE(b.sheet().dirtyCols);
}

TEST(ColumnWidths, HidingAnUncoveredColumnAndUnhidingGivesTheDefaultWidth) {
    Book b;
    b.s().defaultColWidth = 10;
    // Hiding a column with no entry creates one at defaultColWidth (10), and unhiding keeps that
    // entry with its width.
    setColumnsHidden(b.s(), {4}, true);
    EXPECT_EQ(spans(b.sheet()), "4-4:10h ");
    setColumnsHidden(b.s(), {4}, false);
    EXPECT_EQ(spans(b.sheet()), "4-4:10 ");
}

TEST(RowHeights, SetHideAndAutoFit) {
    Book b;
    b.s().rows.mut()[2] = RowFormat{2, 20, false, 3, false};
    // Height 0 hides the row but keeps its styleId of 3 and marks it custom.
    setRowHeight(b.s(), 2, 0);
    const RowFormat& r = b.sheet().rows->at(2);
    EXPECT_TRUE(r.hidden);
    EXPECT_EQ(r.styleId, 3);
    EXPECT_TRUE(r.customHeight);
    // Row 5 has no entry, so hiding it creates one at the default height of 15, not marked custom.
    setRowsHidden(b.s(), {5}, true);
    EXPECT_EQ(b.sheet().rows->at(5).height, 15);
    EXPECT_FALSE(b.sheet().rows->at(5).customHeight);
    // Auto-fit brings row 2 back to 15 and clears the hidden flag set above.
    autoFitRow(b.s(), 2);
    EXPECT_EQ(b.sheet().rows->at(2).height, 15);
    EXPECT_FALSE(b.sheet().rows->at(2).hidden);
    EXPECT_TRUE(b.sheet().dirtyRows);
}

TEST(AutoFit, WidestDisplayedTextWithinLimits) {
    Book b;
    b.put("B1", "a fairly long piece of text");  // 27 characters
    b.put("B2", "x");
    b.put("B50", std::string(80, 'w'));  // past the sheet's extent (40 rows): ignored
    autoFitColumn(b.wb, 0, 2);
    // The widest shown text is 27 characters and the width becomes 28, one more than the measure.
    EXPECT_EQ(b.sheet().columns.get()[0].width, 28);
    b.put("B3", std::string(80, 'w'));
    autoFitColumn(b.wb, 0, 2);
    // The 80-character text in B3 would give 81 and is held at 60.
    EXPECT_EQ(b.sheet().columns.get()[0].width, 60);
    autoFitColumn(b.wb, 0, 5);
    // Column 5 has no text, so it gets width 8; its entry sorts after column 2's, at index 1.
    EXPECT_EQ(b.sheet().columns.get()[1].width, 8);
    // A measuring function from the window replaces the character count.
    autoFitColumn(b.wb, 0, 2, [](const std::string& t, const CellStyle&) { return t.size() / 4.0; });
    // The measure returns 80 / 4 = 20 for the longest text, so the width is 21.
    EXPECT_EQ(b.sheet().columns.get()[0].width, 21);
}

TEST(Freeze, ToggleAndFixedPanes) {
    Book b;
    // Freezing at row 3, column 2 freezes the two rows above and the one column to the left.
    toggleFreeze(b.s(), {3, 2});
    EXPECT_EQ(b.sheet().freezeRow, 2);
    EXPECT_EQ(b.sheet().freezeCol, 1);
    // When panes are already frozen, toggling clears them whatever cell is given.
    toggleFreeze(b.s(), {5, 5});
    EXPECT_EQ(b.sheet().freezeRow + b.sheet().freezeCol, 0);
    // At row 1, column 1 nothing lies above or to the left, so nothing is frozen.
    toggleFreeze(b.s(), {1, 1});
    EXPECT_EQ(b.sheet().freezeRow + b.sheet().freezeCol, 0);
    freezeTopRow(b.s());
    freezeFirstColumn(b.s());
    EXPECT_EQ(b.sheet().freezeRow, 1);
    EXPECT_EQ(b.sheet().freezeCol, 1);
    unfreeze(b.s());
    EXPECT_EQ(b.sheet().freezeRow + b.sheet().freezeCol, 0);
}

TEST(AutoFilterAndRules, ToggleAddRemove) {
    Book b;
    toggleAutoFilter(b.s(), {1, 1, 5, 3});
    EXPECT_TRUE(b.sheet().autoFilter);
    // A different range replaces the filter; only the same range again turns it off.
    toggleAutoFilter(b.s(), {1, 1, 6, 3});
    EXPECT_EQ(b.sheet().autoFilter->r2, 6);
    toggleAutoFilter(b.s(), {1, 1, 6, 3});
    EXPECT_FALSE(b.sheet().autoFilter);

    ConditionalFormat a, c;
    a.ranges = {{1, 1, 3, 1}};
    c.ranges = {{10, 10, 12, 12}, {20, 1, 20, 1}};
    addConditionalFormat(b.s(), a);
    addConditionalFormat(b.s(), c);
    // Format c is dropped because its first range (rows and columns 10 to 12) holds cell 11,11,
    // even though its second range does not; a is untouched.
    removeConditionalFormats(b.s(), 11, 11, 11, 11);
    ASSERT_EQ(b.sheet().cf->size(), 1u);
    EXPECT_EQ(b.sheet().cf.get()[0].ranges, a.ranges);
    EXPECT_TRUE(b.sheet().dirtyCf);
}
