#include "cli/open_workbook.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "engine/recalc/recalc.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"

namespace qz::cli {

Workbook readWorkbookFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string::size_type slash = path.find_last_of("/\\");
    return readXlsx(std::make_shared<const std::string>(bytes.str()),
                    slash == std::string::npos ? path : path.substr(slash + 1));
}

std::optional<Workbook> openRecalculated(const std::string& path) {
    try {
        Workbook wb = readWorkbookFile(path);
        wb.match = recalculate(wb);
        return wb;
    } catch (const XlsxError& e) {
        std::cerr << "qzrare-cli: " << path << ": " << e.what() << "\n";
    } catch (const std::runtime_error& e) {
        std::cerr << "qzrare-cli: " << e.what() << "\n";
    }
    return std::nullopt;
}

}  // namespace qz::cli
