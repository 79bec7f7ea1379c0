// Cell values hold their text or error through one counted pointer in 16
// bytes: every kind must survive copies, moves and the optional wrapper with
// its content and sharing intact, across threads and workbook copies.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <thread>
#include <variant>
#include <vector>

#include "engine/formula/ast.h"
#include "engine/formula/shared_formula.h"
#include "engine/recalc/incremental.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

// Pairs a value with the label streamed after each failing assertion, so a failure names its case.
struct ValueCase {
    const char* name;
    CellValue value;
};

// Builds a fresh list on each call, so one loop's resets never change another's cases. The NUL
// text is built with an explicit length of 4, because the const char* constructor would stop at
// the first NUL. NaN never equals itself, so it checks that comparisons go past plain ==.
std::vector<ValueCase> valueCases() {
    return {
        {"null", CellValue::null()},
        {"number", CellValue::number(1.5)},
        {"negative", CellValue::number(-2.5)},
        {"smallest number", CellValue::number(5e-324)},
        {"NaN", CellValue::number(std::numeric_limits<double>::quiet_NaN())},
        {"true", CellValue::boolean(true)},
        {"false", CellValue::boolean(false)},
        {"empty text", CellValue::text("")},
        {"text with NULs", CellValue::text(std::string("a\0b\0", 4))},
        {"long text", CellValue::text(std::string(100000, 'x') + "end")},
        {"error with message", CellValue::error(FormulaError("#N/A", "lookup failed"))},
        {"engine error", CellValue::errorCode(ErrorCode::Div0)},
    };
}

// Content and, for texts and errors, the very object.
void expectSame(const CellValue& got, const CellValue& want, const char* name) {
    // ASSERT ends the helper on a kind mismatch, because the accessors below throw when a value is
    // read as another kind.
    ASSERT_EQ(got.kind(), want.kind()) << name;
    // This must hold for the NaN case too, so identical cannot be a plain == on the double.
    EXPECT_TRUE(got.identical(want)) << name;
    if (want.isText()) {
        // Equal pointers mean the copy shares the one text object rather than holding a duplicate
        // with the same content.
        EXPECT_EQ(got.textPtr(), want.textPtr()) << name;
        EXPECT_EQ(got.asText().size(), want.asText().size()) << name;
    }
    if (want.isError()) {
        EXPECT_EQ(got.errorPtr(), want.errorPtr()) << name;
        EXPECT_EQ(got.asError().message, want.asError().message) << name;
    }
    if (want.isNumber()) {
        // Only the sign is compared here, since it is defined for NaN; value equality is left to
        // identical.
        EXPECT_EQ(std::signbit(got.asNumber()), std::signbit(want.asNumber())) << name;
    }
}

}  // namespace

TEST(CellValues, EveryKindSurvivesCopiesMovesAndAssignmentOverAnyOther) {
    const std::vector<ValueCase> cases = valueCases();
    for (const ValueCase& c : cases) {
        CellValue copy(c.value);
        expectSame(copy, c.value, c.name);
        // Moving from the copy must pass on the same shared object, so it still matches the
        // original's pointer.
        CellValue moved(std::move(copy));
        expectSame(moved, c.value, c.name);
        // Assigning over every kind, its own included, releases whatever the target held before,
        // for example a long text overwritten by a boolean.
        for (const ValueCase& other : cases) {
            CellValue target = other.value;
            target = c.value;
            expectSame(target, c.value, c.name);
            CellValue source = c.value;
            CellValue into = other.value;
            into = std::move(source);
            expectSame(into, c.value, c.name);
        }
        CellValue self = c.value;
        const CellValue& alias = self;
        // Self-assignment through a reference must not release the shared object before it is
        // copied back.
        self = alias;
        expectSame(self, c.value, c.name);
    }
    EXPECT_EQ(CellValue::text(std::string("a\0b", 3)).asText(), std::string("a\0b", 3));
    // The three-byte text and "a" agree up to the NUL, but they must not be identical, so the
    // whole length is compared.
    EXPECT_FALSE(CellValue::text(std::string("a\0b", 3)).identical(CellValue::text("a")));
    // These have the same code with different messages, so identical must look at the message as
    // well.
    EXPECT_FALSE(CellValue::error(FormulaError("#N/A", "x")).identical(CellValue::error(FormulaError("#N/A", "y"))));
}

