// Small workbooks for formula tests: cells typed as the user types them
// ({"A1", "5"}, {"B1", "=A1+1"}, {"Data!C3", "x"}), recalculated, then read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/model/address.h"
#include "engine/model/workbook.h"
#include "engine/recalc/recalc.h"

namespace qz::testing {

using Inputs = std::vector<std::pair<std::string, std::string>>;

struct Address {
    std::string sheet;  // empty: the first sheet
    int row = 1, col = 1;
};

inline Address splitAddress(const std::string& key) {
    Address a;
    std::string cell = key;
    if (auto bang = key.rfind('!'); bang != std::string::npos) {
        a.sheet = key.substr(0, bang);
        cell = key.substr(bang + 1);
    }
    A1Ref r = parseA1(cell);
    a.row = static_cast<int>(r.row);
    a.col = static_cast<int>(r.col);
    return a;
}

inline std::size_t sheetFor(Workbook& wb, const std::string& name) {
    if (name.empty()) return 0;
    if (auto i = wb.sheetIndexByName(name)) return *i;
    wb.sheets.emplace_back(newSheet(name));
    wb.rebuildSheetIndex();
    return wb.sheetCount() - 1;
}

// Types every input into a new workbook, in order (which is also the cells' map order).
inline Workbook typeInto(const Inputs& inputs, Workbook wb = newWorkbook()) {
    for (const auto& [key, text] : inputs) {
        Address a = splitAddress(key);
        setCellInput(wb.mutSheet(sheetFor(wb, a.sheet)), a.row, a.col, text);
    }
    return wb;
}

inline Workbook computed(const Inputs& inputs) {
    Workbook wb = typeInto(inputs);
    recalculate(wb);
    return wb;
}

inline CellValue valueAt(const Workbook& wb, const std::string& key) {
    Address a = splitAddress(key);
    std::size_t i = 0;
    if (!a.sheet.empty()) i = *wb.sheetIndexByName(a.sheet);
    const Cell* c = wb.sheet(i).cells.find(a.row, a.col);
    return c ? c->value : CellValue();
}

// describe() of a formula's result, computed in cell Z1000 beside the given cells.
inline std::string result(const std::string& formula, Inputs inputs = {}) {
    inputs.emplace_back("Z1000", "=" + formula);
    return describe(valueAt(computed(inputs), "Z1000"));
}

// The error message a formula leaves in its cell ("" when it is no error).
inline std::string errorMessage(const std::string& formula, Inputs inputs = {}) {
    inputs.emplace_back("Z1000", "=" + formula);
    CellValue v = valueAt(computed(inputs), "Z1000");
    return v.isError() ? v.asError().message : std::string();
}

// A formula and describe() of its result, checked in tables.
struct FormulaCase {
    const char* formula;
    const char* expected;
};

inline void expectAll(const std::vector<FormulaCase>& cases, const Inputs& inputs = {}) {
    for (const FormulaCase& c : cases) EXPECT_EQ(result(c.formula, inputs), c.expected) << "=" << c.formula;
}

}  // namespace qz::testing
