// The shared-apps activity file as records: reading it (accepted only in its
// known shape), merging this window's own relay events into it, and the
// summary the bot indicator shows (connected bots, recent events, unseen
// count, relative times). Also the path rules the shared-apps folder uses.
#pragma once

#include <QByteArray>
#include <QString>
#include <deque>
#include <optional>
#include <vector>

#include "services/relay/relay_connection.h"

namespace qz {

inline const QString kActivityFileName = QStringLiteral(".qz-apps-activity.json");
inline const QString kSeenAtKey = QStringLiteral("qz.bots.seenAt");
inline const QString kHoldKey = QStringLiteral("qz.bots.hold");

constexpr qint64 kBotConnectedMs = 900'000;
constexpr std::size_t kRecentEventsShown = 8;
constexpr std::size_t kBotsShown = 6;

struct ActivityBot {
    QString id, name, lastSeen;
    std::optional<QString> owner, firstSeen;
};

struct ActivityEntry {
    QString ts, bot, kind;   // kind: "connect", "write", "create" or "blocked"
    std::optional<QString> botId, tool, file, summary;
};

struct ActivityFile {
    QString updated;
    std::vector<ActivityBot> bots;
    std::vector<ActivityEntry> events;
};

// Nothing unless the text is JSON with `v` 1 and lists `bots` and `events`;
// records without their required texts are left out.
std::optional<ActivityFile> parseActivityFile(const QByteArray& utf8);

// Milliseconds of an ISO 8601 time; nothing when it does not read.
std::optional<qint64> isoMs(const QString& text);
QString msToIso(qint64 ms);

// "write" when the tool writes (think_add…, grid_write…, write_replace…, …), else "connect".
QString kindOfTool(const QString& tool);
// Adds the window's relay events as bots "relay:" + name and their events, then orders all events by time.
ActivityFile mergeRelayEvents(ActivityFile file, const std::deque<RelayEvent>& events);

struct BotLine {
    QString id, name, owner;
    qint64 lastSeenMs = 0;
    bool connected = false;
};

struct ActivitySummary {
    std::vector<BotLine> bots;               // newest first
    int connected = 0;
    std::vector<ActivityEntry> recent;       // newest first, at most 8
    int unseen = 0;
};

ActivitySummary summarise(const ActivityFile& file, qint64 now, qint64 seenAt);

// "just now", "5 min ago", "3 hr ago", "2 d ago".
QString relativeTime(qint64 now, qint64 t);
// The indicator's label and tooltip: "n bot(s) connected", "New bot activity" or "Bot activity".
QString indicatorLabel(const ActivitySummary& s);
// The unseen count as the badge shows it ("9+" past nine); empty when nothing is unseen.
QString badgeText(int unseen);
// An event as its activity line says it: "connected", else the summary, tool or kind, with " · " and the file's last name.
QString eventText(const ActivityEntry& e);

// ---- path rules ("/" or "\" accepted; compared with "/" and ignoring letter case) ----
std::optional<QString> parentFolder(const QString& path);
QString joinPath(const QString& folder, const QString& name);
std::optional<QString> relativePath(const QString& file, const QString& folder);
QString lastName(const QString& path);

}  // namespace qz
