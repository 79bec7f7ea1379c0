// The recent-documents list kept by the host in `recent-files.json` inside the
// application data folder: newest first, at most 12, one entry per path.
#pragma once

#include <QList>
#include <QString>
#include <string>

#include "window/host/host_api.h"

namespace qz::host {

inline constexpr int kRecentFilesMax = 12;
inline constexpr const char* kRecentFilesName = "recent-files.json";

// The last component of `path`, or the whole path when it has none.
QString recentFileName(const QString& path);

// Parses the stored text; throws HostError with the parser's message ending in
// " at line {l} column {c}" when it is not a list of records with both keys.
QList<RecentFile> parseRecentFiles(const std::string& text);
// Two-space indented JSON; "[]" for an empty list.
std::string serializeRecentFiles(const QList<RecentFile>& list);

// Commands over the folder `dataDir` (created when needed).
QList<RecentFile> get_recent_files(const QString& dataDir);
QList<RecentFile> add_recent_file(const QString& dataDir, const QString& path);

}  // namespace qz::host
