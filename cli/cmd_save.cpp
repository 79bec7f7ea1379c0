// qzrare-cli save IN OUT [Sheet!A1=INPUT ...]: open a package, type the
// inputs into their cells as one edit, and save with the patching writer,
// atomically.
#include <cstdint>
#include <iostream>

#include "cli/commands.h"
#include "cli/open_workbook.h"
#include "engine/recalc/recalc.h"
#include "engine/model/address.h"
#include "engine/model/file_paths.h"
#include "engine/model/ascii_case.h"
#include "files/csv/csv.h"
#include "files/save.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"

namespace qz::cli {

namespace {

struct Edit {
    std::size_t sheet = 0;
    int row = 0, col = 0;
    std::string input;
};

// "Sheet!A1=INPUT" (the first "=" after the reference ends it; INPUT may be
// a formula such as =SUM(A1:A3)). Sheet names may be quoted.
std::optional<Edit> parseEdit(const Workbook& wb, const std::string& text, std::string& error) {
    auto bang = text.find('!');
    auto eq = bang == std::string::npos ? std::string::npos : text.find('=', bang);
    if (eq == std::string::npos) {
        error = "an edit must look like Sheet!A1=INPUT: " + text;
        return std::nullopt;
    }
    SheetRefSplit ref = splitSheetRef(text.substr(0, eq));
    if (!ref.sheet) {
        error = "an edit must name its sheet: " + text;
        return std::nullopt;
    }
    auto index = wb.findSheet(*ref.sheet);
    if (!index) {
        error = "no sheet named " + *ref.sheet;
        return std::nullopt;
    }
    auto cell = tryParseA1(ref.rest);
    if (!cell || !onSheet(cell->row, cell->col)) {
        error = "not a cell reference: " + ref.rest;
        return std::nullopt;
    }
    return Edit{*index, static_cast<int>(cell->row), static_cast<int>(cell->col), text.substr(eq + 1)};
}

int save(const std::vector<std::string>& args) {
    if (args.size() < 2) return usageError("usage: save IN OUT [Sheet!A1=INPUT ...]");
    const std::string& in = args[0];
    const std::string& out = args[1];
    auto bytes = readFileBytes(in);
    if (!bytes) {
        std::cerr << "qzrare-cli: cannot read " << in << "\n";
        return 1;
    }
    Workbook wb;
    if (in.size() >= 4 && ascii::equalsIgnoreCase(std::string_view(in).substr(in.size() - 4), ".csv")) {
        // A one-sheet workbook without a source package: written as a new one.
        wb = workbookFromCsv(*bytes, baseName(in));
        bytes.reset();  // the cells hold what the save needs
    } else {
        try {
            wb = readXlsx(std::make_shared<const std::string>(std::move(*bytes)), baseName(in));
        } catch (const XlsxError& e) {
            std::cerr << "qzrare-cli: " << in << ": " << e.what() << "\n";
            return 1;
        }
    }
    std::vector<Edit> edits;
    for (std::size_t i = 2; i < args.size(); ++i) {
        std::string error;
        auto edit = parseEdit(wb, args[i], error);
        if (!edit) return usageError(error);
        edits.push_back(std::move(*edit));
    }
    // One edit, made in place: a command has no undo history, and a copy
    // kept for one would have every block of cells the recalculation
    // rewrites copied.
    if (!edits.empty()) {
        for (const Edit& e : edits) setCellInput(wb, e.sheet, e.row, e.col, e.input);
        commitEdit(wb);
    }
    // A failure to write reaches main, which reports it with exit code 1.
    saveWorkbook(wb, out);
    return 0;
}

Register saveCmd{"save", "save IN OUT [Sheet!A1=INPUT ...]", save};

}  // namespace

}  // namespace qz::cli
