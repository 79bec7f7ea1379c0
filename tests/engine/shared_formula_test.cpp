// Formulas that differ only by where they stand share one Formula and tree.
// Each check compares a workbook whose formulas are shared with the same
// workbook whose formulas are each the cell's own (parsed before the first
// pass, which leaves them unshared): texts and values must be the same after
// the open and after every kind of edit.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>

#include "engine/edits/clipboard.h"
#include "engine/edits/fill.h"
#include "engine/edits/sheets.h"
#include "engine/edits/sort.h"
#include "engine/edits/structure.h"
#include "engine/formula/parser.h"
#include "engine/formula/shared_formula.h"
#include "engine/recalc/recalc.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

constexpr int kRows = 12;

// Rows of shapes: relative, absolute and mixed corners, ranges, other sheets,
// references above and below, and texts the sharer must not take for moved
// ones (a string holding "A1", lower-case references, a function name that
// reads like a cell).
Inputs ledgerInputs() {
    Inputs in;
    for (int r = 1; r <= kRows; ++r) {
        const std::string n = std::to_string(r), up = std::to_string(r - 1), down = std::to_string(r + 1);
        in.emplace_back("Data!A" + n, std::to_string(r * 5 % 9));
        in.emplace_back("A" + n, std::to_string(r));
        in.emplace_back("B" + n, std::to_string(r * 3 % 7));
        in.emplace_back("C" + n, "Name " + n);
        in.emplace_back("D" + n, "=A" + n + "+B" + n);
        in.emplace_back("E" + n, "=IF(D" + n + ">6,\"big\",\"small\")");
        in.emplace_back("F" + n, "=SUM($A$1:A" + n + ")");
        in.emplace_back("G" + n, r == 1 ? "=B1" : "=A" + up + "*2");
        in.emplace_back("H" + n, "=Data!A" + n + "+$B$2");
        in.emplace_back("I" + n, "=\"A" + n + "\"&A" + n);
        in.emplace_back("J" + n, "=log10(a" + n + ")");
        in.emplace_back("K" + n, "=SUM(A" + n + ":B" + n + ")*$A" + n + "+B$1");
        in.emplace_back("L" + n, "=ROW()+A" + down + "-B" + n);
        in.emplace_back("M" + n, "=COUNTIF(B$1:B" + n + ",\">2\")");
    }
    in.emplace_back("N1", "=SUM(D1:D12)");
    return in;
}

Workbook opened(bool share) {
    Workbook wb = typeInto(ledgerInputs());
    wb.rebuildSheetIndex();
    if (!share)
        for (std::size_t s = 0; s < wb.sheetCount(); ++s)
            for (const Cell& c : wb.sheet(s).cells)
                if (c.hasFormula()) parsedFormula(*c.formula.get());  // parsed formulas stay the cell's own
    recalculate(wb);
    return wb;
}

// Every cell's text and value, one line each, sheet by sheet in address order.
std::string contents(const Workbook& wb) {
    std::ostringstream out;
    for (std::size_t s = 0; s < wb.sheetCount(); ++s) {
        std::set<std::pair<int, int>> order;
        for (const Cell& c : wb.sheet(s).cells) order.insert({c.row, c.col});
        for (auto [row, col] : order) {
            const Cell* c = wb.sheet(s).cells.find(row, col);
            out << wb.sheet(s).name << "!" << cellKey(row, col) << " =" << c->formulaText() << " -> "
                << describe(c->value) << "\n";
        }
    }
    return out.str();
}

std::size_t sharedCells(const Workbook& wb) {
    std::size_t n = 0;
    for (std::size_t s = 0; s < wb.sheetCount(); ++s)
        for (const Cell& c : wb.sheet(s).cells)
            if (c.hasFormula() && c.formula.get()->isShared()) ++n;
    return n;
}

}  // namespace

TEST(SharedFormulas, ShareTreesAndKeepEveryTextAndValue) {
    const Workbook shared = opened(true), own = opened(false);
    ASSERT_EQ(sharedCells(own), 0u);
    // D, E, F, H, K, L, M share a formula per column; G from row 2; I, J and the
    // lower-case K texts cannot (their texts do not move as references do).
    EXPECT_GE(sharedCells(shared), 7u * kRows);
    EXPECT_EQ(contents(shared), contents(own));
    // The texts are exactly those typed.
    for (const auto& [key, input] : ledgerInputs()) {
        if (input.empty() || input[0] != '=') continue;
        const Address a = splitAddress(key);
        const Cell* c = shared.sheet(a.sheet.empty() ? 0 : *shared.sheetIndexByName(a.sheet)).cells.find(a.row, a.col);
        ASSERT_NE(c, nullptr) << key;
        EXPECT_EQ("=" + c->formulaText(), input) << key;
    }
    // Members of one shape hold one Formula.
    const CellStore& cells = shared.sheet(0).cells;
    EXPECT_EQ(cells.find(3, 4)->formula.get(), cells.find(9, 4)->formula.get());
    EXPECT_NE(cells.find(3, 4)->formula, cells.find(9, 4)->formula);  // at different distances
}

