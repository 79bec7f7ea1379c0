/*
 * Path helpers shared by the bot file code. Paths are compared after turning backslashes into
 * slashes, dropping trailing slashes and lower-casing. Links are resolved through std::filesystem
 * before the root checks, and backup files are named from a UTC time stamp.
 */
#include "services/bots/bot_paths.h"

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "engine/formula/unicode_text.h"

namespace qz {

std::string slashedPath(std::string_view path) {
    std::string out(path);
    for (char& c : out)
        if (c == '\\') c = '/';
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::string pathKey(std::string_view path) { return lowerText(slashedPath(path)); }

bool samePath(std::string_view a, std::string_view b) { return pathKey(a) == pathKey(b); }

bool isInsideRoot(std::string_view path, std::string_view root) {
    // The added slash keeps a sibling such as /data/apps2/f out of the root /data/apps, and the
    // root itself does not count as inside.
    const std::string prefix = pathKey(root) + "/";
    return pathKey(path).starts_with(prefix);
}

bool isAbsoluteBotPath(std::string_view path) {
    // Absolute means a leading slash, a leading double backslash, or a drive letter followed by a
    // colon and a slash of either kind; "C:file" is not absolute.
    if (path.starts_with("/") || path.starts_with("\\\\")) return true;
    const bool letter = path.size() >= 3 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return letter && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

std::string lastPathPiece(std::string_view path) {
    const auto cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::string realPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // weakly_canonical follows links for the part of the path that exists and keeps the rest as
    // written. On an error the path is only made absolute and normalised, without following links.
    fs::path resolved = fs::weakly_canonical(fs::path(slashedPath(path)), ec);
    if (ec) resolved = fs::absolute(fs::path(slashedPath(path)), ec).lexically_normal();
    return slashedPath(resolved.string());
}

bool reachableInside(const std::string& path, const std::vector<std::string>& roots,
                     const std::vector<std::string>& files) {
    const std::string real = realPath(path);
    for (const std::string& root : roots)
        if (isInsideRoot(real, realPath(root))) return true;
    for (const std::string& file : files)
        if (samePath(real, realPath(file))) return true;
    return false;
}

std::string backupTimeText(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(when.time_since_epoch()).count();
    // Rounds down for times before the epoch: ms = -1 gives seconds -1 and millis 999.
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000 - (ms % 1000 < 0 ? 1 : 0));
    const int millis = static_cast<int>(((ms % 1000) + 1000) % 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char text[80];
    // The fields are joined by hyphens, leaving no colon in text that becomes part of a backup
    // file name.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d-%02d-%02d-%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
    return text;
}

std::string backupPathFor(std::string_view path, std::string_view timeText) {
    const std::string slashed = slashedPath(path);
    const auto cut = slashed.rfind('/');
    const std::string folder = cut == std::string::npos ? std::string() : slashed.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? slashed : slashed.substr(cut + 1);
    const auto dot = name.rfind('.');
    // A leading dot is not an extension, so ".env" keeps ".env" as its stem. C:\d\Book.xlsx with
    // time text T gives C:/d/, then kBackupFolderName, then /Book.T.bak.xlsx.
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    return folder + kBackupFolderName + "/" + stem + "." + std::string(timeText) + ".bak" + extension;
}

}  // namespace qz
