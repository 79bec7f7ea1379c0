// The keys and shapes formulas are grouped by without parsing them: texts
// that differ only by where they stand share a key, and the shape's promises
// hold (a movable text moved to a cell whose own text is spelled as moving
// writes it gives exactly that text; a moved shape is the moved text's).
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <tuple>
#include <variant>

#include "engine/formula/parser.h"
#include "engine/formula/shared_formula.h"
#include "engine/model/address.h"

using namespace qz;

namespace {

std::string keyOf(std::string_view text, long long row, long long col) {
    std::string key;
    formulaShape(text, row, col, key);
    return key;
}

FormulaShape shapeOf(std::string_view text, long long row = 1, long long col = 1) {
    std::string key;
    return formulaShape(text, row, col, key);
}

}  // namespace

TEST(FormulaShape, KeysMatchTextsThatDifferOnlyByWhereTheyStand) {
    struct Case {
        std::string a;
        long long rowA, colA;
        std::string b;
        long long rowB, colB;
        bool same;
    } cases[] = {
        {"A1+B1", 1, 3, "A2+B2", 2, 3, true},
        {"a1+b1", 1, 3, "A2+B2", 2, 3, true},  // spelling is not part of the key
        {"A01", 1, 2, "A2", 2, 2, true},
        {"A1 + B1", 1, 3, "A2+B2", 2, 3, false},  // blanks are
        {"$A$1*2", 1, 2, "$A$1*2", 9, 5, true},
        {"$A1", 1, 2, "$A2", 2, 7, true},
        {"A$1", 1, 2, "B$1", 5, 3, true},
        {"A$1", 1, 2, "A$2", 2, 2, false},
        {"SUM(A:A)", 1, 2, "SUM(A:A)", 7, 2, true},  // whole columns are written as they stand
        {"SUM(A:A)", 1, 2, "SUM(B:B)", 1, 3, false},
        {"\"A1\"&A1", 1, 2, "\"A1\"&A2", 2, 2, true},
        {"\"A1\"&A1", 1, 2, "\"A2\"&A2", 2, 2, false},
        {"Data!A1", 1, 2, "data!A2", 2, 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyOf(c.a, c.rowA, c.colA) == keyOf(c.b, c.rowB, c.colB), c.same) << c.a << " / " << c.b;
}

TEST(FormulaShape, FlagsAndBoundsOfTexts) {
    struct Case {
        std::string text;
        bool movable, canonical, onSheet;
    } cases[] = {
        {"A1+B1*SUM($C$2:D3)", true, true, true},
        {"a1+B1", true, false, true},
        {"A01", true, false, true},
        {"A0", true, false, false},
        {"XFE1", true, true, false},          // past the last column, still a cell word
        {"A2000000", true, true, false},
        {"=A1", false, true, true},            // moving drops the "="
        {"SUM(A:A)+B1", false, true, true},    // moving rewrites whole columns
        {"SUM(2:$3)", false, true, true},      // and whole rows
        {"'My Sheet'!A1", true, true, true},
        {"'x'A1", false, true, true},          // a word a quote runs into stays as written
        {"[1]Data!A1", true, true, true},
        {"[1]A1", false, true, true},          // moving reads A1 after the bracket
        {"\"a1\"&B1", true, true, true},       // strings are not spelling
        {"A1&\"\x01~0~0\"", false, false, false},
        {"A99999999999999", false, true, false},
    };
    for (const Case& c : cases) {
        const FormulaShape s = shapeOf(c.text);
        EXPECT_EQ(s.movable, c.movable) << c.text;
        EXPECT_EQ(s.canonical, c.canonical) << c.text;
        EXPECT_EQ(s.onSheet, c.onSheet) << c.text;
    }
    const FormulaShape s = shapeOf("A5+$B$9+C$1+$D7:E2");
    EXPECT_EQ(std::make_tuple(s.minRow, s.maxRow, s.minCol, s.maxCol), std::make_tuple(2, 7, 1, 5));
    const FormulaShape fixed = shapeOf("$A$5*2");
    EXPECT_GT(fixed.minRow, fixed.maxRow);  // nothing moves
    EXPECT_TRUE(movedShape(fixed, -1000, 50000).has_value());
    EXPECT_FALSE(movedShape(s, -2, 0).has_value());  // row 2 would move to row 0
    EXPECT_FALSE(movedShape(s, 0, kMaxSheetCol - 4).has_value());
    EXPECT_TRUE(movedShape(s, -1, kMaxSheetCol - 5).has_value());
    EXPECT_FALSE(movedShape(shapeOf("SUM(A:A)+B1"), 1, 0).has_value());
}

// Texts built from one list of words with cell references between them,
// written at two places in random spellings: wherever the keys agree, the
// shortcuts the grouper and the reader take must give what moving the text
// and comparing gives.
TEST(FormulaShape, ShortcutsAgreeWithMovingTheText) {
    const std::vector<std::string> words = {
        "+", "-", "*", "/", "&", "SUM(", ")", ",", " ", "(", "\"A1\"", "'My Sheet'!", "Data!", "[1]Data!", "[2]",
        ":", "A:A", "$B:C", "1:3", "LOG10(", "'", "=", "%", "1.5E3", "2", "TRUE", "#REF!", "IF(", ">", "x", "\x01"};
    std::mt19937 rng(20261217);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    struct Ref {
        bool absCol, absRow;
        long long row, col;  // absolute parts as they are; relative parts as distances
    };
    auto spell = [&](const Ref& r, long long row, long long col, bool plain) -> std::optional<std::string> {
        const long long c = r.absCol ? r.col : col + r.col, rr = r.absRow ? r.row : row + r.row;
        if (c < 1 || c > 18278 || rr < 0) return std::nullopt;
        std::string letters = columnLetters(c);
        if (!plain && pick(4) == 0)
            for (char& ch : letters) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        std::string out = (r.absCol ? "$" : "") + letters + (r.absRow ? "$" : "");
        if (!plain && pick(8) == 0) out += '0';
        return out + std::to_string(rr);
    };
    int fastJoins = 0, derived = 0, cases = 0;
    while (cases < 4000) {
        std::vector<std::variant<std::string, Ref>> parts;
        const int n = 1 + pick(7);
        for (int i = 0; i < n; ++i) {
            if (pick(2)) parts.emplace_back(words[static_cast<std::size_t>(pick(static_cast<int>(words.size())))]);
            else {
                Ref r{pick(3) == 0, pick(3) == 0, 0, 0};
                r.row = r.absRow ? pick(20) : pick(3) ? pick(7) - 3LL : kMaxSheetRow - pick(3);
                r.col = r.absCol ? 1 + pick(5) : pick(5) - 2LL;
                parts.emplace_back(r);
            }
        }
        const long long rowA = 1 + pick(6), colA = 1 + pick(6);
        const long long rowB = pick(4) ? 1 + pick(6) : kMaxSheetRow - pick(3),
                        colB = pick(4) ? 1 + pick(6) : kMaxSheetCol - pick(3);
        if (rowA == rowB && colA == colB) continue;
        std::string a, b;
        bool ok = true;
        for (const auto& p : parts) {
            if (const auto* w = std::get_if<std::string>(&p)) {
                a += *w;
                b += *w;
                continue;
            }
            auto sa = spell(std::get<Ref>(p), rowA, colA, false), sb = spell(std::get<Ref>(p), rowB, colB, false);
            if (!sa || !sb) ok = false;
            else a += *sa, b += *sb;
        }
        if (!ok) continue;
        ++cases;
        std::string keyA, keyB;
        const FormulaShape shapeA = formulaShape(a, rowA, colA, keyA), shapeB = formulaShape(b, rowB, colB, keyB);
        const std::string moved = shiftSharedFormula(a, rowA, colA, rowB, colB);
        if (keyA == keyB && shapeA.movable && shapeB.canonical) {
            EXPECT_EQ(moved, b) << a << " at " << cellKey(rowA, colA) << ", " << b << " at " << cellKey(rowB, colB);
            ++fastJoins;
        }
        // A shared formula's member: the anchor's key and shape moved.
        if (auto m = movedShape(shapeA, rowB - rowA, colB - colA)) {
            std::string keyM;
            const FormulaShape shapeM = formulaShape(moved, rowB, colB, keyM);
            EXPECT_EQ(keyM, keyA) << a << " moved to " << moved;
            EXPECT_TRUE(shapeM.movable && shapeM.canonical && shapeM.onSheet) << a << " moved to " << moved;
            EXPECT_EQ(std::make_tuple(shapeM.minRow, shapeM.maxRow, shapeM.minCol, shapeM.maxCol),
                      std::make_tuple(m->minRow, m->maxRow, m->minCol, m->maxCol))
                << a << " moved to " << moved;
            EXPECT_TRUE(moved.empty() || moved.front() != '=') << a;
            ++derived;
        }
    }
    // The shortcuts were taken often enough to mean something.
    EXPECT_GT(fastJoins, 300);
    EXPECT_GT(derived, 300);
}
