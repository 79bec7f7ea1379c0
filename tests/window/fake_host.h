// A HostApi for window tests: records what the view asked, answers from fields.
#pragma once

#include <QStringList>

#include "window/host/host_api.h"

namespace qz::test {

// Stands in for the host in window tests that need no real files: every file call returns an empty
// result or does nothing, and both dialogs answer with no choice. What the view reports is kept
// for checking: dirty flags in order, counts of exit calls and the windows it asked to create.
// When createWindowError is set, createWindow throws HostError with that text and records nothing.
class FakeHost : public HostApi {
public:
    QList<bool> dirtyReports;
    int permitExitCalls = 0;
    int allowExitCalls = 0;
    QStringList createdWindows;
    std::optional<QString> createWindowError;  // thrown by createWindow when set

    QByteArray read_file_bytes(const QString&) override { return {}; }
    void write_file_bytes(const QString&, const QByteArray&) override {}
    std::optional<FileStat> file_stat(const QString&) override { return std::nullopt; }
    std::optional<QByteArray> read_file_if_exists(const QString&) override { return std::nullopt; }
    void remove_file_quiet(const QString&) override {}
    QStringList list_files_ext(const QString&, const QString&, bool, std::uint64_t) override { return {}; }
    QStringList qz_apps_default_roots() override { return {}; }
    QList<RecentFile> add_recent_file(const QString&) override { return {}; }
    QList<RecentFile> get_recent_files() override { return {}; }
    QString app_data_file(const QString& name) override { return name; }
    void set_document_dirty(bool dirty) override { dirtyReports << dirty; }
    void permit_exit() override { ++permitExitCalls; }
    void allow_app_exit() override { ++allowExitCalls; }
    std::optional<QString> openWorkbookDialog() override { return std::nullopt; }
    std::optional<QString> saveWorkbookDialog(const QString&, bool) override { return std::nullopt; }
    void openUrl(const QString&) override {}
    void createWindow(const QString& label, const QString& title, int width, int height) override {
        if (createWindowError) throw HostError(*createWindowError);
        // Each window becomes one string of label, title and size, e.g. label "tools", title
        // "Tools", 400 by 300 gives "tools Tools 400x300".
        createdWindows << QStringLiteral("%1 %2 %3x%4").arg(label, title).arg(width).arg(height);
    }
};

}  // namespace qz::test
