// Recalculation after an edit computes only what can change: its results,
// error texts and match report must equal a full pass on the same workbook.
// The main check is differential: random small workbooks, random edits of
// many kinds, and after each edit every cell and the report compared with a
// full pass.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>

#include "engine/edits/sheets.h"
#include "engine/edits/structure.h"
#include "engine/format/conditional_style.h"
#include "engine/recalc/incremental.h"
#include "engine/recalc/memo.h"
#include "formula_fixture.h"

using namespace qz;
using namespace qz::testing;

namespace {

// ---- comparing with a full pass ---------------------------------------------

std::string describeFully(const CellValue& v) {
    if (v.isError()) return "error:" + v.asError().code + " (" + v.asError().message + ")";
    return describe(v);
}

// Every difference between two workbooks' cells (values with error messages)
// and match reports, as text; empty when they agree.
std::string differences(const Workbook& got, const Workbook& want) {
    std::ostringstream out;
    if (got.sheetCount() != want.sheetCount()) return "sheet counts differ";
    for (std::size_t s = 0; s < want.sheetCount(); ++s) {
        const CellStore& a = got.sheet(s).cells;
        const CellStore& b = want.sheet(s).cells;
        if (a.slotCount() != b.slotCount()) out << "sheet " << s << ": slot counts differ\n";
        for (std::size_t slot = 0; slot < std::min(a.slotCount(), b.slotCount()); ++slot) {
            const Cell* x = a.atSlot(slot);
            const Cell* y = b.atSlot(slot);
            if (!x || !y) {
                if (x != y && (!x || !y)) out << "sheet " << s << " slot " << slot << ": presence differs\n";
                continue;
            }
            if (!x->value.identical(y->value))
                out << want.sheet(s).name << "!" << cellKey(y->row, y->col) << " =" << y->formulaText() << ": got "
                    << describeFully(x->value) << ", full pass " << describeFully(y->value) << "\n";
        }
    }
    if (!(got.match == want.match)) {
        out << "match report differs: got total " << (got.match ? got.match->total : -1) << " matched "
            << (got.match ? got.match->matched : -1) << ", full pass total " << (want.match ? want.match->total : -1)
            << " matched " << (want.match ? want.match->matched : -1) << "\n";
    }
    return out.str();
}

struct Committed {
    Workbook workbook;
    RecalcOutcome outcome;
};

// Commits an edited copy the way the edit primitive does, and checks it
// against a full pass of the same edited state.
Committed commitAndCompare(Workbook edited, std::size_t chainLimit, const std::string& context) {
    Workbook reference = edited;
    reference.recalcMemo.reset();
    reference.rebuildSheetIndex();
    recalculateFull(reference, chainLimit);
    edited.rebuildSheetIndex();
    RecalcOutcome outcome = recalculateAfterEdit(edited, chainLimit);
    const std::string diff = differences(edited, reference);
    EXPECT_TRUE(diff.empty()) << context << "\n" << diff;
    return {std::move(edited), outcome};
}

// ---- random workbooks and edits -----------------------------------------------

const std::vector<std::string> kSheets = {"Sheet1", "Data", "Calc Two"};
constexpr int kRows = 9, kCols = 4;

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return pick(100) < percent; }

    std::string sheetPrefix() {
        switch (pick(8)) {
            case 0: return "Data!";
            case 1: return "'Calc Two'!";
            case 2: return "sheet1!";  // found ignoring case
            case 3: return chance(30) ? "Nowhere!" : "";
            default: return "";
        }
    }
    // Formulas mostly read rows above their own, so most workbooks have no
    // cycle (after a cycle only full passes run) but some do.
    int row() { return 1 + pick(readRows_); }
    std::string address() { return cellKey(row(), 1 + pick(kCols)); }
    std::string ref() { return sheetPrefix() + address(); }
    std::string range() {
        const int r1 = row(), c1 = 1 + pick(kCols);
        const int r2 = row(), c2 = 1 + pick(kCols);
        return sheetPrefix() + cellKey(r1, c1) + ":" + cellKey(r2, c2);
    }
    std::string literal() {
        switch (pick(6)) {
            case 0: return std::to_string(pick(20));
            case 1: return "\"ab\"";
            case 2: return "TRUE";
            case 3: return "1/0";
            case 4: return "\"3\"";
            default: return std::to_string(pick(5)) + ".5";
        }
    }
    std::string criterion() {
        static const std::vector<std::string> c = {"\">2\"", "\"ab\"", "3", "\"<>0\"", "\"*b\""};
        return c[pick(static_cast<int>(c.size()))];
    }

    std::string expr(int depth) {
        if (depth <= 0 || chance(25)) return chance(65) ? ref() : literal();
        const std::string a = expr(depth - 1), b = expr(depth - 1);
        switch (pick(26)) {
            case 0: return a + "+" + b;
            case 1: return a + "*" + b;
            case 2: return a + "&" + b;
            case 3: return a + "/" + b;
            case 4: return a + ">" + b;
            case 5: return "IF(" + a + "," + b + "," + expr(depth - 1) + ")";
            case 6: return "IFERROR(" + a + "," + b + ")";
            case 7: return "AND(" + a + "," + b + ")";
            case 8: return "OR(" + a + "," + b + ")";
            case 9: return "NOT(" + a + ")";
            case 10: return "SUM(" + range() + "," + a + ")";
            case 11: return "SUMIF(" + range() + "," + criterion() + (chance(60) ? "," + (chance(50) ? ref() : range()) : "") + ")";
            case 12: return "ABS(" + a + ")";
            case 13: return "ROUND(" + a + "," + std::to_string(pick(3)) + ")";
            case 14: return "COLORFUNCTION(" + ref() + "," + range() + (chance(50) ? ",FALSE" : "") + ")";
            case 15: return "COUNT(" + range() + ")";
            case 16: return "COUNTA(" + range() + "," + a + ")";
            case 17: return "COUNTIF(" + range() + "," + criterion() + ")";
            case 18: return "AVERAGE(" + range() + ")";
            case 19: return "MAX(" + range() + "," + a + ")";
            case 20: return "MIN(" + a + "," + b + ")";
            case 21: return "LEFT(" + a + "," + std::to_string(pick(3)) + ")&RIGHT(" + b + ")";
            case 22: return "LEN(" + a + ")+FIND(\"b\"," + b + ")";
            case 23: return "SEARCH(\"A\"," + a + ")+N(" + b + ")&T(" + a + ")";
            case 24: {
                static const std::vector<std::string> info = {"\"contents\"", "\"filename\"", "\"row\"", "\"address\""};
                return "CELL(" + info[pick(4)] + (chance(80) ? "," + ref() : "") + ")";
            }
            default: return "[Other.xlsx]Sheet1!A1+" + a;  // an external reference
        }
    }

    // What a cell of row `at` gets typed into it.
    std::string input(int at) {
        readRows_ = at > 1 && !chance(4) ? at - 1 : kRows;
        switch (pick(10)) {
            case 0: return std::to_string(pick(10));
            case 1: return "ab";
            case 2: return "";
            case 3: return "TRUE";
            case 4: return "=" + ref() + "+1";  // chains
            default: return "=" + expr(3);
        }
    }

    Workbook workbook() {
        Workbook wb = newWorkbook("Book.xlsx");
        for (std::size_t i = 1; i < kSheets.size(); ++i) wb.sheets.emplace_back(newSheet(kSheets[i]));
        wb.rebuildSheetIndex();
        const int cells = 6 + pick(30);
        for (int i = 0; i < cells; ++i) {
            const int r = 1 + pick(kRows);
            Cell& c = setCellInput(wb.mutSheet(pick(3)), r, 1 + pick(kCols), input(r));
            if (c.hasFormula() && chance(40)) c.cached = CellValue::number(pick(4));
        }
        if (chance(30)) mergeCells(wb.mutSheet(pick(3)), {1 + pick(kRows), 1 + pick(kCols), 1 + pick(kRows), 1 + pick(kCols)});
        if (chance(30)) wb.externalMode = chance(50) ? "pending" : "live";
        if (chance(40)) fill(wb);
        return wb;
    }

    void fill(Workbook& wb) {
        StylePatch p;
        p.fill = chance(70) ? std::optional<std::string>(chance(50) ? "#FF0000" : "#00FF00") : std::nullopt;
        applyStyle(wb, pick(3), {1 + pick(kRows)}, {1 + pick(kCols)}, p);
    }

    // One edit of a random kind; returns its name.
    std::string edit(Workbook& wb) {
        const std::size_t s = pick(static_cast<int>(wb.sheetCount()));
        const int r = 1 + pick(kRows), c = 1 + pick(kCols);
        switch (pick(20)) {
            case 0: case 1: case 2: case 3:
                setCellInput(wb.mutSheet(s), r, c, std::to_string(pick(10)));
                return "value";
            case 4: case 5: case 6:
                setCellInput(wb.mutSheet(s), r, c, input(r));
                return "input";
            case 7: case 8:
                wb.mutSheet(s).cells.erase(r, c);
                return "clear";
            case 9: {
                const int n = 2 + pick(4);
                for (int i = 0; i < n; ++i) {
                    const int at = 1 + pick(kRows);
                    setCellInput(wb.mutSheet(pick(static_cast<int>(wb.sheetCount()))), at, 1 + pick(kCols), input(at));
                }
                return "several";
            }
            case 10:
                fill(wb);
                return "style";
            case 11:
                if (Cell* cell = wb.mutSheet(s).cells.findMut(r, c)) cell->cached = CellValue::number(pick(4));
                return "stored result";
            case 12:
                insertRows(wb, s, r, 1);
                return "insert row";
            case 13:
                deleteRows(wb, s, r, 1);
                return "delete row";
            case 14:
                renameSheet(wb, s, chance(50) ? "Data" : "Renamed");
                return "rename";
            case 15:
                if (chance(50)) mergeCells(wb.mutSheet(s), {r, c, 1 + pick(kRows), 1 + pick(kCols)});
                else unmergeCells(wb.mutSheet(s), 1, 1, kRows, kCols);
                return "merge";
            case 16:
                wb.name = chance(50) ? "Other.xlsx" : "Book.xlsx";
                return "workbook name";
            case 17:
                if (chance(30)) insertSheet(wb, pick(static_cast<int>(wb.sheetCount()) + 1));
                else wb.externalMode = chance(50) ? "cached" : "live";
                return "sheets or links";
            case 18:
                // Many cells at once, enough to erase into a compaction now and then.
                for (int i = 0; i < 12; ++i) wb.mutSheet(s).cells.erase(1 + pick(kRows), 1 + pick(kCols));
                return "clear many";
            default:
                return "nothing";
        }
    }

