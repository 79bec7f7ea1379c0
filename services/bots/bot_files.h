// Reading and writing the workbook files bots name, over whatever gives
// file access (the window's host commands, or the file system in tests):
// a .csv path is a one-sheet workbook as text, anything else a package; a
// write backs the existing file up first into ".qz-relay-backups" beside it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// The instant a backup is named after.
using BackupInstant = std::chrono::system_clock::time_point;

struct BotFileAccess {
    std::function<bool(const std::string& path)> exists;
    std::function<std::string(const std::string& path)> readBytes;                    // throws with the reason
    std::function<void(const std::string& path, std::string_view bytes)> writeBytes;  // throws; creates folders
    std::function<BackupInstant()> now;
};

// A .csv file's text as a workbook under the file's name; else the package
// read, given its bytes and path, and recalculated. Throws the reader's error.
Workbook workbookFromFileBytes(const std::string& path, std::string bytes);
// A .csv path gets the first sheet as comma-separated text; else package
// bytes (keeping macros for an .xlsm path), read back before they count.
// On success the workbook takes the written state. Throws with the reason.
std::string workbookFileBytes(const std::string& path, Workbook& wb);

// When `path` exists, copies its bytes to backupPathFor(path, now). The copy
// must land inside the file's own folder: a backup folder that is a link
// leading elsewhere is refused. Answers the backup's path (empty when there
// was nothing to back up). Throws with the reason; nothing is written then.
std::string backupBeforeWrite(const std::string& path, const BotFileAccess& files);

// The whole write of a bot to a file other than the open one: the target
// must lie inside `roots` after following links; then the backup, then the
// new bytes. Throws with the reason.
void writeWorkbookFile(const std::string& path, Workbook wb, const BotFileAccess& files,
                       const std::vector<std::string>& roots);

}  // namespace qz
