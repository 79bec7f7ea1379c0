// The reverse dependency index against each formula's own reads: for a query
// rectangle it must name every formula whose reads meet it. Shared formulas
// filled far down (kept as runs of cells), across columns, with gaps and
// with absolute corners are where a compact index can lose a reader.
#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "engine/recalc/dependencies.h"
#include "engine/recalc/recalc.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

using Key = std::tuple<int, int>;

std::set<Key> readersFromIndex(const DependencyIndex& index, int r1, int c1, int r2, int c2) {
    std::set<Key> out;
    index.forEachReader(0, r1, c1, r2, c2, [&](const FormulaKey& k) { out.emplace(k.row, k.col); });
    return out;
}

std::set<Key> readersByHand(const Workbook& wb, int r1, int c1, int r2, int c2) {
    std::set<Key> out;
    for (const Cell& c : wb.sheet(0).cells) {
        if (!c.hasFormula()) continue;
        for (const CellRect& r : formulaDependencies(c.formula, wb, 0).reads)
            if (r.sheet == 0 && r.intersects(r1, c1, r2, c2)) out.emplace(c.row, c.col);
    }
    return out;
}

}  // namespace

TEST(DependencyIndex, NamesEveryReaderOfSharedFormulasFilledFarDown) {
    Inputs in;
    for (int r = 1; r <= 300; ++r) {
        const std::string n = std::to_string(r);
        in.emplace_back("A" + n, n);
        if (r != 130) in.emplace_back("B" + n, "=A" + n + "*2");  // a gap splits the fill
        if (r <= 200) {
            // One shape across three columns, and one reading a growing range from a fixed corner.
            in.emplace_back("C" + n, "=A" + n + "+$A$1");
            in.emplace_back("D" + n, "=B" + n + "+$A$1");
            in.emplace_back("E" + n, "=C" + n + "+$A$1");
            in.emplace_back("F" + n, "=SUM($A$1:A" + n + ")");
        }
        in.emplace_back("G" + n, "=$A$300");
    }
    Workbook wb = typeInto(in);
    wb.rebuildSheetIndex();
    recalculate(wb);  // shares the formulas
    ASSERT_TRUE(wb.sheet(0).cells.find(150, 3)->formula.get()->isShared());
    const auto index = DependencyIndex::build(wb);

    struct Query { int r1, c1, r2, c2; };
    const std::vector<Query> queries = {
        {1, 1, 1, 1},   {64, 1, 64, 1},   {65, 1, 65, 1},     {128, 1, 129, 1}, {129, 2, 131, 2},
        {200, 1, 200, 1}, {201, 1, 201, 3}, {300, 1, 300, 1}, {60, 1, 70, 5},   {1, 1, 1048576, 1},
        {5, 3, 5, 3},   {1, 2, 1048576, 16384}, {299, 2, 300, 2},
    };
    for (const Query& q : queries) {
        const std::set<Key> want = readersByHand(wb, q.r1, q.c1, q.r2, q.c2);
        EXPECT_EQ(readersFromIndex(*index, q.r1, q.c1, q.r2, q.c2), want)
            << "query " << q.r1 << "," << q.c1 << ":" << q.r2 << "," << q.c2 << " (" << want.size() << " readers)";
    }
}

// A reference to the largest column a formula can spell (found by fuzzing
// CSV: "=PPP…R$33334") is indexed and queried without counting past it.
TEST(DependencyIndex, AReferenceAtTheLargestColumnEndsItsLoops) {
    Workbook wb = typeInto({{"A1", "=" + std::string(80, 'P') + "R$33334"}, {"B1", "=A1"}});
    wb.rebuildSheetIndex();
    recalculate(wb);
    const auto index = DependencyIndex::build(wb);
    EXPECT_EQ(readersFromIndex(*index, 1, 1, 1, 1), (std::set<Key>{{1, 2}}));
    EXPECT_EQ(readersFromIndex(*index, 33334, 2147483646, 33334, 2147483647), readersByHand(wb, 33334, 2147483646, 33334, 2147483647));
}
