// File paths as workbooks and their links write them (either separator,
// file: URLs, drive letters). Pure.
#pragma once

#include <string>
#include <string_view>

namespace qz {

std::string baseName(std::string_view path);
std::string dirName(std::string_view path);
std::string joinPath(std::string_view dir, std::string_view rel);
std::string fileUrlToPath(std::string_view text);
bool isAbsolutePath(std::string_view text);

}  // namespace qz
