// qzrare-cli save IN OUT [Sheet!A1=INPUT ...]: open a package, type the
// inputs into their cells as one edit, and save with the patching writer,
// atomically.
#include <cstdint>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/commands.h"
#include "engine/document/document.h"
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

std::optional<std::string> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

int save(const std::vector<std::string>& args) {
    if (args.size() < 2) return usageError("usage: save IN OUT [Sheet!A1=INPUT ...]");
    const std::string& in = args[0];
    const std::string& out = args[1];
    auto bytes = readBytes(in);
    if (!bytes) {
        std::cerr << "qzrare-cli: cannot read " << in << "\n";
        return 1;
    }
    Workbook wb;
    if (in.size() >= 4 && ascii::equalsIgnoreCase(std::string_view(in).substr(in.size() - 4), ".csv")) {
        // A one-sheet workbook without a source package: written as a new one.
        wb = workbookFromCsv(*bytes, baseName(in));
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
    Document doc(std::move(wb));
    if (!edits.empty())
        doc.edit([&](Workbook& next) {
            for (const Edit& e : edits) setCellInput(next, e.sheet, e.row, e.col, e.input);
        });
    // A failure to write reaches main, which reports it with exit code 1.
    Workbook saved = *doc.workbook();
    saveWorkbook(saved, out);
    return 0;
}

Register saveCmd{"save", "save IN OUT [Sheet!A1=INPUT ...]", save};

}  // namespace

}  // namespace qz::cli
