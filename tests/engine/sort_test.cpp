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

TEST(SortRange, FormulasFollowTheirRowAndStylesOfEmptyPositionsSurvive) {
    Book b;
    b.put("A1", "2");
    b.put("B1", "=A1*2");
    b.put("A2", "1");
    b.s().cells.ensure(2, 2).styleId = 5;  // styled, no value
    b.put("A3", "3");
    sortRange(b.s(), 1, 1, 3, 2, 1, true);
    EXPECT_EQ(b.at("B2"), "=A2*2");  // still the value beside it
    EXPECT_EQ(b.style("B1"), 5);
    EXPECT_FALSE(b.cell("B3"));
    // A key outside the block changes nothing.
    Book c;
    c.put("A1", "2");
    c.put("A2", "1");
    sortRange(c.s(), 1, 1, 2, 1, 3, true);
    EXPECT_EQ(column(c, 1, 2), "2|1");
}

// Rows of a ledger whose formulas read their own row keep computing their own
// row after the sort; absolute references and other rows' references move as a copy's would.
TEST(SortRange, EachRowsFormulasStillReadThatRow) {
    Book b;
    for (const auto& [at, text] : std::vector<std::pair<const char*, const char*>>{
             {"A1", "30"}, {"B1", "2"}, {"C1", "=A1*B1+$E$1"}, {"D1", ""},
             {"A2", "10"}, {"B2", "3"}, {"C2", "=A2*B2+$E$1"}, {"D2", "=C1"},
             {"A3", "20"}, {"B3", "4"}, {"C3", "=A3*B3+$E$1"}, {"D3", "=C2"}}) {
        b.put(at, text);
    }
    sortRange(b.s(), 1, 1, 3, 4, 1, true);
    EXPECT_EQ(column(b, 1, 3), "10|20|30");
    EXPECT_EQ(column(b, 1, 3, 'C'), "=A1*B1+$E$1|=A2*B2+$E$1|=A3*B3+$E$1");
    EXPECT_EQ(column(b, 1, 3, 'D'), "=#REF!|=C1|");  // the row above row 1 is off the sheet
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

// Rows of different shapes (cells missing, styled empty cells, formulas)
// moving along long cycles of the order, on a copy that shares its store
// with the original: every row lands whole, and the original is untouched.
TEST(SortRange, RowsOfEveryShapeMoveWholeAndTheOriginalKeepsItsOwn) {
    constexpr int kRows = 40;
    Book b;
    auto rowText = [](const Book& book, int r) {
        std::string out;
        for (char col : std::string("ABCDEF")) {
            const std::string at = std::string(1, col) + std::to_string(r);
            out += book.at(at) + "/" + std::to_string(book.style(at)) + ";";
        }
        return out;
    };
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r);
        b.put("A" + n, std::to_string((r * 17) % kRows));  // a permutation of 0..39
        if (r % 2) b.put("B" + n, "row " + n);
        if (r % 3 == 0) b.s().cells.ensure(r, 3).styleId = r;
        if (r % 4 != 1) b.put("D" + n, "=A" + n + "*2");
        if (r % 5 == 0) b.put("E" + n, "e" + n);
        b.put("F" + n, "outside " + n);  // beside the block, stays put
    }
    std::vector<std::string> before;
    for (int r = 1; r <= kRows; ++r) before.push_back(rowText(b, r));

    Book sorted;
    sorted.wb = cloneWorkbook(b.wb);
    sortRange(sorted.s(), 1, 1, kRows, 5, 1, true);
    for (int r = 1; r <= kRows; ++r) {
        EXPECT_EQ(rowText(b, r), before[static_cast<std::size_t>(r - 1)]) << "original row " << r;
        const int key = r - 1;
        int from = 1;
        while ((from * 17) % kRows != key) ++from;
        std::string want = before[static_cast<std::size_t>(from - 1)];
        // The moved formula reads its new row; the column outside stays.
        const std::string fromRef = "=A" + std::to_string(from) + "*2", toRef = "=A" + std::to_string(r) + "*2";
        if (auto at = want.find(fromRef); at != std::string::npos) want.replace(at, fromRef.size(), toRef);
        const std::string outsideFrom = "outside " + std::to_string(from) + "/";
        want.replace(want.find(outsideFrom), outsideFrom.size(), "outside " + std::to_string(r) + "/");
        EXPECT_EQ(rowText(sorted, r), want) << "sorted row " << r;
    }
}

// A ledger with a blank row above its Totals, a note two columns away and a
// second block below: the table around a cell is the ledger alone.
TEST(SortTable, CurrentRegionStopsAtEmptyRowsAndColumns) {
    Book b;
    for (const auto& [at, text] : std::vector<std::pair<const char*, const char*>>{
             {"B2", "Name"}, {"C2", "Fee"}, {"B3", "Jo"}, {"C3", "30"}, {"B4", "Al"}, {"C4", "10"},
             {"D5", "corner"},  // touches C4 at a corner: part of the table
             {"C7", "=SUM(C3:C4)"}, {"F3", "note"}, {"B10", "other"}, {"C11", "block"}}) {
        b.put(at, text);
    }
    struct Case { const char* from; CellRange want; };
    for (const Case& c : {Case{"C3", {2, 2, 5, 4}}, Case{"B2", {2, 2, 5, 4}}, Case{"C7", {7, 3, 7, 3}},
                          Case{"F3", {3, 6, 3, 6}}, Case{"B10", {10, 2, 11, 3}}, Case{"A1", {1, 1, 5, 4}},
                          Case{"H20", {20, 8, 20, 8}}}) {
        const A1Ref a = parseA1(c.from);
        EXPECT_EQ(currentRegion(b.sheet(), static_cast<int>(a.row), static_cast<int>(a.col)), c.want) << c.from;
    }
}

TEST(SortTable, HeaderRowIsTextSetApartFromTheRowsBelow) {
    struct Case { std::vector<std::pair<const char*, const char*>> cells; bool boldTop; bool header; const char* what; };
    const std::vector<Case> cases = {
        {{{"A1", "Name"}, {"B1", "Fee"}, {"A2", "Jo"}, {"B2", "30"}}, false, true, "labels over a number"},
        {{{"A1", "Name"}, {"A2", "Jo"}, {"A3", "Al"}}, true, true, "bold labels over text"},
        {{{"A1", "Zed"}, {"A2", "Jo"}, {"A3", "Al"}}, false, false, "plain text all the way down"},
        {{{"A1", "5"}, {"A2", "3"}}, false, false, "a number on top"},
        {{{"A1", "Fee"}, {"B1", "=1+1"}, {"A2", "3"}}, true, false, "a formula on top"},
        {{{"A1", "Fee"}}, true, false, "one row"},
    };
    for (const Case& c : cases) {
        Book b;
        for (const auto& [at, text] : c.cells) b.put(at, text);
        if (c.boldTop) {
            CellStyle bold = defaultCellStyle();
            bold.bold = true;
            b.s().cells.findMut(1, 1)->styleId = internStyle(b.wb, bold);
        }
        const CellRange block = currentRegion(b.sheet(), 1, 1);
        EXPECT_EQ(hasHeaderRow(b.wb, b.sheet(), block), c.header) << c.what;
    }
}
