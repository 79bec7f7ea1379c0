#include "files/save.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

namespace qz {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTempMarker = ".saving-";
constexpr std::size_t kTempSuffixLength = 16;

[[noreturn]] void failSave(const std::string& path, int err) {
    throw SaveError("Could not save \"" + path + "\": " + std::strerror(err) + ".", err);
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

// 0, or the errno value of the failure.
int writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string readAll(int fd, std::size_t size, const std::string& target) {
    std::string out(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failSave(target, errno);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    out.resize(done);
    return out;
}

// The file a path names after following symbolic links, also when the last
// one names nothing yet. A loop gives the path as it was (the open fails).
fs::path followLinks(fs::path target) {
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(target, ec)) || ec) return target;
        fs::path next = fs::read_symlink(target, ec);
        if (ec) return target;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

// A new file beside the target, created with the usual permissions (0666
// less the umask) and locked while this save lives; the name is retried
// while taken.
int createTemp(const fs::path& dir, const std::string& base, std::string& created) {
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[kTempSuffixLength + 1];
        std::snprintf(suffix, sizeof suffix, "%08x%08x", rd(), rd());
        std::string candidate = (dir / ("." + base + std::string(kTempMarker) + suffix)).string();
        int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::flock(fd, LOCK_EX | LOCK_NB);
            created = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

bool isTempOf(std::string_view entry, const std::string& base) {
    const std::string prefix = "." + base + std::string(kTempMarker);
    if (entry.size() != prefix.size() + kTempSuffixLength || !entry.starts_with(prefix)) return false;
    for (char c : entry.substr(prefix.size()))
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// Temporary files of this target whose save is gone (a save that is still
// running holds a lock on its own). Best effort: what cannot be removed stays.
void removeStaleTemps(const fs::path& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        if (!isTempOf(e->d_name, base)) continue;
        const std::string stale = (dir / e->d_name).string();
        int fd = ::open(stale.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(stale.c_str());
        ::close(fd);
    }
    ::closedir(d);
}

}  // namespace

void saveFileAtomically(const std::string& path, std::string_view bytes, const ReadBackCheck& check) {
    saveFileAtomically(
        path,
        [&](int fd) {
            if (int err = writeAll(fd, bytes)) throw std::system_error(err, std::generic_category());
        },
        check);
}

void saveFileAtomically(const std::string& path, const FileWriter& write, const ReadBackCheck& check) {
    if (path.empty()) throw SaveError("Could not save: no file name was given.");
    // Write the file a link names, not the link.
    const fs::path target = followLinks(fs::path(path));
    const std::string targetText = target.string();
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    const std::string base = target.filename().string();

    struct stat existing {};
    const bool exists = ::stat(targetText.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) failSave(path, EISDIR);
    // The permission bits are the owner's word, also for a user the system
    // would let write anyway.
    if (exists && (existing.st_mode & 0222) == 0)
        throw SaveError(fs::path(path).filename().string() + " is read-only.");

    removeStaleTemps(dir, base);
    TempFile tmp;
    tmp.fd = createTemp(dir, base, tmp.path);
    if (tmp.fd < 0) failSave(path, errno);

    try {
        write(tmp.fd);
    } catch (const std::system_error& e) {
        failSave(path, e.code().value());
    }
    if (exists && ::fchmod(tmp.fd, existing.st_mode & 07777) != 0) failSave(path, errno);
    if (::fsync(tmp.fd) != 0) failSave(path, errno);
    if (check) {
        struct stat written {};
        if (::fstat(tmp.fd, &written) != 0) failSave(path, errno);
        check(readAll(tmp.fd, static_cast<std::size_t>(written.st_size), path));
    }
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
