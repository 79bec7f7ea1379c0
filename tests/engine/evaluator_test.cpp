// Node rules and operators, sheet-qualified and merged reads, and evaluation
// of trees too deep for an ordinary stack.
#include <gtest/gtest.h>
#include <pthread.h>

#include <functional>

#include "engine/formula/evaluator.h"
#include "engine/formula/functions.h"
#include "engine/formula/parser.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

using Case = FormulaCase;

// Hand-built trees, mutable so a deep one can be taken apart without recursion.
using MutNode = std::shared_ptr<FormulaNode>;

MutNode number(double v) { return makeNumber(v); }

// A chain of `depth` nodes made by `wrap` around a leaf, kept in `all` (root last).
template <class Wrap>
NodePtr chain(std::size_t depth, Wrap wrap, std::vector<MutNode>& all) {
    MutNode cur = number(1);
    all.push_back(cur);
    for (std::size_t i = 0; i < depth; ++i) {
        cur = wrap(cur);
        all.push_back(cur);
    }
    return cur;
}

// Releases a deep chain node by node (a recursive release would itself overflow).
void release(std::vector<MutNode>& all) {
    for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)->args.clear();
    all.clear();
}

// A cell whose formula is a given tree.
void putTree(Workbook& wb, int row, int col, NodePtr tree) {
    Cell& c = wb.mutSheet(0).cells.ensure(row, col);
    c.setFormula("hand-built");
    auto parsed = std::make_shared<Formula::Parsed>();
    parsed->tree = std::move(tree);
    c.formula.get()->setParsed(parsed);
}

// Runs fn on a thread with a 4 MiB stack.
void onSmallStack(const std::function<void()>& fn) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, std::size_t{4} << 20);
    pthread_t t;
    auto run = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&t, &attr, run, const_cast<std::function<void()>*>(&fn)), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
}

struct NullReader : CellReader {
    CellValue readCell(std::size_t, long long, long long) override { return {}; }
    CellValue readExternal(const ExternalRef&, const std::string&, const std::string&, long long,
                           long long) override {
        return {};
    }
};

}  // namespace

TEST(Evaluator, OperatorsAndCoercions) {
    Inputs in = {{"B1", "4"}, {"C2", "9"}, {"D1", "=1/0"}};
    expectAll({{"A1=0", "boolean:FALSE"},
               {"A1=\"\"", "boolean:TRUE"},
               {"TRUE=1", "boolean:TRUE"},
               {"\"abc\"<\"ABD\"", "boolean:TRUE"},
               {"\"a\"=\"A\"", "boolean:TRUE"},
               {"\"10\"=10", "boolean:TRUE"},
               {"A1<>0", "boolean:TRUE"},
               {"2>=2", "boolean:TRUE"},
               {"A1+1", "number:1"},
               {"-A1", "number:0"},
               {"\"\"*5", "number:0"},
               {"A1%", "error:#VALUE!"},
               {"\"3\"*\"4\"", "number:12"},
               {"\"a\"*2", "error:#VALUE!"},
               {"1/0", "error:#DIV/0!"},
               {"2^3^2", "number:512"},
               {"-2^2", "number:4"},
               {"2^-1", "number:0.5"},
               {"-50%", "number:-0.5"},
               {"1+2*3", "number:7"},
               {"1&2+3", "text:\"15\""},
               {"1<2=TRUE", "boolean:TRUE"},
               {"0^0", "number:1"},
               {"(-8)^(1/3)", "number:NaN"},
               {"1&TRUE", "text:\"1TRUE\""},
               {"A1&\"x\"", "text:\"x\""},
               {"1/0&\"x\"", "error:#DIV/0!"},
               {"#N/A+1", "error:#N/A"},
               {"(1/0)+#N/A", "error:#DIV/0!"},  // the left error first
               {"D1+1", "error:#DIV/0!"},
               {"D1=1", "error:#DIV/0!"},
               {"TRUE+TRUE", "number:2"},
               {"B1:C2+1", "number:5"},  // a range as a value: its first corner as written
               {"C2:B1", "number:9"},
               {"--5", "number:5"}},
              in);
}

