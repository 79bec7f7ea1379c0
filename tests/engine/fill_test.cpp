// The fill handle: progressions, repeats and moved formulas.
#include <gtest/gtest.h>

#include "engine/edits/fill.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

namespace {
// Fills and stores, then lists the targets' input texts.
std::string fill(Book& b, CellRange source, CellRange target, const std::vector<std::string>& read) {
    // fillCells only computes the new cells from the sheet; nothing changes until storeFillCells
    // writes them. The read cells' texts are then joined with "|", so an empty cell shows as
    // nothing between bars.
    storeFillCells(b.s(), fillCells(b.sheet(), source, target));
    std::string out;
    for (const auto& a1 : read) out += (out.empty() ? "" : "|") + b.at(a1);
    return out;
}
}  // namespace

TEST(Fill, SeriesAndCopies) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> cells;
        CellRange source, target;
        std::vector<std::string> read;
        const char* expected;
    };
    // With 1 and 3 the step is 2, giving 5, 7, 9. A3:A4 filled up to A1 runs the step of 10
    // backwards: A2 = 0, A1 = -10. Relative references shift with the target cell, while "$" parts
    // stay fixed. Text cycles through the source. A series of 1, 2, 4 has no common step, so A4
    // repeats A1.
    const Case cases[] = {
        {{{"A1", "1"}, {"A2", "3"}}, {1, 1, 2, 1}, {1, 1, 5, 1}, {"A3", "A4", "A5"}, "5|7|9"},
        {{{"A3", "10"}, {"A4", "20"}}, {3, 1, 4, 1}, {1, 1, 4, 1}, {"A1", "A2"}, "-10|0"},
        {{{"A1", "5"}}, {1, 1, 1, 1}, {1, 1, 3, 1}, {"A2", "A3"}, "5|5"},
        {{{"A1", "=B1"}}, {1, 1, 1, 1}, {1, 1, 3, 1}, {"A2", "A3"}, "=B2|=B3"},
        {{{"B1", "x"}, {"B2", "y"}, {"A1", "=B1"}, {"A2", "=B2"}}, {1, 1, 2, 1}, {1, 1, 4, 1}, {"A3", "A4"}, "=B3|=B4"},
        {{{"A2", "=A1"}}, {2, 1, 2, 1}, {1, 1, 2, 1}, {"A1"}, "=A1"},
        {{{"A1", "x"}, {"A2", "y"}}, {1, 1, 2, 1}, {1, 1, 5, 1}, {"A3", "A4", "A5"}, "x|y|x"},
        {{{"A1", "1"}, {"B1", "2"}}, {1, 1, 1, 2}, {1, 1, 1, 4}, {"C1", "D1"}, "3|4"},
        {{{"A1", "=A$5+$B2"}}, {1, 1, 1, 1}, {1, 1, 1, 3}, {"B1", "C1"}, "=B$5+$B2|=C$5+$B2"},
        {{{"A1", "1"}, {"A2", "1.5"}, {"A3", "2"}}, {1, 1, 3, 1}, {1, 1, 4, 1}, {"A4"}, "2.5"},
        {{{"A1", "1"}, {"A2", "2"}, {"A3", "4"}}, {1, 1, 3, 1}, {1, 1, 4, 1}, {"A4"}, "1"},  // not a progression
        // An empty source cell breaks a progression: the cells repeat.
        {{{"A1", "1"}, {"A3", "3"}}, {1, 1, 3, 1}, {1, 1, 6, 1}, {"A4", "A5", "A6"}, "1||3"},
    };
    for (const auto& c : cases) {
        Book b;
        // A fresh Book per row keeps cases from sharing cells.
        for (auto [a1, text] : c.cells) b.put(a1, text);
        EXPECT_EQ(fill(b, c.source, c.target, c.read), c.expected) << c.cells.front().second;
    }
}

TEST(Fill, FormulasOverNumbersContinueTheirValues) {
    Book b;
    b.put("A1", "=B1");
    b.put("A2", "=B2");
    // Values are set by hand to 2 and 4, standing for the formulas' results without recalculating.
    b.s().cells.findMut(1, 1)->value = CellValue::number(2);
    b.s().cells.findMut(2, 1)->value = CellValue::number(4);
    b.s().cells.findMut(2, 1)->styleId = 6;
    auto cells = fillCells(b.sheet(), {1, 1, 2, 1}, {1, 1, 4, 1});
    ASSERT_EQ(cells.size(), 2u);
    // The fill yields plain values, not formulas: continuing 2, 4 gives A3 = 6 and A4 = 8.
    EXPECT_FALSE(cells[0].formula);
    EXPECT_EQ(cells[1].value.asNumber(), 8);
    // A4 takes its style from the second source cell, A2.
    EXPECT_EQ(cells[1].styleId, 6);  // the style of the cell it repeats
}

TEST(Fill, TargetGrownBothWaysLeavesTheCorner) {
    Book b;
    b.put("A1", "k");
    // From one cell into a 3x3 target, only row 1 and column 1 are filled; the block B2:C3 is left
    // alone.
    auto cells = fillCells(b.sheet(), {1, 1, 1, 1}, {1, 1, 3, 3});
    EXPECT_EQ(cells.size(), 4u);  // A2, A3, B1, C1
    for (const auto& f : cells) EXPECT_TRUE(f.row == 1 || f.col == 1);
    // An empty first argument gives a null value.
    EXPECT_TRUE(fillValue({}, 3, true).value.isNull());
}
