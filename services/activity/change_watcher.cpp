/*
 * Watches the open file's disk state for one window. synced records the path, its size and
 * modification time, and the moment, then starts the poll timer. poll compares each new stat
 * against that record and acts only after the same new state is seen twice in a row. A clean
 * workbook is reloaded through the host's callback, while a dirty one raises a conflict that
 * reloadConflict or keepMine settles. reloading_ holds polls off until the reload's callback runs,
 * and notices clear themselves when the single-shot notice timer fires.
 */
#include "services/activity/change_watcher.h"

#include <QDateTime>
#include <algorithm>

#include "services/activity/activity_model.h"

namespace qz {

ChangeWatcher::ChangeWatcher(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    // Single-shot, so each notice stays up for one noticeMs span counted from its latest
    // showNotice and then clears.
    noticeTimer_.setSingleShot(true);
    connect(&pollTimer_, &QTimer::timeout, this, &ChangeWatcher::poll);
    connect(&noticeTimer_, &QTimer::timeout, this, &ChangeWatcher::dismissNotice);
}

// Uses the injected clock when one is given, else wall-clock milliseconds since the epoch.
qint64 ChangeWatcher::clock() const { return setup_.now ? setup_.now() : QDateTime::currentMSecsSinceEpoch(); }

void ChangeWatcher::synced(std::optional<QString> path) {
    // A half-seen change or an open conflict belongs to the old disk state, so every sync drops
    // it.
    pending_.clear();
    conflict_.reset();
    conflictBot_.reset();
    if (!path) {
        remembered_.reset();
        pollTimer_.stop();
        emit changed();
        return;
    }
    // This time starts the bot-blame window in responsibleBot; rememberNewest later refreshes the
    // stat but not this time.
    remembered_ = Remembered{*path, std::nullopt, clock()};
    remembered_->stat = setup_.files.statQuiet(*path);
    if (!pollTimer_.isActive()) pollTimer_.start(setup_.pollMs);
    emit changed();
}

void ChangeWatcher::poll() {
    // No checks run while a reload is under way, or before synced has named a file.
    if (reloading_ || !remembered_) return;
    const std::optional<QString> current = setup_.currentPath ? setup_.currentPath() : std::nullopt;
    // When the window now shows another file than the one synced, this poll does nothing.
    if (current != remembered_->path) return;
    const std::optional<DiskStat> stat = setup_.files.statQuiet(remembered_->path);
    if (!stat) return;
    // A file that could not be stat-ed at sync time takes its first readable state as the baseline
    // instead of counting it as a change.
    if (!remembered_->stat) {
        remembered_->stat = stat;
        return;
    }
    if (stat->same(*remembered_->stat)) {
        pending_.clear();
        return;
    }
    // A state the user was already asked about raises no second conflict.
    if (conflict_ && stat->same(*conflict_)) return;
    // Two-poll rule: the first sight of a new state only records its key, e.g. "5000:2048", and
    // the next poll acts only if the key is still "5000:2048". If the writer moved on to
    // "5100:4096" meanwhile, that key replaces it and the wait starts over.
    if (pending_ != stat->key()) {
        pending_ = stat->key();
        return;
    }
    pending_.clear();

    // Unsaved edits are never replaced by a reload: the new state and the likely bot are kept for
    // the banner instead.
    if (setup_.dirty && setup_.dirty()) {
        conflict_ = stat;
        conflictBot_ = responsibleBot();
        emit changed();
        return;
    }
    const QString name = lastName(remembered_->path);
    const std::optional<QString> bot = responsibleBot();
    // The name and bot are captured before the reload starts, so the notice describes the change
    // that triggered it.
    reloading_ = true;
    auto done = [this, name, bot](bool ok) {
        reloading_ = false;
        if (!ok) showNotice(name + QStringLiteral(" changed on disk, but it could not be reloaded yet."));
        else if (bot) showNotice(*bot + QStringLiteral(" updated ") + name + QStringLiteral(". Reloaded."));
        else showNotice(name + QStringLiteral(" changed on disk. Reloaded."));
        // Adopting whatever is on disk after the reload, even a failed one, keeps the next poll
        // from treating that same state as a new change.
        rememberNewest();
    };
    if (setup_.reload) setup_.reload(done);
    else done(false);
}

void ChangeWatcher::rememberNewest() {
    if (!remembered_) return;
    if (auto stat = setup_.files.statQuiet(remembered_->path)) remembered_->stat = stat;
}

std::optional<QString> ChangeWatcher::responsibleBot() const {
    if (!remembered_ || !setup_.activityFolder) return std::nullopt;
    const std::optional<QString> folder = setup_.activityFolder();
    if (!folder) return std::nullopt;
    const std::optional<QString> relative = relativePath(remembered_->path, *folder);
    if (!relative) return std::nullopt;
    const std::optional<QByteArray> bytes = setup_.files.readQuiet(joinPath(*folder, kActivityFileName));
    const std::optional<ActivityFile> file = bytes ? parseActivityFile(*bytes) : std::nullopt;
    if (!file) return std::nullopt;
    std::vector<ActivityEntry> events = file->events;
    // Newest first, with events lacking a readable time sorted as 0 and equal times kept in file
    // order, so the first match is the latest write.
    std::stable_sort(events.begin(), events.end(), [](const ActivityEntry& a, const ActivityEntry& b) {
        return isoMs(a.ts).value_or(0) > isoMs(b.ts).value_or(0);
    });
    // Only events stamped no more than 60 s before the last sync count: with a sync at 100000 ms,
    // an event at 39999 ms is skipped and one at 40000 ms names its bot.
    const qint64 earliest = remembered_->time - kBotBlameWindowMs;
    for (const ActivityEntry& e : events) {
        if (e.kind != QLatin1String("write") && e.kind != QLatin1String("create")) continue;
        if (!e.file || e.file->compare(*relative, Qt::CaseInsensitive) != 0) continue;
        if (isoMs(e.ts).value_or(0) < earliest) continue;
        return e.bot;
    }
    return std::nullopt;
}

QString ChangeWatcher::conflictText() const {
    const QString first = conflictBot_ ? QStringLiteral("A bot changed this file (") + *conflictBot_ + QStringLiteral(").")
                                       : QStringLiteral("This file was changed outside the app.");
    return first + QStringLiteral(" You also have unsaved changes.");
}

void ChangeWatcher::reloadConflict() {
    if (!conflict_) return;
    conflict_.reset();
    conflictBot_.reset();
    // The banner is cleared and reloading_ set before the reload, so polls pause and the view
    // updates while it runs.
    reloading_ = true;
    emit changed();
    auto done = [this](bool ok) {
        reloading_ = false;
        if (!ok) showNotice(kReloadRetryNotice);
        rememberNewest();
        emit changed();
    };
    if (setup_.reload) setup_.reload(done);
    else done(false);
}

void ChangeWatcher::keepMine() {
    if (!conflict_) return;
    // Keeping mine makes the changed disk state the new baseline, so polls stay quiet until the
    // file changes again.
    if (remembered_) remembered_->stat = conflict_;
    conflict_.reset();
    conflictBot_.reset();
    emit changed();
}

void ChangeWatcher::showNotice(const QString& text) {
    notice_ = text;
    noticeTimer_.start(setup_.noticeMs);
    emit changed();
}

void ChangeWatcher::dismissNotice() {
    noticeTimer_.stop();
    // Both the timer and a manual dismissal land here; changed is emitted only when a notice was
    // showing.
    if (notice_.isEmpty()) return;
    notice_.clear();
    emit changed();
}

}  // namespace qz
