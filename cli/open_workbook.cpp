/*
 * Loads a file's bytes and turns them into a workbook, recalculated or not, for the commands that
 * inspect workbooks. openRecalculated catches read and package errors, reports them on standard
 * error and returns nothing instead of throwing.
 */
#include "cli/open_workbook.h"

#include <fstream>
#include <iostream>
#include <stdexcept>

#include "engine/recalc/recalc.h"
#include "files/xlsx/package.h"
#include "files/xlsx/reader.h"

namespace qz::cli {

std::optional<std::string> readFileBytes(const std::string& path) {
    // The file is opened at its end so tellg gives the size; the string is sized once and read
    // into directly.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size)) return std::nullopt;
    // A file that grew while it was read gets the rest too.
    char more[4096];
    while (in.read(more, sizeof more) || in.gcount() > 0) bytes.append(more, static_cast<std::size_t>(in.gcount()));
    return bytes;
}

Workbook readWorkbookFile(const std::string& path) {
    auto bytes = readFileBytes(path);
    if (!bytes) throw std::runtime_error("cannot read " + path);
    // The workbook's name is the path's last component after either separator, so dir\book.xlsx
    // gives book.xlsx.
    std::string::size_type slash = path.find_last_of("/\\");
    return readXlsx(std::make_shared<const std::string>(std::move(*bytes)),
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
