/*
 * Converts workbooks to and from file bytes according to the file extension, and writes them on
 * behalf of bots. writeWorkbookFile checks the target against the roots, serialises the workbook,
 * backs the old file up through backupBeforeWrite, and only then overwrites it. All file access
 * goes through the caller's BotFileAccess.
 */
#include "services/bots/bot_files.h"

#include <memory>
#include <stdexcept>

#include "engine/formula/unicode_text.h"
#include "engine/recalc/recalc.h"
#include "files/csv/csv.h"
#include "files/save.h"
#include "files/xlsx/reader.h"
#include "services/bots/bot_paths.h"

namespace qz {

namespace {

// Compares lower-cased text, so "BOOK.CSV" counts as .csv.
bool hasEnding(const std::string& path, std::string_view ending) { return lowerText(path).ends_with(ending); }

std::string folderOf(const std::string& path) {
    const std::string slashed = slashedPath(path);
    const auto cut = slashed.rfind('/');
    // "a.csv" gives ".", "/a.csv" gives "/", and C:\d\a.csv gives "C:/d".
    return cut == std::string::npos ? std::string(".") : (cut == 0 ? std::string("/") : slashed.substr(0, cut));
}

}  // namespace

Workbook workbookFromFileBytes(const std::string& path, std::string bytes) {
    const std::string name = lastPathPiece(path);
    if (hasEnding(path, ".csv")) return workbookFromCsv(bytes, name);
    Workbook wb = readXlsx(std::make_shared<const std::string>(std::move(bytes)), name);
    wb.sourcePath = path;
    recalculate(wb);
    return wb;
}

std::string workbookFileBytes(const std::string& path, Workbook& wb) {
    if (hasEnding(path, ".csv")) return sheetToCsv(wb, 0);
    std::string written;
    SaveOptions options;
    options.keepMacros = hasEnding(path, ".xlsm");
    // The save writes into this string instead of to disk, so the caller decides where the bytes
    // go.
    options.write = [&written](const std::string&, std::string_view bytes) { written.assign(bytes); };
    saveWorkbook(wb, path, options);
    return written;
}

std::string backupBeforeWrite(const std::string& path, const BotFileAccess& files) {
    if (!files.exists(path)) return {};
    const std::string backup = backupPathFor(path, backupTimeText(files.now()));
    if (!reachableInside(backup, {folderOf(path)}))
        throw std::runtime_error("The backup folder beside " + path + " leads outside that folder, so the file was not changed.");
    files.writeBytes(backup, files.readBytes(path));
    return backup;
}

void writeWorkbookFile(const std::string& path, Workbook wb, const BotFileAccess& files,
                       const std::vector<std::string>& roots) {
    if (!reachableInside(path, roots))
        throw std::runtime_error("That file is outside your QZ Apps folders. Open it in QZ Rare first, then omit path.");
    // Serialising before the backup means a workbook that cannot be saved leaves both the file and
    // the backup folder untouched.
    const std::string bytes = workbookFileBytes(path, wb);
    backupBeforeWrite(path, files);
    files.writeBytes(path, bytes);
}

}  // namespace qz