// std::bad_variant_access is what std::get throws on a wrong alternative. textPtr on an error
// value throws too, so the text and error pointers are not interchangeable.
TEST(CellValues, ReadingAnotherKindThrowsInsteadOfReadingGarbage) {
    EXPECT_THROW(CellValue::number(1).asText(), std::bad_variant_access);
    EXPECT_THROW(CellValue::text("1").asNumber(), std::bad_variant_access);
    EXPECT_THROW(CellValue::null().asError(), std::bad_variant_access);
    EXPECT_THROW(CellValue::errorCode(ErrorCode::NA).textPtr(), std::bad_variant_access);
}

// OptionalValue must tell an absent value from a held CellValue::null(); the null case below still
// reports has_value.
TEST(CellValues, OptionalValueTellsAbsentFromNullAndKeepsItsValue) {
    OptionalValue none;
    EXPECT_FALSE(none.has_value());
    OptionalValue copyOfNone = none;
    EXPECT_FALSE(copyOfNone.has_value());
    OptionalValue movedNone = std::move(copyOfNone);
    EXPECT_FALSE(movedNone.has_value());
    EXPECT_TRUE(none.value_or(CellValue::number(3)).identical(CellValue::number(3)));

    for (const ValueCase& c : valueCases()) {
        OptionalValue o = c.value;
        ASSERT_TRUE(o.has_value()) << c.name;
        expectSame(*o, c.value, c.name);
        OptionalValue copy = o;
        expectSame(*copy, c.value, c.name);
        copy = std::nullopt;
        EXPECT_FALSE(copy.has_value()) << c.name;
        copy = o;
        expectSame(copy.value(), c.value, c.name);
        // Resetting o must not affect copy: its text or error stays alive through copy's own
        // reference.
        o.reset();
        EXPECT_FALSE(o.has_value()) << c.name;
        expectSame(*copy, c.value, c.name);
    }
}

// Four threads copy and drop the same two values 20000 times each, so the shared counts rise and
// fall concurrently.
TEST(CellValues, SharedTextsAreCountedSafelyFromManyThreads) {
    const CellValue text = CellValue::text("shared by every thread");
    const CellValue error = CellValue::error(FormulaError("#REF!", "gone"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            std::vector<CellValue> held;
            for (int i = 0; i < 20000; ++i) {
                held.push_back(i % 2 ? text : error);
                // Clearing past 64 entries keeps each vector small while still releasing
                // references throughout the loop, not only when the thread exits.
                if (held.size() > 64) held.clear();
            }
        });
    for (std::thread& t : threads) t.join();
    // After join, every thread's copies are gone, so a count of exactly 1 means no increment or
    // decrement was lost.
    EXPECT_EQ(text.textPtr().use_count(), 1u);
    EXPECT_EQ(error.errorPtr().use_count(), 1u);
    EXPECT_EQ(text.asText(), "shared by every thread");
}

TEST(CellValues, WorkbookCopiesShareTextsUntilACellIsWritten) {
    Workbook wb = newWorkbook();
    for (int r = 1; r <= 600; ++r) setCellInput(wb.mutSheet(0), r, 1, "Name " + std::to_string(r));
    const TextPtr before = wb.sheet(0).cells.find(7, 1)->value.textPtr();

    // An edit in the same block copies the block; the untouched cell's text stays one object.
    Workbook edited = cloneWorkbook(wb);
    // Only the clone is written, so wb's row 8 must keep its old text while row 7 of the clone
    // keeps the shared object.
    setCellInput(edited.mutSheet(0), 8, 1, "changed");
    EXPECT_EQ(edited.sheet(0).cells.find(7, 1)->value.textPtr(), before);
    EXPECT_EQ(wb.sheet(0).cells.find(8, 1)->value.asText(), "Name 8");
    EXPECT_EQ(edited.sheet(0).cells.find(8, 1)->value.asText(), "changed");

    // Going back (as undo does) finds the earlier values, texts included.
    edited = cloneWorkbook(wb);
    EXPECT_EQ(edited.sheet(0).cells.find(8, 1)->value.asText(), "Name 8");
    EXPECT_TRUE(edited.sheets[0].sharedWith(wb.sheets[0]));
}