TEST(SharedFormulas, EditsGiveTheSameTextsAndValuesAsOwnFormulas) {
    struct Case {
        const char* name;
        std::function<void(Workbook&)> edit;
    };
    auto sheet = [](Workbook& wb) -> Sheet& { return wb.mutSheet(0); };
    const std::vector<Case> cases = {
        {"copy a row of members and paste it lower",
         [&](Workbook& wb) {
             Selection sel;
             sel.ranges = {CellRange{3, 4, 3, 13}};
             CopyResult copy = copyCells(sheet(wb), sel, false);
             pasteCells(sheet(wb), {20, 4}, copy.clipboard);
         }},
        {"cut a member and paste it elsewhere",
         [&](Workbook& wb) {
             Selection sel;
             sel.ranges = {CellRange{4, 4, 4, 6}};
             CopyResult cut = copyCells(sheet(wb), sel, true);
             pasteCells(sheet(wb), {30, 16}, cut.clipboard);
         }},
        {"fill members down",
         [&](Workbook& wb) { storeFillCells(sheet(wb), fillCells(sheet(wb), {1, 4, kRows, 13}, {1, 4, kRows + 5, 13})); }},
        {"insert rows through the members", [](Workbook& wb) { insertRows(wb, 0, 5, 2); }},
        {"insert a column before every reference", [](Workbook& wb) { insertColumns(wb, 0, 1, 1); }},
        {"delete a column members read", [](Workbook& wb) { deleteColumns(wb, 0, 2, 1); }},
        {"delete rows members read", [](Workbook& wb) { deleteRows(wb, 0, 2, 3); }},
        {"delete the other sheet's rows", [](Workbook& wb) { deleteRows(wb, 1, 1, 2); }},
        {"edit one member", [&](Workbook& wb) { setCellInput(sheet(wb), 6, 4, "=A6*10"); }},
        {"edit what members read", [&](Workbook& wb) { setCellInput(sheet(wb), 7, 1, "100"); }},
        {"sort the rows", [&](Workbook& wb) { sortRange(sheet(wb), 1, 1, kRows, 13, 2, false); }},
        {"rename the other sheet", [](Workbook& wb) { renameSheet(wb, 1, "Facts"); }},
    };
    const Workbook shared = opened(true), own = opened(false);
    for (const Case& c : cases) {
        Workbook a = cloneWorkbook(shared), b = cloneWorkbook(own);
        c.edit(a);
        c.edit(b);
        commitEdit(a);
        commitEdit(b);
        EXPECT_EQ(contents(a), contents(b)) << c.name;
        // And the edited workbook computed afresh agrees with itself.
        Workbook fresh = cloneWorkbook(a);
        fresh.recalcMemo.reset();
        recalculate(fresh);
        EXPECT_EQ(contents(fresh), contents(a)) << c.name;
    }
}

TEST(SharedFormulas, MembersNeverReachOffTheSheet) {
    // B1's =A0 has B2's shape one row up, and XFD6's =XFE6 has A5's shape one
    // row down and far right: moved trees would read off the sheet, so those
    // cells keep their own formulas.
    Workbook wb = typeInto({{"B2", "=A1"}, {"B3", "=A2"}, {"B1", "=A0"}, {"A5", "=B5"}, {"A6", "=B6"},
                            {"XFD6", "=XFE6"}});
    recalculate(wb);
    const CellStore& cells = wb.sheet(0).cells;
    EXPECT_TRUE(cells.find(3, 2)->formula.get()->isShared());
    EXPECT_TRUE(cells.find(6, 1)->formula.get()->isShared());
    EXPECT_FALSE(cells.find(1, 2)->formula.get()->isShared());
    EXPECT_FALSE(cells.find(6, 16384)->formula.get()->isShared());
    EXPECT_EQ(cells.find(1, 2)->formulaText(), "A0");
    EXPECT_EQ(cells.find(6, 16384)->formulaText(), "XFE6");
    EXPECT_EQ(formulaTree(cells.find(3, 2)->formula)->as<RefNode>().row, 2);
}

