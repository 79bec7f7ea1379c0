// A small workbook fixture for the edit tests: cells by A1 text.
#pragma once

#include <string>

#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/workbook.h"

namespace qz::testing {

// Wraps a workbook from newWorkbook so tests can place and read cells by A1 text. Sheet index 0 is
// the default throughout.
struct Book {
    Workbook wb = newWorkbook();
    Sheet& s(std::size_t i = 0) { return wb.mutSheet(i); }
    const Sheet& sheet(std::size_t i = 0) const { return wb.sheet(i); }
    void put(const std::string& a1, const std::string& text, std::size_t sheet = 0) {
        // parseA1 yields row and column that are cast to int for setCellInput.
        A1Ref r = parseA1(a1);
        setCellInput(s(sheet), static_cast<int>(r.row), static_cast<int>(r.col), text);
    }
    const Cell* cell(const std::string& a1, std::size_t sheet = 0) const {
        // Null when no cell is stored at that address.
        A1Ref r = parseA1(a1);
        return wb.sheet(sheet).cells.find(r.row, r.col);
    }
    // Input text of a cell ("" when absent or empty).
    std::string at(const std::string& a1, std::size_t sheet = 0) const {
        const Cell* c = cell(a1, sheet);
        if (!c) return "";
        // A formula cell gives its formula text with "=" restored. Otherwise the stored value
        // decides: numbers through numberToText, booleans as TRUE/FALSE, errors as their code.
        if (c->hasFormula()) return "=" + c->formulaText();
        if (c->value.isNumber()) return numberToText(c->value.asNumber());
        if (c->value.isBoolean()) return c->value.asBoolean() ? "TRUE" : "FALSE";
        if (c->value.isError()) return c->value.asError().code;
        return c->value.isText() ? c->value.asText() : "";
    }
    // Looks only at the first sheet; -1 marks a missing cell.
    int style(const std::string& a1) const {
        const Cell* c = cell(a1);
        return c ? c->styleId : -1;
    }
};

}  // namespace qz::testing
