// Path texts as the bot tools compare them, where a bot may reach (inside
// the shared-apps roots, also after following symbolic links), and where a
// file's backup copy goes before a bot overwrites it. No Qt: the tool runner
// and the window's adapter share these.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

inline constexpr const char* kBackupFolderName = ".qz-relay-backups";

// Backslashes as "/", trailing slashes removed.
std::string slashedPath(std::string_view path);
// slashedPath, lower-cased: two paths naming one file compare equal.
std::string pathKey(std::string_view path);
bool samePath(std::string_view a, std::string_view b);
// The lower-cased path starts with the lower-cased root + "/".
bool isInsideRoot(std::string_view path, std::string_view root);
// "/…", a drive letter with a slash or backslash, or two backslashes (no file: URLs).
bool isAbsoluteBotPath(std::string_view path);
// The last piece after "/" or "\".
std::string lastPathPiece(std::string_view path);

// The path with every symbolic link of its existing part resolved and "."
// and ".." pieces folded, so it can be compared with the roots.
std::string realPath(const std::string& path);
// Whether `path`, followed through its links, lies inside the real path of
// one of `roots` (or is the real path of one of `files`).
bool reachableInside(const std::string& path, const std::vector<std::string>& roots,
                     const std::vector<std::string>& files = {});

// "2026-03-01T09-30-00-000Z": UTC ISO 8601 with ":" and "." as "-".
std::string backupTimeText(std::chrono::system_clock::time_point when);
// {folder}/.qz-relay-backups/{stem}.{time}.bak{extension} for the file at
// `path` (backslashes read as "/"); the extension is empty when the name
// has no dot after its first character.
std::string backupPathFor(std::string_view path, std::string_view timeText);

}  // namespace qz
