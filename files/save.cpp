#include "files/save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <random>

namespace qz {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void failSave(const std::string& path, int err) {
    throw SaveError("Could not save \"" + path + "\": " + std::strerror(err) + ".");
}

// Closes and removes the temporary file unless the save went through.
struct TempFile {
    std::string path;
    int fd = -1;
    bool keep = false;
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!keep && !path.empty()) ::unlink(path.c_str());
    }
};

void writeAll(int fd, std::string_view bytes, const std::string& target) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            failSave(target, errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// A new file beside the target, created with the usual permissions (0666
// less the umask); the name is retried while taken.
int createTemp(const fs::path& dir, const std::string& base, std::string& created) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
        std::string candidate = (dir / ("." + base + ".saving-" + suffix)).string();
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

void saveFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) throw SaveError("Could not save: no file name was given.");
    // Replace the file a link names, not the link.
    std::error_code ec;
    fs::path target(path);
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        fs::path resolved = fs::weakly_canonical(target, ec);
        if (!ec) target = resolved;
    }
    const std::string targetText = target.string();
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";

    struct stat existing {};
    const bool exists = ::stat(targetText.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) failSave(path, EISDIR);

    TempFile tmp;
    tmp.fd = createTemp(dir, target.filename().string(), tmp.path);
    if (tmp.fd < 0) failSave(path, errno);

    writeAll(tmp.fd, bytes, path);
    if (exists && ::fchmod(tmp.fd, existing.st_mode & 07777) != 0) failSave(path, errno);
    if (::fsync(tmp.fd) != 0) failSave(path, errno);
    if (::close(tmp.fd) != 0) {
        tmp.fd = -1;
        failSave(path, errno);
    }
    tmp.fd = -1;
    if (::rename(tmp.path.c_str(), targetText.c_str()) != 0) failSave(path, errno);
    tmp.keep = true;
    // The rename itself reaches the disk with the folder's entry.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

}  // namespace qz
