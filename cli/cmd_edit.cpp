// qzrare-cli template ID OUT: write a built-in template as a new package.
// qzrare-cli csv IN [SHEET]: print a sheet of a workbook as CSV.
#include <cstdlib>
#include <iostream>

#include "cli/commands.h"
#include "cli/open_workbook.h"
#include "engine/model/file_paths.h"
#include "engine/recalc/recalc.h"
#include "files/csv/csv.h"
#include "files/save.h"
#include "files/templates/templates.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"

namespace qz::cli {

namespace {

std::string templateIds() {
    std::string out;
    const auto& list = templateList();
    for (std::size_t i = 0; i < list.size(); ++i)
        out += (i == 0 ? "" : i + 1 == list.size() ? " or " : ", ") + list[i].id;
    return out;
}

int writeTemplate(const std::vector<std::string>& args) {
    if (args.size() != 2) return usageError("usage: template ID OUT (ID: " + templateIds() + ")");
    const TemplateSpec* spec = findTemplate(args[0]);
    if (!spec) return usageError("unknown template '" + args[0] + "'; choose " + templateIds());
    // As the window does: built, then recalculated so the package carries values.
    Workbook wb = spec->build();
    commitEdit(wb);
    // A failure to write reaches main, which reports it with exit code 1.
    saveWorkbook(wb, args[1]);
    return 0;
}

// A sheet named (exactly, else ignoring case), else numbered from 1.
std::optional<std::size_t> chooseSheet(const Workbook& wb, const std::string& which) {
    if (auto i = wb.findSheet(which)) return i;
    char* end = nullptr;
    long n = std::strtol(which.c_str(), &end, 10);
    if (!which.empty() && *end == '\0' && n >= 1 && static_cast<std::size_t>(n) <= wb.sheetCount())
        return static_cast<std::size_t>(n - 1);
    return std::nullopt;
}

int printCsv(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2) return usageError("usage: csv IN.xlsx [SHEET]");
    auto bytes = readFileBytes(args[0]);
    if (!bytes) {
        std::cerr << "qzrare-cli: cannot read " << args[0] << "\n";
        return 1;
    }
    Workbook wb;
    try {
        wb = readXlsx(std::make_shared<const std::string>(std::move(*bytes)), baseName(args[0]));
    } catch (const XlsxError& e) {
        std::cerr << "qzrare-cli: " << args[0] << ": " << e.what() << "\n";
        return 1;
    }
    recalculate(wb);
    std::size_t index = 0;
    if (args.size() == 2) {
        auto chosen = chooseSheet(wb, args[1]);
        if (!chosen) return usageError("no sheet named " + args[1]);
        index = *chosen;
    }
    std::cout << sheetToCsv(wb, index);
    std::cout.flush();
    return std::cout ? 0 : 1;
}

Register templateCmd{"template", "template ID OUT   (ID: placement, commission or goals)", writeTemplate};
Register csvCmd{"csv", "csv IN.xlsx [SHEET]", printCsv};

}  // namespace

}  // namespace qz::cli
