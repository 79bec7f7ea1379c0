// One window's view of the shared-apps folder: which folder the open file
// lives in, the activity file read every few seconds and merged with the
// window's relay events, the seen time and the pause flag, and the open
// registry entry that tells sibling apps the file is open here.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

#include "services/activity/activity_model.h"
#include "services/activity/shared_folder.h"

namespace qz {

class RelayConnection;

struct ActivityTiming {
    int activityPollMs = 5'000;
    int folderSearchMs = 60'000;
    int registryRewriteMs = 30'000;
};

class ActivityRegistry : public QObject {
    Q_OBJECT
public:
    struct Setup {
        SharedFiles files;
        QString appName;   // as the registry entry names it
        std::function<std::optional<QString>(const QString&)> prefGet;
        std::function<void(const QString&, const QString&)> prefSet;
        std::function<qint64()> now;   // milliseconds; the clock when empty
        ActivityTiming timing;
    };

    explicit ActivityRegistry(Setup setup, QObject* parent = nullptr);
    ~ActivityRegistry() override;

    void setRelay(RelayConnection* relay);
    RelayConnection* relay() const { return relay_; }
    // The open file and its dirty flag, whenever either changes.
    void setDocument(std::optional<QString> path, bool dirty);
    // Withdraws the registry entry (the window closes).
    void close();

    // The folder found from the open file's own path.
    std::optional<QString> folder() const { return folder_; }
    // Where the activity file is read: the folder found, else the first default root.
    std::optional<QString> activityFolder() const { return folder_ ? folder_ : defaultFolder_; }
    std::optional<QString> entryPath() const { return entryPath_; }

    ActivitySummary summary();
    qint64 referenceTime() const { return now_; }
    // Whether the indicator shows at all: a shared-apps folder, or a relay that is not off.
    bool indicatorVisible() const;

    bool hold() const;
    // The pause check box works only for files inside a shared-apps folder.
    bool canHold() const { return folder_.has_value(); }
    void setHold(bool on);
    // The popover opened: everything so far counts as seen.
    void markSeen();

    // Re-searches the folder and re-reads the activity file now (the timers do it on their own).
    void searchFolder();
    void readActivity();

signals:
    void changed();

private:
    qint64 clock() const;
    qint64 seenAt();
    void writeEntry();
    void removeEntry();

    Setup setup_;
    QPointer<RelayConnection> relay_;
    std::optional<QString> path_;
    bool dirty_ = false;
    std::optional<QString> folder_, defaultFolder_;
    std::optional<QString> entryPath_;
    QString lastText_;
    std::optional<ActivityFile> parsed_;
    qint64 now_ = 0;
    QTimer activityTimer_, searchTimer_, entryTimer_;
};

}  // namespace qz
