// Formulas are grouped into shared ones while a sheet is read: the cells
// that share, their distances and texts must be exactly what giving every
// cell its own text and then sharing the sheet's formulas gives, and the
// sharer must find nothing left to weigh after the read.
#include <gtest/gtest.h>

#include <map>

#include "engine/formula/shared_formula.h"
#include "engine/model/address.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/sheet_data.h"
#include "files/xlsx/xmlread.h"
#include "tests/files/read_fixtures.h"

using namespace qz;
using namespace qz::test;

namespace {

// Each formula cell in order: its text, and for shared ones the group (by
// first appearance), the distance and the moving corners.
std::string grouping(const Sheet& sh) {
    std::map<const Formula*, std::size_t> groups;
    std::string out;
    for (const Cell& c : sh.cells) {
        if (!c.hasFormula()) continue;
        out += cellKey(c.row, c.col) + " " + c.formulaText();
        const Formula* f = c.formula.get();
        if (f->isShared()) {
            const std::size_t id = groups.emplace(f, groups.size()).first->second;
            out += " | group " + std::to_string(id) + " " + std::to_string(c.formula.rowDistance()) + "," +
                   std::to_string(c.formula.colDistance()) + " corners";
            for (std::uint8_t k : f->relativeCorners()) out += " " + std::to_string(k);
        }
        out += "\n";
    }
    return out;
}

// The same cells in the same order, each holding its formula's text as its
// own, shared by the sharer.
Sheet sharedAfterwards(const Sheet& read) {
    Sheet sh;
    for (const Cell& c : read.cells) {
        Cell& own = sh.cells.ensure(c.row, c.col);
        if (c.hasFormula()) own.setFormula(c.formulaText());
    }
    shareFormulas(sh);
    return sh;
}

// Formula cells the sharer would still weigh.
std::size_t ungrouped(const Sheet& sh) {
    std::size_t n = 0;
    for (const Cell& c : sh.cells)
        if (c.hasFormula() && !c.formula.get()->isShared() && !c.formula.get()->grouped()) ++n;
    return n;
}

std::string cell(const std::string& ref, const std::string& formula, const std::string& fAttrs = "") {
    return "<c r=\"" + ref + "\"><f" + fAttrs + ">" + formula + "</f></c>";
}

std::string member(const std::string& ref, int si) {
    return "<c r=\"" + ref + "\"><f t=\"shared\" si=\"" + std::to_string(si) + "\"/><v>1</v></c>";
}

std::string anchor(const std::string& ref, const std::string& formula, int si) {
    return cell(ref, formula, " t=\"shared\" si=\"" + std::to_string(si) + "\"");
}

// Spellings, blanks, absolute and relative corners, whole columns, texts
// that do not parse, corners moved off the sheet, shared groups of the file
// (re-anchored, whose anchor is not movable, joining a group a plain formula
// began, a member with no anchor), bytes that are not UTF-8, rows and cells
// without numbers.
std::string trickyRows() {
    std::string rows;
    for (int r = 1; r <= 8; ++r) {
        const std::string n = std::to_string(r);
        auto at = [&](const char* col) { return col + n; };
        rows += "<row r=\"" + n + "\">";
        rows += cell(at("B"), "A" + n + "+1");
        rows += cell(at("C"), (r % 2 ? "a" : "A") + n + "+1");
        rows += cell(at("D"), "A" + n + (r % 2 ? " + 1" : "+1"));
        rows += cell(at("E"), "$A" + n + "*B$1+SUM($A$1:A" + n + ")");
        rows += cell(at("G"), "SUM(A:A)*2");
        rows += cell(at("H"), "SUM(A:A)*2");
        rows += cell(at("I"), "SUM(A" + n + "");
        if (r == 1) rows += cell(at("J"), "A1*2");
        else if (r == 2) rows += anchor(at("J"), "A2*2", 0);
        else rows += member(at("J"), 0);
        if (r == 2) rows += anchor(at("K"), "A2+K1", 1);
        else if (r == 5) rows += anchor(at("K"), "B5", 1);
        else if (r > 2) rows += member(at("K"), 1);
        if (r == 2) rows += anchor(at("L"), "SUM(B:B)+A2", 2);
        else if (r > 2) rows += member(at("L"), 2);
        if (r == 2) rows += anchor(at("M"), "XFC2", 3) + member(at("N"), 3) + member(at("O"), 3);
        if (r <= 3) rows += cell(at("P"), "O" + std::to_string(r - 1));
        if (r <= 2) rows += cell(at("R"), "==A" + n);  // the first "=" is the writer's
        rows += cell(at("S"), "\"A" + n + "\"&amp;A" + n);
        if (r == 2) rows += member(at("T"), 9);
        // A byte that is not UTF-8 reads as U+FFFD: the texts below all read alike.
        rows += cell(at("U"), (r % 2 ? "\"\xC4\"&amp;A" : "\"\xEF\xBF\xBD\"&amp;A") + n);
        rows += "</row>";
    }
    rows += "<row><c r=\"B9\"><f>A9+1</f></c><c><f>a9+1</f></c><c><f>A9+1</f></c></row>";
    return rows;
}

const Cell* at(const Sheet& sh, const std::string& ref) {
    const A1Ref a = parseA1(ref);
    return sh.cells.find(a.row, a.col);
}

}  // namespace

