/*
 * Keeps a window's bot-activity view in step with its document. It finds the shared-apps folder
 * for the open path or a fallback root, polls that folder's activity file, and keeps a registry
 * entry for the open document inside the shared folder. Three timers drive it: a repeating folder
 * search, an activity poll that runs only while an activity folder exists, and an entry rewrite
 * restarted after each write. The seen time and the hold flag are kept through the setup's
 * preference getter and setter.
 */
#include "services/activity/activity_registry.h"

#include <QDateTime>

#include "services/relay/relay_connection.h"

namespace qz {

ActivityRegistry::ActivityRegistry(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    // Set before the first search so `summary` has a time even when no activity folder is ever
    // read.
    now_ = clock();
    connect(&activityTimer_, &QTimer::timeout, this, &ActivityRegistry::readActivity);
    connect(&searchTimer_, &QTimer::timeout, this, &ActivityRegistry::searchFolder);
    connect(&entryTimer_, &QTimer::timeout, this, &ActivityRegistry::writeEntry);
    searchTimer_.start(setup_.timing.folderSearchMs);
    searchFolder();
}

// Removes this window's entry, so the folder no longer lists a document that is closed.
ActivityRegistry::~ActivityRegistry() { removeEntry(); }

qint64 ActivityRegistry::clock() const { return setup_.now ? setup_.now() : QDateTime::currentMSecsSinceEpoch(); }

void ActivityRegistry::setRelay(RelayConnection* relay) {
    if (relay_) relay_->disconnect(this);
    relay_ = relay;
    if (!relay) return;
    connect(relay, &RelayConnection::activity, this, &ActivityRegistry::changed);
    connect(relay, &RelayConnection::statusChanged, this, &ActivityRegistry::changed);
    emit changed();
}

void ActivityRegistry::setDocument(std::optional<QString> path, bool dirty) {
    const bool pathChanged = path != path_;
    const bool dirtyChanged = dirty != dirty_;
    path_ = std::move(path);
    dirty_ = dirty;
    // A new path re-runs the search, which also rewrites the entry; a dirty change alone only
    // rewrites the entry.
    if (pathChanged) searchFolder();
    else if (dirtyChanged) writeEntry();
}

void ActivityRegistry::close() {
    removeEntry();
    activityTimer_.stop();
    searchTimer_.stop();
}

void ActivityRegistry::searchFolder() {
    const std::optional<QString> found = path_ ? findSharedFolder(*path_, setup_.files) : std::nullopt;
    std::optional<QString> fallback;
    if (!found) {
        const QStringList roots = setup_.files.rootsQuiet();
        if (!roots.isEmpty() && !roots.first().isEmpty()) fallback = roots.first();
    }
    const bool moved = found != folder_ || fallback != defaultFolder_;
    folder_ = found;
    defaultFolder_ = fallback;
    // The entry follows the path and the folder; writeEntry withdraws an outdated one first.
    writeEntry();
    // The poll timer and a fresh read follow only a change of the found or fallback folder;
    // otherwise the running poll carries on.
    if (!moved) return;
    if (activityFolder()) activityTimer_.start(setup_.timing.activityPollMs);
    else activityTimer_.stop();
    readActivity();
}

void ActivityRegistry::readActivity() {
    const std::optional<QString> folder = activityFolder();
    if (folder) {
        now_ = clock();
        const std::optional<QByteArray> bytes = setup_.files.readQuiet(joinPath(*folder, kActivityFileName));
        if (!bytes) {
            // Clearing the cached text makes a later file with the same text parse again.
            lastText_.clear();
            parsed_.reset();
        } else if (const QString text = QString::fromUtf8(*bytes); text != lastText_) {
            lastText_ = text;
            parsed_ = parseActivityFile(*bytes);
        }
    }
    emit changed();
}

ActivitySummary ActivityRegistry::summary() {
    static const std::deque<RelayEvent> none;
    // Merging works on a copy on each call, so the cached file never gains relay events.
    ActivityFile merged = mergeRelayEvents(parsed_.value_or(ActivityFile{}), relay_ ? relay_->events() : none);
    return summarise(merged, now_, seenAt());
}

bool ActivityRegistry::indicatorVisible() const {
    return activityFolder().has_value() || (relay_ && relay_->status() != kRelayOff);
}

qint64 ActivityRegistry::seenAt() {
    const std::optional<QString> stored = setup_.prefGet ? setup_.prefGet(kSeenAtKey) : std::nullopt;
    bool ok = false;
    // When no stored value reads, the current time is stored and used, so earlier events do not
    // count as unseen.
    const qint64 value = stored ? stored->toLongLong(&ok) : 0;
    if (ok) return value;
    const qint64 t = clock();
    if (setup_.prefSet) setup_.prefSet(kSeenAtKey, QString::number(t));
    return t;
}

void ActivityRegistry::markSeen() {
    if (setup_.prefSet) setup_.prefSet(kSeenAtKey, QString::number(clock()));
    emit changed();
}

bool ActivityRegistry::hold() const {
    return setup_.prefGet && setup_.prefGet(kHoldKey) == QStringLiteral("1");
}

void ActivityRegistry::setHold(bool on) {
    if (setup_.prefSet) setup_.prefSet(kHoldKey, on ? QStringLiteral("1") : QStringLiteral("0"));
    writeEntry();
    emit changed();
}

void ActivityRegistry::writeEntry() {
    std::optional<QString> target;
    std::optional<QString> relative;
    if (path_ && folder_) relative = relativePath(*path_, *folder_);
    if (relative)
        target = joinPath(joinPath(*folder_, kOpenRegistryFolder), registryEntryName(*relative));
    // An entry at another path is removed before the new one is written; with no target, nothing
    // is written.
    if (entryPath_ && entryPath_ != target) removeEntry();
    if (!target) return;
    setup_.files.writeQuiet(*target, registryEntry(*relative, setup_.appName, clock(), dirty_, hold()));
    entryPath_ = target;
    entryTimer_.start(setup_.timing.registryRewriteMs);   // the next rewrite counts from this one
}

void ActivityRegistry::removeEntry() {
    // Stopping the timer first keeps a rewrite from recreating the removed entry.
    entryTimer_.stop();
    if (!entryPath_) return;
    setup_.files.removeQuiet(*entryPath_);
    entryPath_.reset();
}

}  // namespace qz
