// qzrare-cli info / recalc / cells: open a package, recalculate, and show
// what was read (sheets, extents, formulas, match report, cell values).
#include <iostream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "cli/open_workbook.h"
#include "engine/format/numfmt.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"

namespace qz::cli {

namespace {

// Opens a package with openRecalculated and reports on it. info prints JSON with each sheet's view
// extents and its stored cell and formula counts, plus the match report. recalc prints the match
// report with per-function totals. cells prints each stored cell of one sheet as a tab-separated
// line of reference, kind, value, formula and formatted display. matchJson builds the report
// object both JSON commands share, adding byFunction only when asked.
nlohmann::json matchJson(const MatchReport& m, bool withFunctions) {
    nlohmann::json j = {{"total", m.total},       {"matched", m.matched}, {"mismatched", m.mismatched},
                        {"errors", m.errors},     {"skipped", m.skipped}, {"percent", m.percent}};
    if (withFunctions) {
        nlohmann::json by = nlohmann::json::object();
        for (const auto& [name, f] : m.byFunction) by[name] = {{"total", f.total}, {"matched", f.matched}};
        j["byFunction"] = by;
    }
    return j;
}

int info(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("usage: info FILE");
    auto wb = openRecalculated(args[0]);
    // Each command returns 1 when openRecalculated yields no workbook.
    if (!wb) return 1;
    nlohmann::json sheets = nlohmann::json::array();
    std::size_t formulas = 0;
    for (std::size_t i = 0; i < wb->sheetCount(); ++i) {
        const Sheet& sh = wb->sheet(i);
        std::size_t f = 0;
        // The bool from hasFormula adds 1 for each formula cell.
        for (const Cell& c : sh.cells) f += c.hasFormula();
        formulas += f;
        sheets.push_back({{"name", sh.name},
                          {"rows", sh.viewMaxRow},
                          {"cols", sh.viewMaxCol},
                          {"cells", sh.cells.size()},
                          {"formulas", f}});
    }
    nlohmann::json out = {{"file", args[0]}, {"sheets", sheets}, {"formulas", formulas},
                          {"skippedCells", wb->skippedCells}, {"match", matchJson(*wb->match, false)}};
    std::cout << out.dump(2) << "\n";
    return 0;
}

int recalc(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("usage: recalc FILE");
    auto wb = openRecalculated(args[0]);
    if (!wb) return 1;
    std::cout << matchJson(*wb->match, true).dump(2) << "\n";
    return 0;
}

// Tabs, line breaks and backslashes escaped so each cell stays one line of five fields.
std::string field(std::string_view s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            // Doubling backslashes keeps escapes distinct from text: a tab becomes backslash-t,
            // while a backslash followed by t becomes two backslashes and t.
            case '\\': out += "\\\\"; break;
            default: out += c;
        }
    }
    return out;
}

int cells(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usageError("usage: cells FILE [SHEET]");
    auto wb = openRecalculated(args[0]);
    if (!wb) return 1;
    // Without SHEET, the workbook's active sheet is listed.
    std::size_t index = static_cast<std::size_t>(wb->activeIndex);
    if (args.size() == 2) {
        auto found = wb->sheetIndexByName(args[1]);
        // An unknown sheet name is reported with exit code 1 rather than as a usage error.
        if (!found) {
            std::cerr << "qzrare-cli: no sheet named " << args[1] << "\n";
            return 1;
        }
        index = *found;
    }
    const Sheet& sh = wb->sheet(index);
    std::ostringstream out;
    for (const Cell& c : sh.cells) {
        const CellValue& v = c.value;
        std::string kind, value;
        switch (v.kind()) {
            case CellValue::Kind::Number: kind = "number"; value = numberToText(v.asNumber()); break;
            case CellValue::Kind::Text: kind = "text"; value = v.asText(); break;
            case CellValue::Kind::Boolean: kind = "boolean"; value = v.asBoolean() ? "TRUE" : "FALSE"; break;
            case CellValue::Kind::Error: kind = "error"; value = v.asError().code; break;
            // Any other kind prints as empty with an empty value field.
            default: kind = "empty";
        }
        // A style id below 0 or past the end of the style list falls back to style 0; for example,
        // id 7 with 3 styles uses style 0's number format.
        std::size_t style = c.styleId >= 0 && static_cast<std::size_t>(c.styleId) < wb->styles.size() ? c.styleId : 0;
        // The display text honours the workbook's 1904 date flag.
        std::string display = formatValue(v, wb->styles[style].numFmt, wb->date1904);
        out << cellKey(c.row, c.col) << '\t' << kind << '\t' << field(value) << '\t' << field(c.formulaText()) << '\t'
            << field(display) << '\n';
    }
    // The whole listing is built first and then written in one go.
    std::cout << out.str();
    return 0;
}

// Usage lines are padded so that their descriptions line up.
Register infoCmd{"info", "info FILE            sheets, extents, formula count and match report (JSON)", info};
Register recalcCmd{"recalc", "recalc FILE          match report after recalculation, by function (JSON)", recalc};
Register cellsCmd{"cells", "cells FILE [SHEET]   stored cells of SHEET (default: the active sheet), tab-separated", cells};

}  // namespace

}  // namespace qz::cli
