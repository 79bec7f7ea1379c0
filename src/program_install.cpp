#include "src/program_install.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "files/save.h"

namespace qz::host {

namespace fs = std::filesystem;

bool programIsManaged(const std::string& programPath) {
    // Programs under /usr (but /usr/local) come from the system's packages,
    // even for a user who could write there.
    const fs::path path = fs::path(programPath).lexically_normal();
    const std::string text = path.string();
    if (text.rfind("/usr/", 0) == 0 && text.rfind("/usr/local/", 0) != 0) return true;
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    return ::access(programPath.c_str(), W_OK) != 0 || ::access(dir.c_str(), W_OK) != 0;
}

std::string previousProgramPath(const std::string& programPath) { return programPath + ".previous"; }

void installProgram(const std::string& programPath, std::string_view bytes) {
    if (programIsManaged(programPath)) throw InstallError(kManagedInstallText);
    const std::string previous = previousProgramPath(programPath);
    std::error_code ec;
    fs::remove(previous, ec);
    // The old program stays reachable under its new name while the new one
    // takes its place (a second name for the same file: nothing is copied).
    if (::link(programPath.c_str(), previous.c_str()) != 0) {
        fs::copy_file(programPath, previous, fs::copy_options::overwrite_existing, ec);
        if (ec) throw InstallError("The update could not keep the current version: " + ec.message() + ".");
    }
    try {
        saveFileAtomically(programPath, bytes);  // keeps the program's permission bits
    } catch (const SaveError& e) {
        fs::remove(previous, ec);
        throw InstallError(e.what());
    }
}

void removePreviousProgram(const std::string& programPath) {
    std::error_code ec;
    fs::remove(previousProgramPath(programPath), ec);
}

}  // namespace qz::host
