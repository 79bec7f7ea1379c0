// Replacing the installed program with a verified update: the new file is
// written beside the old one and renamed into place, and the old one stays
// as NAME.previous until the new version has started.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qz::host {

inline constexpr const char* kManagedInstallText = "This copy of QZ Rare is managed by your system's package manager.";

struct InstallError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A program the user cannot replace: one in the system's package folders
// (/usr, except /usr/local), or one whose file or folder is not writable.
bool programIsManaged(const std::string& programPath);
std::string previousProgramPath(const std::string& programPath);
// Throws InstallError; the program is unchanged then.
void installProgram(const std::string& programPath, std::string_view bytes);
// Called once the program runs: the kept old version is no longer needed.
void removePreviousProgram(const std::string& programPath);

}  // namespace qz::host
