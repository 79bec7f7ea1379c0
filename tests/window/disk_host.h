// A HostApi over real files in a test's temporary folder, with the file
// dialogs answered from fields and writes that can be made to fail.
#pragma once

#include <QDir>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include "window/host/host_api.h"

namespace qz::test {

// Implements HostApi over the real file system, so window tests read and write actual workbook
// files in a temporary folder. Reads and writes go through QFile and report failures as HostError.
// Setting writeFailure makes every write throw before anything touches the disk, and each
// successful write is recorded in written. The open and save dialogs never show anything: they
// return openAnswer and saveAnswer and log each call. Recent files, dirty reports and exit calls
// are kept in public fields for the test to check, while listing, removal and optional reads
// return nothing.
class DiskHost : public HostApi {
public:
    std::optional<QString> openAnswer;             // the open dialog's answer
    std::optional<QString> saveAnswer;             // the save dialog's answer
    // One entry per save dialog call, in call order: the default path passed in, then whether the
    // macro-enabled filter was asked for.
    QList<QPair<QString, bool>> saveDialogCalls;   // default path, macro-enabled
    int openDialogCalls = 0;
    std::optional<QString> writeFailure;           // thrown by write_file_bytes when set
    QStringList written;
    QList<RecentFile> recent;
    QList<bool> dirtyReports;
    int permitExitCalls = 0, allowExitCalls = 0;
    QStringList openedUrls;

    QByteArray read_file_bytes(const QString& path) override {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) throw HostError("Could not read " + path + ": " + f.errorString());
        return f.readAll();
    }
    void write_file_bytes(const QString& path, const QByteArray& contents) override {
        // Checked before any folder is made or file opened, so a set failure leaves the disk as it
        // was and adds nothing to written.
        if (writeFailure) throw HostError(*writeFailure);
        QDir().mkpath(QFileInfo(path).absolutePath());  // as the host does
        QFile f(path);
        // A write that stores fewer bytes than contents holds fails the same way as an open that
        // fails.
        if (!f.open(QIODevice::WriteOnly) || f.write(contents) != contents.size())
            throw HostError("Could not write " + path + ": " + f.errorString());
        written << path;
    }
    std::optional<FileStat> file_stat(const QString& path) override {
        const QFileInfo info(path);
        if (!info.exists()) return std::nullopt;
        // The modification time is milliseconds since the epoch as a double; a missing file gives
        // nullopt, not a zeroed stat.
        return FileStat{static_cast<double>(info.lastModified().toMSecsSinceEpoch()), static_cast<std::uint64_t>(info.size())};
    }
    std::optional<QByteArray> read_file_if_exists(const QString&) override { return std::nullopt; }
    void remove_file_quiet(const QString&) override {}
    QStringList list_files_ext(const QString&, const QString&, bool, std::uint64_t) override { return {}; }
    QStringList qz_apps_default_roots() override { return {}; }
    QList<RecentFile> add_recent_file(const QString& path) override {
        // Prepends without removing an earlier entry for the same path, so adding a path twice
        // lists it twice; the display name is the file name alone.
        recent.prepend({path, QFileInfo(path).fileName()});
        return recent;
    }
    QList<RecentFile> get_recent_files() override { return recent; }
    QString app_data_file(const QString& name) override { return name; }
    void set_document_dirty(bool dirty) override { dirtyReports << dirty; }
    void permit_exit() override { ++permitExitCalls; }
    void allow_app_exit() override { ++allowExitCalls; }
    std::optional<QString> openWorkbookDialog() override {
        ++openDialogCalls;
        return openAnswer;
    }
    std::optional<QString> saveWorkbookDialog(const QString& defaultPath, bool macroEnabled) override {
        saveDialogCalls << qMakePair(defaultPath, macroEnabled);
        return saveAnswer;
    }
    void openUrl(const QString& url) override { openedUrls << url; }
    void createWindow(const QString&, const QString&, int, int) override {}
};

}  // namespace qz::test
