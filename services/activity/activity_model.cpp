/*
 * Reads the shared-apps activity file, merges this window's relay events into it and condenses it
 * into the bot indicator's summary, plus the time texts and path rules around it. Records keep
 * times as ISO text, and isoMs turns them into milliseconds wherever order or age matters, with
 * unreadable times counting as 0. Paths are compared after turning backslashes into slashes.
 */
#include "services/activity/activity_model.h"

#include <QDateTime>
#include <QTimeZone>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace qz {

namespace {

// A missing key or a value of another type both read as absent.
std::optional<QString> optionalText(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}

bool isKnownKind(const QString& kind) {
    return kind == QLatin1String("connect") || kind == QLatin1String("write") || kind == QLatin1String("create") ||
           kind == QLatin1String("blocked");
}

QString slashes(QString path) { return path.replace(QLatin1Char('\\'), QLatin1Char('/')); }

QString withoutTrailing(QString path, const QString& separators) {
    while (!path.isEmpty() && separators.contains(path.back())) path.chop(1);
    return path;
}

// JavaScript rounds halves up; std::round rounds them away from zero.
qint64 roundHalfUp(double x) { return static_cast<qint64>(std::floor(x + 0.5)); }

}  // namespace

std::optional<ActivityFile> parseActivityFile(const QByteArray& utf8) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // Only version 1 with both lists is accepted; a bad record inside a list is skipped rather
    // than rejecting the file.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject root = doc.object();
    if (!root.value("v").isDouble() || root.value("v").toDouble() != 1.0) return std::nullopt;
    if (!root.value("bots").isArray() || !root.value("events").isArray()) return std::nullopt;
    ActivityFile out;
    out.updated = root.value("updated").toString();
    for (const QJsonValue& v : root.value("bots").toArray()) {
        const QJsonObject o = v.toObject();
        if (!o.value("id").isString() || !o.value("name").isString() || !o.value("lastSeen").isString()) continue;
        out.bots.push_back({o.value("id").toString(), o.value("name").toString(), o.value("lastSeen").toString(),
                            optionalText(o, "owner"), optionalText(o, "firstSeen")});
    }
    for (const QJsonValue& v : root.value("events").toArray()) {
        const QJsonObject o = v.toObject();
        // Events of any kind outside the four known ones are dropped, as are those without `ts` or
        // `bot` text.
        if (!o.value("ts").isString() || !o.value("bot").isString() || !isKnownKind(o.value("kind").toString())) continue;
        out.events.push_back({o.value("ts").toString(), o.value("bot").toString(), o.value("kind").toString(),
                              optionalText(o, "botId"), optionalText(o, "tool"), optionalText(o, "file"),
                              optionalText(o, "summary")});
    }
    return out;
}

std::optional<qint64> isoMs(const QString& text) {
    // Tries the millisecond form first, then plain ISO 8601; text neither accepts gives nothing.
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t.toMSecsSinceEpoch();
}

QString msToIso(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(Qt::ISODateWithMs); }

QString kindOfTool(const QString& tool) {
    // Anchored only at the start, so "grid_write_cell" is "write" and "grid_read" is "connect".
    static const QRegularExpression writes(QStringLiteral("^(think_(add|update|create)|grid_(write|append|create)|"
                                                          "write_(replace|append|create))"));
    return writes.match(tool).hasMatch() ? QStringLiteral("write") : QStringLiteral("connect");
}

ActivityFile mergeRelayEvents(ActivityFile file, const std::deque<RelayEvent>& events) {
    for (const RelayEvent& e : events) {
        // A relay bot is found or added by the id "relay:" plus its name; a new one gets this
        // event's time as first and last seen.
        const QString id = QStringLiteral("relay:") + e.bot;
        const QString when = msToIso(e.ts);
        auto bot = std::find_if(file.bots.begin(), file.bots.end(), [&](const ActivityBot& b) { return b.id == id; });
        if (bot == file.bots.end()) {
            file.bots.push_back({id, e.bot, when, QStringLiteral("via Orvanta"), when});
        } else if (isoMs(bot->lastSeen).value_or(0) < e.ts) {
            bot->lastSeen = when;
        }
        ActivityEntry entry;
        entry.ts = when;
        entry.bot = e.bot;
        entry.botId = id;
        // A failed relay call is "blocked" whatever the tool; otherwise the tool name chooses
        // "write" or "connect".
        entry.kind = !e.ok ? QStringLiteral("blocked") : kindOfTool(e.tool);
        entry.tool = e.tool;
        if (!e.file.isEmpty()) entry.file = e.file;
        entry.summary = e.summary;
        file.events.push_back(std::move(entry));
    }
    // The stable sort keeps the existing order among equal times, so relay events stay after file
    // events of the same millisecond.
    std::stable_sort(file.events.begin(), file.events.end(), [](const ActivityEntry& a, const ActivityEntry& b) {
        return isoMs(a.ts).value_or(0) < isoMs(b.ts).value_or(0);
    });
    return file;
}

