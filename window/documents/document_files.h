// The file side of a window's document: loading a workbook (off the
// interface thread), Open, Open Recent, open from the desktop, a dropped
// file, Save, Save As, writing to a path, New from template and Reload. It
// reaches the disk only through the host; every flow that replaces the
// document asks the unsaved-changes guard first and reports in the status line.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

#include "window/controller/document_controller.h"
#include "window/host/host_api.h"

namespace qz {

inline const QString kOpeningStatus = QStringLiteral("Opening…");
inline const QString kOpenFailedStatus = QStringLiteral("Could not open that workbook.");
inline const QString kReloadFailedText = QStringLiteral("Could not reload the workbook.");
inline const QString kSaveFailedStatus = QStringLiteral("Could not save the workbook.");

class DocumentFiles : public QObject {
    Q_OBJECT
public:
    using Done = std::function<void(bool)>;

    // `host` may be null: nothing can then be read or written.
    DocumentFiles(DocumentController& controller, HostApi* host, QObject* parent = nullptr);

    // Reads and recalculates the bytes off the interface thread, then makes
    // the result the document. `done` gets whether it was loaded.
    void load(QByteArray bytes, QString name, std::optional<QString> path, bool keepView, Done done = {});
    bool loading() const { return loading_; }

    void open();
    // The host's recent list; an error reads as an empty list.
    QList<RecentFile> recentFiles();
    // The guard, then the entry's file; `done` follows the load.
    void openRecent(const RecentFile& entry, Done done = {});
    void openFromDesktop(const QStringList& paths);
    // A dropped file is loaded without a path, so a later Save asks for a place.
    void openDropped(const QString& localPath);

    void save(Done done = {});
    void saveAs(Done done = {});
    bool writeToPath(const QString& path);
    // Writes `wb` to `path` as Save does (the package read back before it
    // replaces the file); on success `wb` takes the saved state. Answers the
    // failure's text, or nothing when it was written. Touches no window state.
    std::optional<QString> writeWorkbookTo(Workbook& wb, const QString& path);

    // The guard (when a workbook is open), then the template's workbook.
    void newFromTemplate(const std::string& templateId, Done done = {});
    // Reloads the current path keeping the view; `done(false)` means kReloadFailedText.
    void reload(Done done);

signals:
    void loadingChanged(bool loading, const QString& name);
    // A write failed; `message` is what the status line shows.
    void saveFailed(const QString& message);
    // A load or save succeeded: the document now matches `path` on disk (empty: it has no path).
    void synced(const QString& path);

private:
    // Reads through the host; nothing when it failed (the open is abandoned).
    std::optional<QByteArray> readFile(const QString& path);
    void guardThenLoadPath(const QString& path, QString name, std::optional<QString> keptPath, Done done);
    void publish(Workbook wb, std::optional<QString> path, bool keepView);

    DocumentController& c_;
    HostApi* host_;
    bool loading_ = false;
};

}  // namespace qz
