// What a window's view may ask of the host: file access, the recent-files
// list, the dirty flag and exit guard, native dialogs, the opener and new
// windows. The desktop host implements it (src/); tests substitute their own.
// Method names are the host command names; failures throw HostError.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace qz {

struct FileStat {
    double mtime_ms = 0;  // milliseconds since 1970, sub-millisecond fraction kept
    std::uint64_t size = 0;
    bool operator==(const FileStat&) const = default;
};

struct RecentFile {
    QString path;  // exactly as the view passed it
    QString name;  // its last component, or the whole path when there is none
    bool operator==(const RecentFile&) const = default;
};

// A failed host command; what() is the user-facing text (UTF-8).
class HostError : public std::runtime_error {
public:
    explicit HostError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

class HostApi {
public:
    virtual ~HostApi() = default;

    virtual QByteArray read_file_bytes(const QString& path) = 0;
    virtual void write_file_bytes(const QString& path, const QByteArray& contents) = 0;
    virtual std::optional<FileStat> file_stat(const QString& path) = 0;
    virtual std::optional<QByteArray> read_file_if_exists(const QString& path) = 0;
    virtual void remove_file_quiet(const QString& path) = 0;
    virtual QStringList list_files_ext(const QString& root, const QString& ext, bool recursive,
                                       std::uint64_t limit) = 0;
    virtual QStringList qz_apps_default_roots() = 0;
    virtual QList<RecentFile> add_recent_file(const QString& path) = 0;
    virtual QList<RecentFile> get_recent_files() = 0;
    virtual QString app_data_file(const QString& name) = 0;
    virtual void set_document_dirty(bool dirty) = 0;
    virtual void permit_exit() = 0;
    virtual void allow_app_exit() = 0;

    // Platform operations of the view's window.
    virtual std::optional<QString> openWorkbookDialog() = 0;
    virtual std::optional<QString> saveWorkbookDialog(const QString& defaultPath, bool macroEnabled) = 0;
    virtual void openUrl(const QString& url) = 0;
    // A further window showing the start screen; throws HostError on failure.
    virtual void createWindow(const QString& label, const QString& title, int width, int height) = 0;
};

}  // namespace qz
