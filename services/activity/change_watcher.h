// Notices when the open file changes on disk. A change must be seen on two
// polls in a row (a file still being written is left alone); a clean
// workbook then reloads, naming the bot responsible when the activity file
// tells, and a workbook with unsaved changes gets a conflict to decide.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

#include "services/activity/shared_folder.h"

namespace qz {

constexpr qint64 kBotBlameWindowMs = 60'000;

inline const QString kReloadRetryNotice = QStringLiteral("That file could not be reloaded yet. Try again in a moment.");

class ChangeWatcher : public QObject {
    Q_OBJECT
public:
    struct Setup {
        SharedFiles files;
        std::function<std::optional<QString>()> currentPath;
        std::function<bool()> dirty;
        // Reloads the current path; answers whether it loaded.
        std::function<void(std::function<void(bool)>)> reload;
        // Where the activity file is (the shared-apps folder); nothing when unknown.
        std::function<std::optional<QString>()> activityFolder;
        std::function<qint64()> now;
        int pollMs = 2'000;
        int noticeMs = 9'000;
    };

    explicit ChangeWatcher(Setup setup, QObject* parent = nullptr);

    // The window loaded or saved `path` itself: its state on disk is ours.
    void synced(std::optional<QString> path);
    // One disk check (the timer calls it every poll interval).
    void poll();

    bool hasConflict() const { return conflict_.has_value(); }
    // "A bot changed this file (…). You also have unsaved changes." or the outside-change text.
    QString conflictText() const;
    // The banner's buttons.
    void reloadConflict();
    void keepMine();

    QString notice() const { return notice_; }
    void dismissNotice();

signals:
    void changed();

private:
    struct Remembered {
        QString path;
        std::optional<DiskStat> stat;
        qint64 time = 0;
    };
    qint64 clock() const;
    std::optional<QString> responsibleBot() const;
    void rememberNewest();
    void showNotice(const QString& text);

    Setup setup_;
    QTimer pollTimer_, noticeTimer_;
    std::optional<Remembered> remembered_;
    QString pending_;
    std::optional<DiskStat> conflict_;
    std::optional<QString> conflictBot_;
    QString notice_;
    bool reloading_ = false;
};

}  // namespace qz
