// The Quick chart command on the controller: one edit, status text, undo.
#include <gtest/gtest.h>

#include "tests/window/commands_fixture.h"

namespace qz::test {

// An empty subclass, so these tests report under their own suite name.
class QuickChartCommand : public CommandsTest {};

TEST_F(QuickChartCommand, AddsAChartBelowTheTableAsOneEdit) {
    put("A1", "Name");
    put("B1", "Fee");
    put("A2", "Ann");
    put("B2", "120");
    put("A3", "Bo");
    put("B3", "90");
    // A1:B3 is a heading row above two rows, each with one label column and one number column.
    select("A1", "B3");
    const std::size_t depth = c.undoDepth();
    c.handleMenu("insert-quick-chart");
    ASSERT_EQ(sheet().charts->size(), 1u);
    const SheetChart& chart = sheet().charts->front();
    EXPECT_EQ(chart.id, "chart1");
    EXPECT_EQ(chart.type, ChartType::Column);
    // The anchor counts from zero: column 0 is A, and row 3 is sheet row 4, the first row below
    // the table.
    EXPECT_EQ(chart.from, (ChartAnchor{0, 3, 8, 16}));
    EXPECT_TRUE(sheet().dirtyDrawings);
    EXPECT_TRUE(c.workbook()->dirty);
    EXPECT_EQ(c.status(), "A column chart is a clear way to compare these values.");
    EXPECT_EQ(c.undoDepth(), depth + 1);
    c.undo();
    EXPECT_TRUE(sheet().charts->empty());
    // Undo removes the chart and also clears the drawings-changed flag.
    EXPECT_FALSE(sheet().dirtyDrawings);
}

TEST_F(QuickChartCommand, NoTableStillOneEditWithTheHint) {
    put("A1", "x");
    put("A2", "y");
    select("A1", "A2");
    const std::size_t depth = c.undoDepth();
    c.handleMenu("insert-quick-chart");
    EXPECT_TRUE(sheet().charts->empty());
    // Even when no chart is added, the command records an undo step and leaves a hint in the
    // status.
    EXPECT_EQ(c.undoDepth(), depth + 1);
    EXPECT_EQ(c.status(), "Select a table of labels and numbers, then try Quick Chart again.");
}

}  // namespace qz::test