TEST(FormulasSharedOnRead, GroupAsSharingTheOwnTextsWould) {
    const Workbook wb = readXlsx(oneSheet(trickyRows()), "tricky.xlsx");
    const Sheet& sh = wb.sheet(0);
    EXPECT_EQ(ungrouped(sh), 0u);
    EXPECT_EQ(grouping(sh), grouping(sharedAfterwards(sh)));

    struct Case {
        const char* ref;
        const char* text;
        bool shared;
    } cases[] = {
        {"B5", "A5+1", true},         {"C2", "A2+1", true},         {"C3", "a3+1", false},
        {"D3", "A3 + 1", true},       {"D4", "A4+1", true},         {"E8", "$A8*B$1+SUM($A$1:A8)", true},
        {"G5", "SUM(A:A)*2", true},   {"H5", "SUM(A:A)*2", false},  {"I4", "SUM(A4", false},
        {"J1", "A1*2", true},         {"J8", "A8*2", true},         {"K4", "A4+K3", true},
        {"K7", "B7", true},           {"L6", "SUM(B:B)+A6", true},  {"N2", "XFD2", true},
        {"O2", "XFE2", false},        {"P1", "O0", true},
        {"R1", "=A1", true},          {"R2", "=A2", false},         {"S2", "\"A2\"&A2", false},
        {"C9", "a9+1", false},        {"D9", "A9+1", true},         {"U3", "\"\xEF\xBF\xBD\"&A3", true},
        {"U4", "\"\xEF\xBF\xBD\"&A4", true},
    };
    for (const Case& c : cases) {
        const Cell* x = at(sh, c.ref);
        ASSERT_TRUE(x && x->hasFormula()) << c.ref;
        EXPECT_EQ(x->formulaText(), c.text) << c.ref;
        EXPECT_EQ(x->formula.get()->isShared(), c.shared) << c.ref;
    }
    // J2's file group joined the group J1's plain formula began.
    EXPECT_EQ(at(sh, "J1")->formula.get(), at(sh, "J5")->formula.get());
    EXPECT_FALSE(at(sh, "T2")->hasFormula());  // a member without an anchor keeps its value only
}

// Cells that do not stand in the order they were met in (a member before its
// anchor, an address written twice) leave the grouping to the sharer.
TEST(FormulasSharedOnRead, CellsOutOfOrderLeaveGroupingToTheSharer) {
    const std::string cases[] = {
        "<row r=\"1\">" + member("A1", 0) + cell("B1", "C1") + "</row><row r=\"2\">" + anchor("A2", "B2", 0) +
            cell("B2", "C2") + "</row><row r=\"3\">" + member("A3", 0) + cell("B3", "C3") + "</row>",
        "<row r=\"1\">" + cell("A1", "B1") + cell("A2", "D9") + "</row><row r=\"2\">" + cell("A2", "B2") +
            cell("A3", "B3") + "</row>",
    };
    for (const std::string& rows : cases) {
        Workbook wb = readXlsx(oneSheet(rows), "order.xlsx");
        Sheet& sh = wb.mutSheet(0);
        std::size_t formulas = 0;
        for (const Cell& c : sh.cells) formulas += c.hasFormula();
        EXPECT_EQ(ungrouped(sh), formulas) << rows;
        const std::string expected = grouping(sharedAfterwards(sh));
        shareFormulas(sh);
        EXPECT_EQ(grouping(sh), expected) << rows;
        EXPECT_NE(expected.find("group"), std::string::npos) << rows;
    }
}

// A sheet read in many pieces converted on several threads groups as one
// pass over its rows would, file groups reaching across pieces included.
TEST(FormulasSharedOnRead, PiecesOnThreadsGroupAsOnePass) {
    std::string rows;
    for (int r = 1; r <= 6000; ++r) {
        const std::string n = std::to_string(r);
        rows += "<row r=\"" + n + "\"><c r=\"A" + n + "\"><v>" + n + "</v></c>";
        rows += cell("B" + n, "A" + n + "*2");
        rows += cell("C" + n, (r % 7 ? "A" : "a") + n + "+$A$1");
        rows += cell("D" + n, "IF(A" + n + "&gt;5,\"big\",\"small\")");
        if (r % 500 == 1) rows += anchor("E" + n, "SUM(A" + std::to_string(r > 1 ? r - 1 : 1) + ":B" + n + ")", r / 500);
        else rows += member("E" + n, (r - 1) / 500);
        rows += "</row>";
    }
    const std::string text = "<worksheet xmlns=\"" + std::string(kMainNs) + "\"><sheetData>" + rows + "</sheetData></worksheet>";
    const std::vector<TextPtr> sst;
    Sheet streamed;
    {
        SheetDataStream stream(streamed, sst, StreamLimits{4096, 3});
        for (std::size_t at = 0; at < text.size(); at += 1000) stream.feed(std::string_view(text).substr(at, 1000));
        ASSERT_TRUE(stream.finish().skipped);
    }
    EXPECT_EQ(ungrouped(streamed), 0u);
    std::size_t own = 0;
    for (const Cell& c : streamed.cells) own += c.hasFormula() && !c.formula.get()->isShared();
    EXPECT_EQ(own, 6000u / 7);  // the lower-case texts
    EXPECT_EQ(grouping(streamed), grouping(sharedAfterwards(streamed)));
    EXPECT_EQ(at(streamed, "E1000")->formulaText(), "SUM(A999:B1000)");
    EXPECT_EQ(at(streamed, "B6000")->formula.get(), at(streamed, "B1")->formula.get());
}
