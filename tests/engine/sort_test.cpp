// Sorting the rows of a block.
#include <gtest/gtest.h>

#include "engine/edits/sort.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

namespace {
std::string column(const Book& b, int from, int to, char col = 'A') {
    std::string out;
    for (int r = from; r <= to; ++r) out += (r > from ? "|" : "") + b.at(std::string(1, col) + std::to_string(r));
    return out;
}
}  // namespace

TEST(SortRange, NumbersThenTextThenEmpty) {
    for (bool asc : {true, false}) {
        Book b;
        b.put("A1", "10");
        b.put("A3", "apple");
        b.put("A4", "2");
        b.put("B1", "r1");
        b.put("B2", "r2");
        b.put("B3", "r3");
        b.put("B4", "r4");
        sortRange(b.s(), 1, 1, 4, 2, 1, asc);
        if (asc) {
            EXPECT_EQ(column(b, 1, 4), "2|10|apple|");
            EXPECT_EQ(column(b, 1, 4, 'B'), "r4|r1|r3|r2");
        } else {
            EXPECT_EQ(column(b, 1, 4), "|apple|10|2");
        }
        EXPECT_TRUE(b.sheet().dirtyStructure);
    }
}

TEST(SortRange, TextIgnoresCaseAndAccentsAndIsStable) {
    Book b;
    const char* keys[] = {"b", "\xC3\xA9t\xC3\xA9", "A", "a", "B", "ete"};
    for (int i = 0; i < 6; ++i) {
        b.put("A" + std::to_string(i + 1), keys[i]);
        b.put("B" + std::to_string(i + 1), std::to_string(i + 1));
    }
    sortRange(b.s(), 1, 1, 6, 2, 1, true);
    // A/a and b/B compare equal and keep their order; été equals ete.
    EXPECT_EQ(column(b, 1, 6, 'B'), "3|4|1|5|2|6");
}

TEST(SortRange, FormulasMoveUnchangedAndStylesOfEmptyPositionsSurvive) {
    Book b;
    b.put("A1", "2");
    b.put("B1", "=A1*2");
    b.put("A2", "1");
    b.s().cells.ensure(2, 2).styleId = 5;  // styled, no value
    b.put("A3", "3");
    sortRange(b.s(), 1, 1, 3, 2, 1, true);
    EXPECT_EQ(b.at("B2"), "=A1*2");
    EXPECT_EQ(b.style("B1"), 5);
    EXPECT_FALSE(b.cell("B3"));
    // A key outside the block changes nothing.
    Book c;
    c.put("A1", "2");
    c.put("A2", "1");
    sortRange(c.s(), 1, 1, 2, 1, 3, true);
    EXPECT_EQ(column(c, 1, 2), "2|1");
}

TEST(SortRange, MixedKeysNeverBreakTheSort) {
    // Numbers order by value, texts by collation: together they need not be
    // consistent, and the sort must still finish with every row present.
    Book b;
    const char* keys[] = {"10", "15a", "2", "1", "9x", "100", "", "z", "3"};
    for (int i = 0; i < 9; ++i) {
        if (*keys[i]) b.put("A" + std::to_string(i + 1), keys[i]);
        b.put("B" + std::to_string(i + 1), std::to_string(i));
    }
    sortRange(b.s(), 1, 1, 9, 2, 1, true);
    std::string ids = column(b, 1, 9, 'B');
    for (int i = 0; i < 9; ++i) EXPECT_NE(ids.find(std::to_string(i)), std::string::npos);
    EXPECT_EQ(b.at("A9"), "");
}