// A1 to A4 hold 100 to 400, so B1 (100) takes "small" and B2 to B4 take "big".
TEST(CellValues, AResultThatIsTheFormulasLiteralSharesItUntilEdited) {
    Inputs in;
    for (int r = 1; r <= 4; ++r) {
        const std::string n = std::to_string(r);
        in.emplace_back("A" + n, std::to_string(r * 100));
        in.emplace_back("B" + n, "=IF(A" + n + ">150,\"big\",\"small\")");
    }
    Workbook wb = computed(in);
    const CellStore& cells = wb.sheet(0).cells;
    const NodePtr tree = formulaTree(cells.find(2, 2)->formula);
    ASSERT_EQ(tree->args.size(), 3u);
    // The result is the literal node's own string object, the then-argument of IF, not a copy of
    // its text.
    EXPECT_EQ(cells.find(2, 2)->value.textPtr(), tree->args[1]->as<StringNode>().value);
    EXPECT_EQ(cells.find(2, 2)->value.asText(), "big");
    // B3 and B4 come from separate formula texts, yet they must hold one text object.
    EXPECT_EQ(cells.find(3, 2)->value.textPtr(), cells.find(4, 2)->value.textPtr());
    EXPECT_EQ(cells.find(1, 2)->value.asText(), "small");

    // Editing the input gives the other literal; editing the formula gives a new text; neither touches the rest.
    Workbook next = cloneWorkbook(wb);
    // A3 becomes 1, which is below 150, so once commitEdit recalculates, B3 switches to the
    // else-literal "small", the same object as B1's.
    setCellInput(next.mutSheet(0), 3, 1, "1");
    commitEdit(next);
    // B4's new formula appends "!", so its result is a newly built text, "large!".
    setCellInput(next.mutSheet(0), 4, 2, "=IF(A4>150,\"large\",\"small\")&\"!\"");
    commitEdit(next);
    EXPECT_EQ(valueAt(next, "B3").asText(), "small");
    EXPECT_EQ(valueAt(next, "B3").textPtr(), valueAt(next, "B1").textPtr());
    EXPECT_EQ(valueAt(next, "B4").asText(), "large!");
    EXPECT_EQ(valueAt(next, "B2").asText(), "big");
    EXPECT_EQ(valueAt(wb, "B3").asText(), "big");
    EXPECT_EQ(valueAt(wb, "B4").asText(), "big");
}

// The address index against a plain map through random writes, removals and
// copies taken along the way (each copy must keep what it saw).
TEST(Cells, StoreIndexAgreesWithAMapThroughWritesRemovalsAndCopies) {
    std::mt19937 rng(7);
    CellStore store;
    std::map<std::pair<int, int>, double> want;
    std::vector<std::pair<CellStore, std::map<std::pair<int, int>, double>>> copies;
    for (int step = 0; step < 20000; ++step) {
        const int row = static_cast<int>(rng() % 3000) + 1, col = static_cast<int>(rng() % 40) + 1;
        // About a quarter of the steps erase; erase must report a removal exactly when the map
        // held that address.
        if (rng() % 4 == 0) {
            EXPECT_EQ(store.erase(row, col), want.erase({row, col}) == 1);
        } else {
            store.ensure(row, col).value = CellValue::number(step);
            want[{row, col}] = step;
        }
        // Snapshots are taken at steps 0, 5000, 10000 and 15000, plus the final state below,
        // making five copies. Later writes and erases must leave each of them unchanged.
        if (step % 5000 == 0) copies.emplace_back(store, want);
    }
    copies.emplace_back(store, want);
    for (const auto& [s, m] : copies) {
        // Sizes, lookups of every expected address and a walk over every stored cell together
        // check both directions, so erased cells must not linger.
        ASSERT_EQ(s.size(), m.size());
        for (const auto& [at, v] : m) {
            const Cell* c = s.find(at.first, at.second);
            ASSERT_TRUE(c) << at.first << "," << at.second;
            EXPECT_EQ(c->value.asNumber(), v);
        }
        std::size_t live = 0;
        for (const Cell& c : s) {
            EXPECT_TRUE(m.count({c.row, c.col}));
            ++live;
        }
        EXPECT_EQ(live, m.size());
    }
}
