/*
 * Splits, joins and classifies file paths written with either separator. File: URLs are turned
 * into plain paths before a path is tested for being absolute.
 */
#include "engine/model/file_paths.h"

#include <cctype>

#include "engine/model/text_trim.h"

namespace qz {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::string baseName(std::string_view path) {
    auto p = path.find_last_of("/\\");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string dirName(std::string_view path) {
    auto p = path.find_last_of("/\\");
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string joinPath(std::string_view dir, std::string_view rel) {
    while (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) rel.remove_prefix(1);
    if (dir.empty()) return std::string(rel);
    bool back = dir.find('\\') != std::string_view::npos && dir.find('/') == std::string_view::npos;
    while (!dir.empty() && (dir.back() == '/' || dir.back() == '\\')) dir.remove_suffix(1);
    return std::string(dir) + (back ? "\\" : "/") + std::string(rel);
}

std::string fileUrlToPath(std::string_view text) {
    std::string_view t = trimUnicodeSpace(text);
    if (t.size() < 5) return std::string(t);
    std::string head(t.substr(0, 5));
    for (auto& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (head != "file:") return std::string(t);
    std::string_view rest = t.substr(5);
    if (rest.substr(0, 2) == "//") rest.remove_prefix(2);
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // A % followed by two hex digits decodes to one byte; any other % is copied unchanged.
        if (rest[i] == '%' && i + 2 < rest.size() + 0 && hex(rest[i + 1]) >= 0 && hex(rest[i + 2]) >= 0) {
            out += static_cast<char>(hex(rest[i + 1]) * 16 + hex(rest[i + 2]));
            i += 2;
        } else {
            out += rest[i];
        }
    }
    // Turns /C:... into C:... so that the drive letter stands first.
    if (out.size() >= 3 && out[0] == '/' && isAsciiLetter(out[1]) && out[2] == ':') out.erase(0, 1);
    return out;
}

// A path counts as absolute when it has a drive letter followed by a separator, starts with a
// slash, or starts with two backslashes.
bool isAbsolutePath(std::string_view text) {
    std::string p = fileUrlToPath(text);
    if (p.size() >= 3 && isAsciiLetter(p[0]) && p[1] == ':' && (p[2] == '/' || p[2] == '\\')) return true;
    if (!p.empty() && p[0] == '/') return true;
    return p.size() >= 2 && p[0] == '\\' && p[1] == '\\';
}

}  // namespace qz