TEST(SharedFormulas, MembersComputeOnTheSharedTreeAsTheirOwnFormulasDo) {
    // Shapes whose members read their references moved while the shared tree
    // is evaluated: through functions that read values only, functions that
    // read reference corners (OFFSET, ROW, ROWS, SUMIF, lookups), references
    // handed out by OFFSET and INDIRECT, sheet spans, ranges turned round,
    // and a cycle among members.
    struct Shape {
        const char* column;
        std::function<std::string(int)> formula;
    };
    auto at = [](int r) { return std::to_string(r); };
    const std::vector<Shape> shapes = {
        {"P", [&](int r) { return "=OFFSET(A" + at(r) + ",1,0)"; }},
        {"Q", [&](int r) { return "=SUM(OFFSET(A" + at(r) + ",0,0,2,2))*2"; }},
        {"R", [&](int r) { return "=SUM(INDIRECT(\"A1:A\"&ROW()))+ROWS($A$1:A" + at(r) + ")"; }},
        {"S", [&](int r) { return "=ROW(A" + at(r) + ")*100+COLUMN(B" + at(r) + ")"; }},
        {"T", [&](int r) { return "=VLOOKUP(A" + at(r) + ",$A$1:$C$12,2,FALSE)"; }},
        {"U", [&](int r) { return "=SUMIF(A$1:A" + at(r) + ",\">2\",B$1:B" + at(r) + ")"; }},
        {"V", [&](int r) { return "=IFERROR(1/(A" + at(r) + "-3),\"x\")"; }},
        {"W", [&](int r) { return "=AND(A" + at(r) + ">1,NOT(B" + at(r) + "=0))"; }},
        {"X", [&](int r) { return "=SUM(Data:Other!A" + at(r) + ")+Data!A" + at(r); }},
        {"Y", [&](int r) { return "=SUM(IF(A" + at(r) + ">3,A" + at(r) + ":B" + at(r) + ",B" + at(r) + "))"; }},
        {"Z", [&](int r) { return "=SUM(B$6:B" + at(r) + ")-SUM($A" + at(r) + ":B$12)"; }},
        {"AA", [&](int r) { return r < kRows ? "=AA" + at(r + 1) + "+1" : std::string("=AA1"); }},
        {"AB", [&](int r) { return "=-A" + at(r) + "%+B" + at(r) + "^2"; }},
        {"AC", [&](int r) { return "=CONCATENATE(C" + at(r) + ",\"-\",LEN(C" + at(r) + "))"; }},
        {"AD", [&](int r) { return "=IFNA(MATCH(B" + at(r) + ",B$1:B$12,0),-1)"; }},
        {"AE", [&](int r) { return "=SUM(A" + at(r) + ",B" + at(r) + ":B" + at(r + 1) + ",1)"; }},
    };
    auto inputs = [&](bool upwards) {
        Inputs in;
        for (int r = 1; r <= kRows; ++r) {
            in.emplace_back("A" + at(r), at(r));
            in.emplace_back("B" + at(r), at(r * 3 % 7));
            in.emplace_back("C" + at(r), "Name " + at(r));
            in.emplace_back("Data!A" + at(r), at(r * 5 % 9));
            in.emplace_back("Other!A" + at(r), at(r * 2));
        }
        // Typed from the bottom up, the shared text stands in the last row
        // and members sit at negative distances.
        for (int i = 1; i <= kRows; ++i) {
            const int r = upwards ? kRows + 1 - i : i;
            for (const Shape& s : shapes) in.emplace_back(s.column + at(r), s.formula(r));
        }
        return in;
    };
    for (bool upwards : {false, true}) {
        SCOPED_TRACE(upwards ? "typed upwards" : "typed downwards");
        Workbook shared = typeInto(inputs(upwards)), own = typeInto(inputs(upwards));
        for (std::size_t s = 0; s < own.sheetCount(); ++s)
            for (const Cell& c : own.sheet(s).cells)
                if (c.hasFormula()) parsedFormula(*c.formula.get());
        recalculate(shared);
        recalculate(own);
        for (const Shape& s : shapes) {
            const int col = static_cast<int>(parseA1(std::string(s.column) + "1").col);
            const Cell* member = shared.sheet(0).cells.find(upwards ? 1 : kRows - 1, col);
            ASSERT_NE(member, nullptr);
            EXPECT_TRUE(member->formula.get()->isShared()) << s.column;
        }
        std::istringstream sharedLines(contents(shared)), ownLines(contents(own));
        for (std::string mine, expected; std::getline(ownLines, expected);) {
            std::getline(sharedLines, mine);
            EXPECT_EQ(mine, expected);
        }
        // The cycle was met, and ends where the own formulas end it.
        EXPECT_TRUE(valueAt(shared, "AA1").isError() || valueAt(shared, "AA" + at(kRows)).isError());
    }
}

TEST(SharedFormulas, ANodeStandingTwiceWithDifferentCornersComputesAsItsMovedTree) {
    // One reference node in two places of a tree made by hand, moving in the
    // first place only: looking the node up cannot tell the places apart, so
    // the member computes on its moved tree (A2 + A1), not on lookups.
    auto a1 = std::make_shared<RefNode>();
    a1->row = 1;
    a1->col = 1;
    FormulaPtr shared = FormulaPtr::make("A1+A1", std::vector<std::uint8_t>{1, 0});
    auto parsed = std::make_shared<Formula::Parsed>();
    parsed->tree = makeBinary(BinaryOp::Add, a1, a1);
    shared->setParsed(parsed);
    EXPECT_FALSE(MovingRefs(*shared).usable());

    Workbook wb = typeInto({{"A1", "1"}, {"A2", "10"}});
    wb.mutSheet(0).cells.ensure(1, 2).formula = CellFormula(shared, 0, 0);
    wb.mutSheet(0).cells.ensure(2, 2).formula = CellFormula(shared, 1, 0);
    recalculate(wb);
    EXPECT_EQ(describe(valueAt(wb, "B1")), "number:2");
    EXPECT_EQ(describe(valueAt(wb, "B2")), "number:11");
}