ActivitySummary summarise(const ActivityFile& file, qint64 now, qint64 seenAt) {
    ActivitySummary s;
    for (const ActivityBot& b : file.bots) {
        BotLine line{b.id, b.name, b.owner.value_or(QString()), isoMs(b.lastSeen).value_or(0)};
        // Connected means seen less than kBotConnectedMs (900000 ms) before now: seen 899999 ms
        // ago is connected, 900000 ms is not, and an unreadable time never is.
        line.connected = line.lastSeenMs > 0 && now - line.lastSeenMs < kBotConnectedMs;
        s.connected += line.connected ? 1 : 0;
        s.bots.push_back(std::move(line));
    }
    std::stable_sort(s.bots.begin(), s.bots.end(), [](const BotLine& a, const BotLine& b) { return a.lastSeenMs > b.lastSeenMs; });
    std::vector<ActivityEntry> events = file.events;
    std::stable_sort(events.begin(), events.end(), [](const ActivityEntry& a, const ActivityEntry& b) {
        return isoMs(a.ts).value_or(0) > isoMs(b.ts).value_or(0);
    });
    for (const ActivityEntry& e : events) {
        // Every non-connect event newer than `seenAt` counts as unseen, not only the ones kept in
        // `recent`.
        if (e.kind != QLatin1String("connect") && isoMs(e.ts).value_or(0) > seenAt) ++s.unseen;
        if (s.recent.size() < kRecentEventsShown) s.recent.push_back(e);
    }
    return s;
}

QString relativeTime(qint64 now, qint64 t) {
    // A future `t` clamps to 0, giving "just now". Each unit rounds the previous rounded one: 3570
    // s gives m = round(59.5) = 60, so it reads "1 hr ago" rather than "60 min ago".
    const qint64 s = std::max<qint64>(0, roundHalfUp(double(now - t) / 1000.0));
    if (s < 45) return QStringLiteral("just now");
    const qint64 m = roundHalfUp(double(s) / 60.0);
    if (m < 60) return QStringLiteral("%1 min ago").arg(m);
    const qint64 h = roundHalfUp(double(m) / 60.0);
    if (h < 24) return QStringLiteral("%1 hr ago").arg(h);
    return QStringLiteral("%1 d ago").arg(roundHalfUp(double(h) / 24.0));
}

QString indicatorLabel(const ActivitySummary& s) {
    // Connected bots take precedence over unseen activity: 1 gives "1 bot connected", 3 gives "3
    // bots connected".
    if (s.connected > 0) return QStringLiteral("%1 bot%2 connected").arg(s.connected).arg(s.connected == 1 ? "" : "s");
    if (s.unseen > 0) return QStringLiteral("New bot activity");
    return QStringLiteral("Bot activity");
}

QString badgeText(int unseen) {
    if (unseen <= 0) return {};
    return unseen > 9 ? QStringLiteral("9+") : QString::number(unseen);
}

QString eventText(const ActivityEntry& e) {
    QString text = e.kind == QLatin1String("connect") ? QStringLiteral("connected")
                   : e.summary && !e.summary->isEmpty() ? *e.summary
                   : e.tool && !e.tool->isEmpty()       ? *e.tool
                                                        : e.kind;
    if (e.file && !e.file->isEmpty()) text += QStringLiteral(" · ") + lastName(*e.file);
    return text;
}

// ---- paths ------------------------------------------------------------------------

std::optional<QString> parentFolder(const QString& path) {
    // Trailing slashes go first, so "/a/b/" has parent "/a", "/a" has parent "/", and a name
    // without any slash has none.
    const QString p = withoutTrailing(slashes(path), QStringLiteral("/"));
    const qsizetype cut = p.lastIndexOf(QLatin1Char('/'));
    if (cut < 0) return std::nullopt;
    if (cut == 0) return QStringLiteral("/");
    QString parent = p.left(cut);
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:$"));
    // A drive-only parent gets its slash back, so "C:\x" gives "C:/" rather than "C:".
    if (drive.match(parent).hasMatch()) parent += QLatin1Char('/');
    return parent;
}

QString joinPath(const QString& folder, const QString& name) {
    const QString base = withoutTrailing(folder, QStringLiteral("/\\"));
    // A backslash joins only when the folder has backslashes and no slash: "C:\docs\" with "a.txt"
    // strips to "C:\docs" and gives "C:\docs\a.txt".
    const bool backslashes = folder.contains(QLatin1Char('\\')) && !folder.contains(QLatin1Char('/'));
    return base + (backslashes ? QLatin1Char('\\') : QLatin1Char('/')) + name;
}

std::optional<QString> relativePath(const QString& file, const QString& folder) {
    const QString f = slashes(file);
    const QString prefix = withoutTrailing(slashes(folder), QStringLiteral("/")) + QLatin1Char('/');
    // Letter case is ignored, and the folder itself gives nothing: "C:/Docs/x.md" against
    // "c:\docs" has prefix "c:/docs/" and gives "x.md".
    if (!f.startsWith(prefix, Qt::CaseInsensitive) || f.size() == prefix.size()) return std::nullopt;
    return f.mid(prefix.size());
}

QString lastName(const QString& path) {
    const QString p = withoutTrailing(slashes(path), QStringLiteral("/"));
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

}  // namespace qz
