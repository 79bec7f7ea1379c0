// Formulas sharing one tree are saved with the very texts they were typed or
// read with, by the building writer and by the patching one.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/model/address.h"
#include "engine/recalc/recalc.h"
#include "files/xlsx/reader.h"
#include "files/xlsx/writer.h"

using namespace qz;

namespace {

std::map<std::string, std::string> formulaTexts(const Workbook& wb) {
    std::map<std::string, std::string> out;
    for (const Cell& c : wb.sheet(0).cells)
        if (c.hasFormula()) out[cellKey(c.row, c.col)] = c.formulaText();
    return out;
}

std::size_t sharedCells(const Workbook& wb) {
    std::size_t n = 0;
    for (const Cell& c : wb.sheet(0).cells)
        if (c.hasFormula() && c.formula.get()->isShared()) ++n;
    return n;
}

}  // namespace

TEST(SharedFormulaSave, TextsComeBackAsWrittenThroughBothWriters) {
    Workbook wb = newWorkbook("Shared.xlsx");
    std::map<std::string, std::string> typed;
    for (int r = 1; r <= 40; ++r) {
        const std::string n = std::to_string(r);
        setCellInput(wb.mutSheet(0), r, 1, n);
        setCellInput(wb.mutSheet(0), r, 2, std::to_string(r * 7 % 11));
        const std::map<int, std::string> formulas = {
            {3, "A" + n + "+B" + n},
            {4, "IF(C" + n + ">10,\"big\",\"small\")"},
            {5, "SUM($A$1:A" + n + ")*$B" + n},
            {6, "Sheet1!A" + n + "&\" <A" + n + ">\""},  // its string does not move: its own formula
        };
        for (const auto& [col, text] : formulas) {
            setCellInput(wb.mutSheet(0), r, col, "=" + text);
            typed[cellKey(r, col)] = text;
        }
    }
    wb.rebuildSheetIndex();
    recalculate(wb);
    ASSERT_EQ(sharedCells(wb), 3u * 40);
    ASSERT_EQ(formulaTexts(wb), typed);

    // Built from the model, read back and shared again.
    Workbook read = readXlsx(writeXlsx(wb), "Shared.xlsx");
    EXPECT_EQ(formulaTexts(read), typed);
    recalculate(read);
    EXPECT_EQ(sharedCells(read), 3u * 40);
    EXPECT_EQ(formulaTexts(read), typed);

    // Patched after an edit: every member keeps its text, the edited one takes the new one.
    Workbook edited = cloneWorkbook(read);
    setCellInput(edited.mutSheet(0), 7, 3, "=A7*100");
    commitEdit(edited);
    typed["C7"] = "A7*100";
    Workbook again = readXlsx(writeXlsx(edited), "Shared.xlsx");
    EXPECT_EQ(formulaTexts(again), typed);
    recalculate(again);
    EXPECT_EQ(describe(again.sheet(0).cells.find(7, 3)->value), "number:700");
    EXPECT_EQ(describe(again.sheet(0).cells.find(8, 3)->value), describe(edited.sheet(0).cells.find(8, 3)->value));
}
