/*
 * Tests CellStore's bulk path: appends followed by finishAppends must leave the same cells as
 * ensure calls made one at a time, in first-seen order and with last-written values. expectedOf
 * builds that reference from the same puts. expectHolds compares size, iteration order and each
 * value, and grid makes address lists in row-major order. Further tests cover empty stores,
 * reading through find before finishAppends, and a copied store keeping its own index while the
 * original grows.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "engine/model/cellstore.h"

using namespace qz;

namespace {

struct Put {
    int row, col;
};

// What a store must hold after appending `puts` (each put's value is its
// position in the list) onto cells ensured before: every address once, at
// the position where it first came, with the value of its last put.
struct Expected {
    std::vector<std::pair<int, int>> order;
    std::map<std::pair<int, int>, double> values;
};

// Cells from before get -1, -2 and so on, so their values never clash with the puts' 0, 1 and so
// on. For before (9,9),(1,1) and puts (1,1),(2,1),(9,9),(10,1), the order is
// (9,9),(1,1),(2,1),(10,1), with values 2, 0, 1 and 3.
Expected expectedOf(const std::vector<Put>& before, const std::vector<Put>& puts) {
    Expected e;
    auto put = [&](Put p, double v) {
        const auto at = std::make_pair(p.row, p.col);
        if (!e.values.count(at)) e.order.push_back(at);
        e.values[at] = v;
    };
    for (std::size_t i = 0; i < before.size(); ++i) put(before[i], -1.0 - static_cast<double>(i));
    for (std::size_t i = 0; i < puts.size(); ++i) put(puts[i], static_cast<double>(i));
    return e;
}

void expectHolds(const CellStore& store, const Expected& e, const std::string& what) {
    // A size mismatch returns from this helper, which skips the order and per-address checks.
    ASSERT_EQ(store.size(), e.order.size()) << what;
    std::vector<std::pair<int, int>> order;
    // Iteration must follow first-seen order, not address order.
    for (const Cell& c : store) order.emplace_back(c.row, c.col);
    EXPECT_EQ(order, e.order) << what;
    for (const auto& [at, v] : e.values) {
        const Cell* c = store.find(at.first, at.second);
        ASSERT_TRUE(c) << what << " " << at.first << "," << at.second;
        EXPECT_EQ(c->value.asNumber(), v) << what << " " << at.first << "," << at.second;
    }
}

std::vector<Put> grid(int rows, int cols) {
    std::vector<Put> out;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) out.push_back({r, c});
    return out;
}

}  // namespace

TEST(CellStoreAppends, AnyOrderAndRepeatsGiveTheSameStoreAsOneWriteAtATime) {
    // The fixed seed makes the shuffles and the repeat picks the same on every run.
    std::mt19937 rng(7);
    auto shuffled = [&](std::vector<Put> v) {
        std::shuffle(v.begin(), v.end(), rng);
        return v;
    };
    // Adds n copies of puts picked at random; v must not be empty, because pick's range ends at
    // size minus one.
    auto withRepeats = [&](std::vector<Put> v, std::size_t n) {
        std::uniform_int_distribution<std::size_t> pick(0, v.size() - 1);
        for (std::size_t i = 0; i < n; ++i) v.push_back(v[pick(rng)]);
        return v;
    };
    // 400 rows from last to first, with columns ascending in each row: 2400 puts.
    std::vector<Put> rowsBackwards;
    for (int r = 400; r >= 1; --r)
        for (int c = 1; c <= 6; ++c) rowsBackwards.push_back({r, c});
    std::vector<Put> oneRowLate = grid(300, 5);
    // (150,2) and (150,1) come first in the order. Their row-major puts later overwrite their
    // values with those later positions.
    oneRowLate.insert(oneRowLate.begin(), {{150, 2}, {150, 1}});  // a row met early, columns reversed
    // This gives two cells: (3,3) first, with value 701, then (1,1) with value 700.
    std::vector<Put> sameCellMostly(700, Put{3, 3});  // repeats outnumber the cells: the store compacts
    sameCellMostly.push_back({1, 1});
    sameCellMostly.push_back({3, 3});

    struct Case {
        const char* what;
        std::vector<Put> before;  // ensured first
        std::vector<Put> puts;
    };
    // The shuffled case has 8000 distinct addresses plus 3000 repeats, 11000 puts in all.
    const std::vector<Case> cases = {
        {"address order", {}, grid(1000, 6)},
        {"one cell", {}, {{5, 2}}},
        {"rows backwards", {}, rowsBackwards},
        {"a row and its columns out of order", {}, oneRowLate},
        {"the same address again later", {}, {{1, 1}, {1, 2}, {2, 1}, {1, 2}, {2, 2}, {1, 2}}},
        {"a repeat right after itself", {}, {{1, 1}, {1, 1}, {1, 2}}},
        {"repeats outnumber the cells", {}, sameCellMostly},
        {"shuffled with repeats across many shards", {}, withRepeats(shuffled(grid(2000, 4)), 3000)},
        {"after cells written one at a time", {{9, 9}, {1, 1}}, {{1, 1}, {2, 1}, {9, 9}, {10, 1}}},
        {"in order after cells written one at a time", {{1, 1}}, {{2, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        CellStore store;
        for (std::size_t i = 0; i < c.before.size(); ++i)
            store.ensure(c.before[i].row, c.before[i].col).value = CellValue::number(-1.0 - static_cast<double>(i));
        for (std::size_t i = 0; i < c.puts.size(); ++i)
            store.append(c.puts[i].row, c.puts[i].col).value = CellValue::number(static_cast<double>(i));
        // Ends the batch of appends before the store is checked.
        store.finishAppends();
        const Expected e = expectedOf(c.before, c.puts);
        expectHolds(store, e, c.what);
        // Writing one at a time gives the same store.
        CellStore oneByOne;
        // The reference store uses only ensure, and both stores must match the same Expected.
        for (std::size_t i = 0; i < c.before.size(); ++i)
            oneByOne.ensure(c.before[i].row, c.before[i].col).value = CellValue::number(-1.0 - static_cast<double>(i));
        for (std::size_t i = 0; i < c.puts.size(); ++i)
            oneByOne.ensure(c.puts[i].row, c.puts[i].col).value = CellValue::number(static_cast<double>(i));
        expectHolds(oneByOne, e, std::string(c.what) + " (one at a time)");
        // The index keeps working for ordinary writes.
        EXPECT_FALSE(store.find(5000, 50)) << c.what;
        store.ensure(5000, 50);
        EXPECT_TRUE(store.find(5000, 50)) << c.what;
        EXPECT_TRUE(store.erase(e.order.front().first, e.order.front().second)) << c.what;
        EXPECT_FALSE(store.find(e.order.front().first, e.order.front().second)) << c.what;
        EXPECT_EQ(store.size(), e.order.size()) << c.what;
    }
}

// finishAppends on a fresh store must leave it empty, with begin equal to end.
TEST(CellStoreAppends, EmptyStoresStayEmpty) {
    CellStore store;
    store.finishAppends();
    EXPECT_TRUE(store.empty());
    EXPECT_FALSE(store.find(1, 1));
    EXPECT_EQ(store.begin(), store.end());
    // Appends the store cannot key go the guarded way and leave nothing.
    store.append(0, 1);
    store.finishAppends();
    EXPECT_TRUE(store.empty());
}

TEST(CellStoreAppends, ReadingBeforeFinishingSeesEveryCell) {
    CellStore store;
    store.append(2, 1).value = CellValue::number(1);
    store.append(1, 1).value = CellValue::number(2);
    store.append(2, 1).value = CellValue::number(3);
    // Before finishAppends, find must still resolve the repeated (2,1) to its last value and count
    // it once.
    ASSERT_TRUE(store.find(2, 1));  // builds the index on the way
    EXPECT_EQ(store.find(2, 1)->value.asNumber(), 3);
    EXPECT_EQ(store.size(), 2u);
}

// Writes 5400 cells in shuffled order through ensure and copies the store after the 1501st write.
// The copy must find exactly those first 1501 addresses and none written later, which shows the
// original's growing index is not shared with the copy.
TEST(CellStoreIndex, GrowingOneCellAtATimeKeepsEveryCellAndCopiesApart) {
    std::vector<Put> puts = grid(60, 90);
    std::shuffle(puts.begin(), puts.end(), std::mt19937(3));
    CellStore store;
    CellStore copy;
    for (std::size_t i = 0; i < puts.size(); ++i) {
        store.ensure(puts[i].row, puts[i].col).value = CellValue::number(static_cast<double>(i));
        if (i == 1500) copy = store;  // the index grows on after the copy
    }
    ASSERT_EQ(store.size(), puts.size());
    for (std::size_t i = 0; i < puts.size(); ++i) {
        const Cell* c = store.find(puts[i].row, puts[i].col);
        ASSERT_TRUE(c) << i;
        EXPECT_EQ(c->value.asNumber(), static_cast<double>(i));
        EXPECT_EQ(copy.find(puts[i].row, puts[i].col) != nullptr, i <= 1500) << i;
    }
    EXPECT_EQ(copy.size(), 1501u);
}
