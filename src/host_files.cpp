/*
 * Implements the host's file commands over Qt and std::filesystem, converting QString paths to
 * native ones on the way. Plain reads throw HostError with the path and reason, while the quiet
 * variants answer nothing. Writes create missing folders and go through saveFileAtomically.
 * Listing walks folders depth-first with an explicit stack, capped in depth and result count, and
 * the default roots are derived from the home folder.
 */
#include "src/host_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "files/save.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace qz::host {

namespace {

fs::path toFsPath(const QString& path) {
#ifdef Q_OS_WIN
    return fs::path(path.toStdWString());
#else
    // QFile::encodeName gives the name in the local 8-bit encoding, the bytes the system calls
    // expect.
    return fs::path(QFile::encodeName(path).toStdString());
#endif
}

QString fromFsName(const fs::path& name) {
#ifdef Q_OS_WIN
    return QString::fromStdWString(name.wstring());
#else
    return QString::fromUtf8(name.string());  // invalid sequences become U+FFFD
#endif
}

// Folder text joined with one entry name, one separator between them.
QString joinName(const QString& folder, const QString& name) {
    // For example, "a" and "b.xlsx" give "a/b.xlsx", "a/" and "b.xlsx" also give "a/b.xlsx", and
    // an empty folder gives the bare name.
    if (folder.isEmpty()) return name;
    if (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator())) return folder + name;
    return folder + QLatin1Char('/') + name;
}

// A round trip through QString replaces invalid UTF-8 bytes, so a mismatch means the bytes were
// not UTF-8.
bool validUtf8(const QByteArray& bytes) { return QString::fromUtf8(bytes).toUtf8() == bytes; }

}  // namespace

QString systemErrorText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

QByteArray read_file_bytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw HostError("Could not read " + path + ": " + file.errorString());
    QByteArray data = file.readAll();
    // readAll does not report failure by itself, so the device's error is checked after it.
    if (file.error() != QFileDevice::NoError) throw HostError("Could not read " + path + ": " + file.errorString());
    return data;
}

std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& contents) {
    try {
        saveFileAtomically(toFsPath(path).string(), std::string_view(contents.constData(), static_cast<std::size_t>(contents.size())));
    } catch (const SaveError& e) {
        // A non-zero systemError is an errno value; otherwise the refusal text itself is the
        // reason.
        return e.systemError ? systemErrorText(e.systemError) : QString::fromUtf8(e.what());
    }
    return std::nullopt;
}

void write_file_bytes(const QString& path, const QByteArray& contents) {
    const fs::path parent = toFsPath(path).parent_path();
    if (!parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) throw HostError(QString::fromLocal8Bit(ec.message()));
    }
    if (auto reason = writeFileAtomically(path, contents)) throw HostError("Could not write " + path + ": " + *reason);
}

std::optional<FileStat> file_stat(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    FileStat out;
    // Seconds plus nanoseconds become fractional milliseconds: tv_sec 10 and tv_nsec 500000 give
    // 10000.5 ms.
    out.mtime_ms = (static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9) * 1000.0;
    out.size = static_cast<std::uint64_t>(st.st_size);
    return out;
#else
    QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    const QDateTime mtime = info.lastModified(QTimeZone::UTC);
    if (!mtime.isValid()) return std::nullopt;
    return FileStat{static_cast<double>(mtime.toMSecsSinceEpoch()), static_cast<std::uint64_t>(info.size())};
#endif
}

std::optional<QByteArray> read_file_if_exists(const QString& path) {
    std::error_code ec;
    const fs::path p = toFsPath(path);
    const auto status = fs::status(p, ec);  // follows links
    // Missing files, broken links and status errors all answer nullopt rather than throwing.
    if (ec || !fs::exists(status)) return std::nullopt;
    std::uint64_t size = 0;
    // Only regular files have a size to check up front; other kinds are read and capped below.
    if (fs::is_regular_file(status)) {
        size = fs::file_size(p, ec);
        if (ec) return std::nullopt;
    }
    if (size > static_cast<std::uint64_t>(kReadIfExistsMaxBytes)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Read one byte past the limit so a file that grew since it was examined still reads as absent.
    QByteArray data = file.read(kReadIfExistsMaxBytes + 1);
    if (file.error() != QFileDevice::NoError || data.size() > kReadIfExistsMaxBytes) return std::nullopt;
    return data;
}

void remove_file_quiet(const QString& path) { QFile::remove(path); }

QStringList list_files_ext(const QString& root, const QString& ext, bool recursive, std::uint64_t limit) {
    const QString wanted = ext.toLower();
    // A limit of 0 becomes 1, and anything above kListMaxResults is cut down to it.
    limit = std::clamp<std::uint64_t>(limit, 1, kListMaxResults);
    QStringList results;
    struct Pending {
        QString text;
        int depth;
    };
    std::vector<Pending> stack{{root, 0}};
    while (!stack.empty()) {
        const Pending folder = stack.back();
        stack.pop_back();
        std::error_code ec;
        fs::directory_iterator it(toFsPath(folder.text), ec);
        if (ec) continue;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            const QString name = fromFsName(it->path().filename());
            // Dot-prefixed entries are skipped, folders included.
            if (name.startsWith(QLatin1Char('.'))) continue;
            std::error_code typeEc;
            // symlink_status does not follow links, so a link is neither a regular file nor a
            // folder here and is skipped.
            const fs::file_status status = it->symlink_status(typeEc);
            if (typeEc) continue;
            if (fs::is_regular_file(status)) {
                // The suffix match ignores case: ext ".XLSX" matches "Book.xlsx".
                if (!name.toLower().endsWith(wanted)) continue;
                results.push_back(joinName(folder.text, name));
                if (static_cast<std::uint64_t>(results.size()) >= limit) return results;
            } else if (fs::is_directory(status)) {
                // The root is depth 0, so files down to kListMaxDepth levels below it are listed,
                // but folders at that depth are not entered.
                if (recursive && folder.depth < kListMaxDepth) stack.push_back({joinName(folder.text, name), folder.depth + 1});
            }
        }
    }
    return results;
}

QStringList qz_apps_default_roots(const std::optional<QByteArray>& home, const std::optional<QByteArray>& userProfile) {
    std::optional<QString> base;
    if (home && validUtf8(*home)) base = QString::fromUtf8(*home);
    else if (userProfile && validUtf8(*userProfile)) base = QString::fromUtf8(*userProfile);
    if (!base) return {};
    const QString folder = joinName(joinName(*base, QStringLiteral("pCloud Drive")), QStringLiteral("QZ Apps"));
    // Only an existing folder is offered; otherwise the list is empty.
    if (!QFileInfo(folder).isDir()) return {};  // follows links
    return {folder};
}

QStringList qz_apps_default_roots() {
    auto env = [](const char* name) -> std::optional<QByteArray> {
        // An unset variable becomes nullopt, which is kept distinct from a variable that is set.
        if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
        return qgetenv(name);
    };
    return qz_apps_default_roots(env("HOME"), env("USERPROFILE"));
}

}  // namespace qz::host
