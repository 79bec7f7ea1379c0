// calc and format: the engine on its own, through standard input and arguments.
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "engine/format/numfmt.h"
#include "engine/formula/coerce.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/workbook.h"
#include "engine/recalc/recalc.h"

namespace qz::cli {
namespace {

// Exposes the engine without a package. calc reads REF<TAB>INPUT lines from standard input into a
// new workbook, recalculates it, and prints each formula cell's reference, kind and value,
// followed by the match report. format prints one value under a number format code. kindName
// supplies the kind word that calc prints.
const char* kindName(const CellValue& v) {
    switch (v.kind()) {
        case CellValue::Kind::Number: return "number";
        case CellValue::Kind::Text: return "text";
        case CellValue::Kind::Boolean: return "boolean";
        case CellValue::Kind::Error: return "error";
        case CellValue::Kind::Null: return "empty";
    }
    return "empty";
}

// Lines of REF<TAB>INPUT; sheets are created in order of first mention.
int runCalc(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("calc takes no arguments; it reads REF<TAB>INPUT lines from standard input");
    Workbook wb = newWorkbook("Untitled.xlsx");
    bool firstSheetUsed = false;
    std::string line;
    int lineNo = 0;
    while (std::getline(std::cin, line)) {
        ++lineNo;
        // A trailing carriage return from CRLF input is dropped, and empty lines are skipped.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        auto tab = line.find('\t');
        if (tab == std::string::npos) {
            std::cerr << "qzrare-cli: line " << lineNo << ": expected REF<TAB>INPUT\n";
            // A line without a tab, or with a bad or off-sheet reference, stops the run with exit
            // code 2 before anything is printed.
            return 2;
        }
        std::string ref = line.substr(0, tab), input = line.substr(tab + 1);
        auto split = splitSheetRef(ref);
        // A reference without a sheet prefix means Sheet1.
        std::string sheetName = split.sheet.value_or("Sheet1");
        auto a1 = tryParseA1(split.rest);
        if (!a1 || !onSheet(a1->row, a1->col)) {
            std::cerr << "qzrare-cli: line " << lineNo << ": bad cell reference '" << ref << "'\n";
            return 2;
        }
        auto idx = wb.sheetIndexByName(sheetName);
        // For a sheet not present yet: before any line has been placed, a bare reference uses
        // sheet 0 and a prefixed one renames sheet 0. Later, a new sheet is appended. For example,
        // a first line Data!A1 renames sheet 0 to Data; a later bare B2 then looks for Sheet1 and
        // appends it if no sheet has that name.
        if (!idx) {
            if (!firstSheetUsed && !split.sheet) {
                idx = 0;
            } else if (!firstSheetUsed) {
                wb.mutSheet(0).name = sheetName;  // the first mentioned sheet takes the new workbook's sheet
                // The name index is rebuilt after each rename or append, so sheetIndexByName finds
                // the sheet on later lines.
                wb.rebuildSheetIndex();
                idx = 0;
            } else {
                wb.sheets.emplace_back(newSheet(sheetName));
                wb.rebuildSheetIndex();
                idx = wb.sheetCount() - 1;
            }
        }
        firstSheetUsed = true;
        setCellInput(wb.mutSheet(*idx), static_cast<int>(a1->row), static_cast<int>(a1->col), input);
    }
    MatchReport report = recalculate(wb);
    for (std::size_t s = 0; s < wb.sheetCount(); ++s) {
        const Sheet& sh = wb.sheet(s);
        for (const Cell& c : sh.cells) {
            if (!c.hasFormula()) continue;
            // Cells on a sheet named Sheet1 print without a prefix, matching how bare input
            // references were read.
            std::string ref = (sh.name == "Sheet1" ? "" : sh.name + "!") + cellKey(c.row, c.col);
            std::cout << ref << '\t' << kindName(c.value) << '\t' << toTextOrCode(c.value) << '\n';
        }
    }
    std::cout << "match total=" << report.total << " matched=" << report.matched << " mismatched=" << report.mismatched
              << " errors=" << report.errors << " skipped=" << report.skipped
              << " percent=" << numberToText(report.percent) << '\n';
    return 0;
}

int runFormat(const std::vector<std::string>& args) {
    if (args.size() != 2) return usageError("format needs VALUE and CODE");
    CellValue v;
    // Text that reads as a number is formatted as a number; anything else is formatted as text.
    if (auto n = numericTextValue(args[0])) v = CellValue::number(*n);
    else v = CellValue::text(args[0]);
    std::cout << formatValue(v, args[1]) << '\n';
    return 0;
}

Register calcCommand{"calc", "calc  < lines of REF<TAB>INPUT (REF is A1 or Sheet!A1)", runCalc};
Register formatCommand{"format", "format VALUE CODE", runFormat};

}  // namespace
}  // namespace qz::cli