TEST(Evaluator, NonFiniteResultsAreStoredAndRejectedLater) {
    Workbook wb = computed({{"A1", "=10^400"}, {"A2", "=A1+1"}, {"A3", "=A1=A1"}});
    EXPECT_EQ(describe(valueAt(wb, "A1")), "number:Infinity");
    EXPECT_EQ(describe(valueAt(wb, "A2")), "error:#VALUE!");
    EXPECT_EQ(describe(valueAt(wb, "A3")), "boolean:TRUE");
}

TEST(Evaluator, SheetsMergesAndAddressesOffTheSheet) {
    Workbook wb = typeInto({{"Data!B2", "7"}, {"Other Sheet!A1", "3"}, {"A1", "5"}});
    mergeCells(wb.mutSheet(0), CellRange{1, 1, 2, 2});
    std::vector<Case> cases = {{"Data!B2", "number:7"},
                               {"data!B2*2", "number:14"},  // sheets found ignoring case
                               {"'Other Sheet'!A1", "number:3"},
                               {"Nope!A1", "error:#REF!"},
                               {"SUM(Nope!A1:A2)", "error:#REF!"},
                               {"B2", "number:5"},  // inside a merge: its top-left cell
                               {"SUM(A1:B2)", "number:20"},
                               {"A0", "number:0"},
                               {"ZZZ99999999", "number:0"}};
    for (std::size_t i = 0; i < cases.size(); ++i)
        setCellInput(wb.mutSheet(0), 50 + static_cast<int>(i), 26, std::string("=") + cases[i].formula);
    recalculate(wb);
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(describe(wb.sheet(0).cells.find(50 + static_cast<int>(i), 26)->value), cases[i].expected)
            << cases[i].formula;
}

TEST(Evaluator, ParseFailuresBecomeCellValues) {
    EXPECT_EQ(result("foo"), "error:#NAME?");
    EXPECT_EQ(errorMessage("1+"), "Unexpected end of formula");
    // Nesting past the parser's limit is not a FormulaError: #VALUE! with its message.
    std::string deep = std::string(5000, '(') + "1" + std::string(5000, ')');
    EXPECT_EQ(result(deep), "error:#VALUE!");
    EXPECT_EQ(errorMessage(deep), kFormulaDepthMessage);
    EXPECT_EQ(errorMessage("IFERROR(" + deep + ",1)"), kFormulaDepthMessage);
}

TEST(Evaluator, DeeplyNestedTreesComputeOnTheRecalculationStack) {
    std::vector<MutNode> ifs, minus;
    NodePtr nestedIf = chain(5000, [](NodePtr inner) {
        return makeCall("IF", {makeBoolean(false), number(2), inner});
    }, ifs);
    NodePtr negations = chain(100000, [](NodePtr inner) {
        return makeUnary(UnaryOp::Minus, inner);
    }, minus);
    Workbook wb = newWorkbook();
    putTree(wb, 1, 1, nestedIf);  // IF(FALSE, 2, IF(FALSE, 2, ... 1))
    putTree(wb, 2, 1, negations);
    recalculate(wb);
    EXPECT_EQ(describe(valueAt(wb, "A1")), "number:1");
    EXPECT_EQ(describe(valueAt(wb, "A2")), "number:1");
    wb = newWorkbook();
    release(ifs);
    release(minus);
}

TEST(Evaluator, StackCheckTurnsOverflowIntoAFailureOnAnyThread) {
    std::vector<MutNode> all;
    NodePtr deep = chain(200000, [](NodePtr inner) { return makeUnary(UnaryOp::Minus, inner); }, all);
    NodePtr guarded = makeCall("IFERROR", {deep, number(5)});
    Workbook wb = newWorkbook();
    bool plainFailed = false, guardedFailed = false;
    // On a thread with an ordinary 4 MiB stack the evaluation fails instead of crashing,
    // and IFERROR does not catch that failure.
    onSmallStack([&] {
        NullReader reader;
        EvalContext ctx{wb, reader, 0};
        try {
            evaluate(*deep, ctx);
        } catch (const FormulaDepthError&) {
            plainFailed = true;
        }
        try {
            evaluate(*guarded, ctx);
        } catch (const FormulaDepthError&) {
            guardedFailed = true;
        }
    });
    EXPECT_TRUE(plainFailed);
    EXPECT_TRUE(guardedFailed);
    guarded.reset();
    deep.reset();
    release(all);
}