private:
    std::mt19937 rng_;
    int readRows_ = kRows;
};

void runDifferential(unsigned seeds, int editsPerWorkbook, std::size_t chainLimit, std::size_t& incremental,
                     std::size_t& total) {
    for (unsigned seed = 1; seed <= seeds; ++seed) {
        Generator gen(seed * 7919u + static_cast<unsigned>(chainLimit));
        Workbook start = gen.workbook();
        start.rebuildSheetIndex();
        recalculateFull(start, chainLimit);
        std::vector<Workbook> history{start};
        for (int e = 0; e < editsPerWorkbook; ++e) {
            // Mostly edit the latest workbook; sometimes an earlier one, as after undo.
            const Workbook& base = gen.chance(85) ? history.back() : history[gen.pick(static_cast<int>(history.size()))];
            Workbook copy = cloneWorkbook(base);
            const std::string kind = gen.edit(copy);
            Committed c = commitAndCompare(std::move(copy), chainLimit,
                                           "seed " + std::to_string(seed) + " edit " + std::to_string(e) + " (" + kind + ")");
            ++total;
            if (c.outcome.incremental) ++incremental;
            if (std::getenv("QZ_SHOW_FALLBACKS") && !c.outcome.incremental) std::printf("%s | %s\n", kind.c_str(), c.outcome.fallback);
            history.push_back(std::move(c.workbook));
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace

TEST(IncrementalRecalc, RandomEditsMatchAFullPass) {
    std::size_t incremental = 0, total = 0;
    runDifferential(600, 20, kMaxChainDepth, incremental, total);
    // Most edits must really take the partial path, or this test checks nothing.
    EXPECT_GT(incremental, total / 2) << incremental << " of " << total;
}

TEST(IncrementalRecalc, RandomEditsMatchAFullPassUnderASmallNestingLimit) {
    // With a limit of a few formulas, chains cut by the limit are common: the
    // outcome then depends on the order cells are entered in.
    for (std::size_t limit : {2, 3, 5}) {
        std::size_t incremental = 0, total = 0;
        runDifferential(300, 15, limit, incremental, total);
        EXPECT_GT(incremental, 0u) << "limit " << limit;
    }
}

namespace {

// A workbook typed from inputs and recalculated by a full pass with `limit`.
Workbook fullyComputed(const Inputs& inputs, std::size_t limit = kMaxChainDepth) {
    Workbook wb = typeInto(inputs);
    wb.rebuildSheetIndex();
    recalculateFull(wb, limit);
    return wb;
}

}  // namespace

TEST(IncrementalRecalc, ComputesOnlyTheFormulasThatReadWhatChanged) {
    // Two ledger rows: D = A+B, E = IF(D>100), F = SUM(A:B), and a total over column D.
    const Inputs ledger = {{"A1", "1"},  {"B1", "10"},  {"C1", "x"}, {"D1", "=A1+B1"},
                           {"E1", "=IF(D1>100,\"big\",\"small\")"},  {"F1", "=SUM(A1:B1)"},
                           {"A2", "2"},  {"B2", "200"}, {"C2", "y"}, {"D2", "=A2+B2"},
                           {"E2", "=IF(D2>100,\"big\",\"small\")"},  {"F2", "=SUM(A2:B2)"},
                           {"G1", "=SUM(D1:D2)"}, {"G2", "=CELL(\"row\",A9)"}};
    struct Case { const char* cell; const char* input; std::size_t evaluated; };
    const std::vector<Case> cases = {
        {"C1", "z", 1},           // read by nothing: only the volatile CELL formula
        {"B1", "500", 5},         // D1, E1, F1, G1 and CELL
        {"D2", "=A2*B2", 4},      // D2 itself, E2, G1 and CELL
        {"H9", "1", 1},           // a new cell nobody reads
        {"A9", "4", 1},           // CELL's argument is not read for "row", but CELL runs anyway
    };
    const Workbook base = fullyComputed(ledger);
    for (const Case& c : cases) {
        Workbook copy = cloneWorkbook(base);
        Address a = splitAddress(c.cell);
        setCellInput(copy.mutSheet(0), a.row, a.col, c.input);
        Committed done = commitAndCompare(std::move(copy), kMaxChainDepth, c.cell);
        EXPECT_TRUE(done.outcome.incremental) << c.cell << ": " << done.outcome.fallback;
        EXPECT_EQ(done.outcome.evaluated, c.evaluated) << c.cell;
    }
}

TEST(IncrementalRecalc, ReadersFollowMergesSumIfShapesAndSheetNames) {
    struct Case { Inputs inputs; const char* cell; const char* input; const char* watched; };
    const std::vector<Case> cases = {
        // B2 lies in the merge A1:B2, so reading it reads A1.
        {{{"A1", "5"}, {"C1", "=B2+1"}}, "A1", "9", "C1"},
        // SUMIF sums B1:B3 although only B1 is written.
        {{{"A1", "1"}, {"A2", "1"}, {"A3", "1"}, {"B3", "4"}, {"C1", "=SUMIF(A1:A3,1,B1)"}}, "B3", "40", "C1"},
        // A sheet named in another letter case is the same sheet.
        {{{"Data!A1", "2"}, {"B1", "=DATA!A1*3"}}, "Data!A1", "7", "B1"},
    };
    for (const Case& c : cases) {
        Workbook wb = typeInto(c.inputs);
        mergeCells(wb.mutSheet(0), {1, 1, 2, 2});
        wb.rebuildSheetIndex();
        recalculateFull(wb);
        const CellValue before = valueAt(wb, c.watched);
        Workbook copy = cloneWorkbook(wb);
        Address a = splitAddress(c.cell);
        setCellInput(copy.mutSheet(sheetFor(copy, a.sheet)), a.row, a.col, c.input);
        Committed done = commitAndCompare(std::move(copy), kMaxChainDepth, c.cell);
        EXPECT_TRUE(done.outcome.incremental) << c.cell;
        EXPECT_FALSE(valueAt(done.workbook, c.watched).identical(before)) << c.watched << " kept its old value";
    }
}

TEST(IncrementalRecalc, JoiningChainsPastTheNestingLimitFallsBackToAFullPass) {
    // A1 reads A2, which reads A3, ... down to A8; A4 is a constant and cuts
    // the chain in two, each shorter than the limit. Making A4 a formula joins
    // them: a full pass entering at A1 now nests 8 deep and fails at the limit,
    // although the partial pass, starting from computed A5, would not.
    Inputs chain;
    for (int r = 1; r <= 8; ++r)
        chain.emplace_back("A" + std::to_string(r), r == 4 ? "1" : r == 8 ? "0" : "=A" + std::to_string(r + 1) + "+1");
    const std::size_t limit = 6;
    Workbook wb = fullyComputed(chain, limit);
    ASSERT_FALSE(valueAt(wb, "A1").isError());
    Workbook copy = cloneWorkbook(wb);
    setCellInput(copy.mutSheet(0), 4, 1, "=A5+1");
    Committed done = commitAndCompare(std::move(copy), limit, "join");
    EXPECT_FALSE(done.outcome.incremental);
    EXPECT_TRUE(valueAt(done.workbook, "A1").isError());
}

TEST(IncrementalRecalc, AfterACycleEditsRunFullPassesUntilItIsGone) {
    Workbook wb = fullyComputed({{"A1", "=B1+1"}, {"B1", "=A1+1"}, {"C1", "3"}, {"D1", "=C1"}});
    struct Step { const char* cell; const char* input; bool incremental; };
    const std::vector<Step> steps = {
        {"C1", "4", false},    // the earlier pass met the cycle
        {"B1", "2", false},    // still the cycle's state before this edit
        {"C1", "5", true},     // the cycle is gone
        {"B1", "=A1", false},  // the partial pass meets a new cycle
    };
    for (const Step& s : steps) {
        Workbook copy = cloneWorkbook(wb);
        Address a = splitAddress(s.cell);
        setCellInput(copy.mutSheet(0), a.row, a.col, s.input);
        Committed done = commitAndCompare(std::move(copy), kMaxChainDepth, s.cell);
        EXPECT_EQ(done.outcome.incremental, s.incremental) << s.cell << " " << s.input << ": " << done.outcome.fallback;
        wb = std::move(done.workbook);
    }
}

TEST(IncrementalRecalc, CommitEditOnACopyLeavesTheEarlierWorkbookAndItsBlocksAlone) {
    Workbook wb = fullyComputed({{"A1", "1"}, {"B1", "=A1*2"}, {"C1", "=B1+1"}});
    Workbook copy = cloneWorkbook(wb);
    setCellInput(copy.mutSheet(0), 1, 1, "10");
    commitEdit(copy);
    EXPECT_EQ(describe(valueAt(copy, "C1")), "number:21");
    EXPECT_EQ(describe(valueAt(wb, "C1")), "number:3");
    // An edit from the earlier workbook (as after undo) still starts from its own state.
    Workbook again = cloneWorkbook(wb);
    setCellInput(again.mutSheet(0), 1, 1, "100");
    Committed done = commitAndCompare(std::move(again), kMaxChainDepth, "after undo");
    EXPECT_TRUE(done.outcome.incremental);
    EXPECT_EQ(describe(valueAt(done.workbook, "C1")), "number:201");
}

namespace {

// A workbook large enough to have its dependency index built during the full
// pass: rows of A = n, B = A + previous B (a running chain), C = SUM over the
// two rows above on another sheet, and a total.
Workbook largeComputed() {
    Inputs inputs;
    const int rows = static_cast<int>(kIndexBesidePassFormulas / 2) + 10;
    for (int r = 1; r <= rows; ++r) {
        const std::string n = std::to_string(r), prev = std::to_string(r - 1);
        inputs.emplace_back("A" + n, std::to_string(r % 17));
        inputs.emplace_back("B" + n, r == 1 ? "=A1" : "=A" + n + "+B" + prev);
        inputs.emplace_back("Data!C" + n, r < 3 ? "=Sheet1!A" + n : "=SUM(Sheet1!A" + std::to_string(r - 2) + ":B" + prev + ")");
    }
    inputs.emplace_back("D1", "=SUM(Data!C1:C" + std::to_string(rows) + ")");
    return fullyComputed(inputs);
}

// The same state with no index yet, as a pass without one leaves it.
Workbook withoutIndex(const Workbook& wb) {
    Workbook copy = cloneWorkbook(wb);
    auto memo = std::make_shared<RecalcMemo>();
    memo->sheets = wb.recalcMemo->sheets;
    memo->report = wb.recalcMemo->report;
    memo->chainLimit = wb.recalcMemo->chainLimit;
    memo->exact = wb.recalcMemo->exact;
    memo->heights = wb.recalcMemo->heights;
    memo->maxHeight = wb.recalcMemo->maxHeight;
    copy.recalcMemo = std::move(memo);
    return copy;
}

}  // namespace

// Formulas never computed (as typed or imported) have their index built
// after the pass; formulas holding results (as read from a file) beside it,
// from a copy of the sheets the pass's writes detach from.
TEST(IncrementalRecalc, AnIndexBuiltDuringTheOpenGivesWhatOneBuiltOnTheFirstEditGives) {
    const Workbook typed = largeComputed();
    Workbook read = cloneWorkbook(typed);
    setCellInput(read.mutSheet(0), 1, 1, "4");  // results to write beside the index build
    recalculateFull(read);
    EXPECT_EQ(describe(valueAt(read, "B1")), "number:4");
    for (const Workbook* opened : std::initializer_list<const Workbook*>{&typed, &read}) {
        ASSERT_TRUE(opened->recalcMemo && opened->recalcMemo->indexBuilt());
        const Workbook lazy = withoutIndex(*opened);
        ASSERT_FALSE(lazy.recalcMemo->indexBuilt());
        struct Edit { const char* cell; const char* input; };
        const std::vector<Edit> edits = {
            {"A3", "100"},                 // read by a chain running to the last row and by Data
            {"B500", "=A500*2"},           // a formula changed mid-chain
            {"Data!C40", "7"},             // a formula replaced by a constant the total reads
            {"A9999", "5"},                // past every formula's reads
        };
        for (const Edit& e : edits) {
            Workbook a = cloneWorkbook(*opened), b = cloneWorkbook(lazy);
            const Address at = splitAddress(e.cell);
            setCellInput(a.mutSheet(sheetFor(a, at.sheet)), at.row, at.col, e.input);
            setCellInput(b.mutSheet(sheetFor(b, at.sheet)), at.row, at.col, e.input);
            Committed early = commitAndCompare(std::move(a), kMaxChainDepth, std::string("index at open: ") + e.cell);
            Committed late = commitAndCompare(std::move(b), kMaxChainDepth, std::string("index on edit: ") + e.cell);
            EXPECT_TRUE(early.outcome.incremental) << e.cell << ": " << early.outcome.fallback;
            EXPECT_EQ(early.outcome.evaluated, late.outcome.evaluated) << e.cell;
            EXPECT_EQ(differences(early.workbook, late.workbook), "") << e.cell;
        }
    }
}
