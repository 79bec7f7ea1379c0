// One window's connection to the account service's bot relay: a WebSocket
// that announces the window and its open files, answers the heartbeat,
// re-authenticates with fresh access tokens, runs the bot calls it receives
// through a handler and answers them, and reconnects with a jittered back-off.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWebSocket;

namespace qz {

struct RelayMailbox;

inline const QString kRelayOff = QStringLiteral("off");
inline const QString kRelayConnecting = QStringLiteral("connecting");
inline const QString kRelayOnline = QStringLiteral("online");
inline const QString kRelayOffline = QStringLiteral("offline");
inline const QString kRelaySubprotocol = QStringLiteral("qz-relay.v1");
inline const QString kRelayWorking = QStringLiteral("working…");
inline const QString kRelayTooLargeNote =
    QStringLiteral("The result was too large. Ask for a smaller page (start/limit) or one page.");
inline const QString kDeviceIdKey = QStringLiteral("qz.relay.deviceId");

constexpr int kRelayCloseSlowRetry = 4001;
constexpr qsizetype kRelayResultLimit = 900'000;   // characters of JSON text
constexpr qsizetype kRelayPreviewLength = 2'000;
constexpr int kRelayEventsKept = 50;

// The waits of the connection; tests shorten them.
struct RelayTiming {
    int heartbeatMs = 25'000;
    int heartbeatAnswerMs = 10'000;
    int reauthMs = 600'000;
    int retryBaseMs = 1'000;
    int retryCapMs = 60'000;
    int retryExponentCap = 6;
};

// The relay beside the account service: ws(s)://its host/relay (wss for https).
QUrl relayUrlFor(const QString& accountOrigin);

// The un-jittered wait before retry number `attempt` (counted from 0).
int relayRetryDelay(int attempt, const RelayTiming& timing);

// A bot's call as the relay delivered it.
struct RelayCall {
    QString id;
    QString tool;
    QJsonObject args;
    QString botName;   // "A bot" when the call names none
    bool editAccess = false;
    QJsonObject message;   // the whole frame
};

// What a tool answered: `resultJson` is the result as JSON text (empty: null).
struct RelayAnswer {
    bool ok = true;
    std::string resultJson;
    QString error;
    QString file;
    QString summary;
};

// Runs one call and answers it exactly once through `reply`, which may be
// called later and from any thread.
using RelayCallHandler = std::function<void(const RelayCall& call, std::function<void(RelayAnswer)> reply)>;

struct RelayEvent {
    qint64 ts = 0;   // milliseconds
    QString bot;
    QString tool;
    bool ok = true;
    QString file;
    QString summary;
};

class RelayConnection : public QObject {
    Q_OBJECT
public:
    struct Setup {
        QUrl url;                   // ws:// or wss:// … /relay
        QString appVersion;
        // Answers an access token, or nothing (signed out, refresh failed).
        std::function<void(std::function<void(std::optional<QString>)>)> token;
        std::function<QString()> deviceName;
        // The view-preference store for the device id; either may be empty.
        std::function<std::optional<QString>(const QString&)> prefGet;
        std::function<void(const QString&, const QString&)> prefSet;
        RelayCallHandler handler;
        RelayTiming timing;
        std::function<double()> random;   // uniform in [0, 1); the system's when empty
        std::function<qint64()> now;      // milliseconds; the clock when empty
    };

    explicit RelayConnection(Setup setup, QObject* parent = nullptr);
    ~RelayConnection() override;

    void start();
    void stop();
    void setPresence(const QJsonArray& openFiles, const QJsonValue& activeFile);

    QString status() const { return status_; }
    int running() const { return running_; }
    bool busy() const { return running_ > 0; }
    // The last reported events, oldest first, without the "working…" ones.
    const std::deque<RelayEvent>& events() const { return events_; }
    QString deviceId();
    // The wait chosen for the retry now pending (after jitter); -1 when none.
    int pendingRetryMs() const { return pendingRetryMs_; }
    int attempts() const { return attempt_; }

signals:
    void statusChanged(const QString& status);
    void activity(const qz::RelayEvent& event, bool busy);

private:
    void connectNow();
    void retry();
    void tearDown();
    void setStatus(const QString& status);
    void send(const QJsonObject& message);
    void sendText(const QString& text);
    void onOpen();
    void onText(const QString& text);
    void onClosed(QWebSocket* socket);
    void heartbeat();
    void reauthenticate();
    void handleCall(const QJsonObject& message);
    void finishCall(const RelayCall& call, RelayAnswer answer, quint64 generation);
    void report(const RelayEvent& event);
    qint64 now() const;
    QString scrubbed(QString text) const;

    Setup setup_;
    QString status_ = kRelayOff;
    bool wanted_ = false;
    int attempt_ = 0;
    int pendingRetryMs_ = -1;
    int running_ = 0;
    quint64 generation_ = 0;   // bumped on every tear-down: answers for older sockets are dropped
    QWebSocket* socket_ = nullptr;
    QTimer connectTimer_, heartbeatTimer_, heartbeatWait_, reauthTimer_;
    QJsonArray openFiles_;
    QJsonValue activeFile_ = QJsonValue::Null;
    QString presenceText_;
    QString token_;   // the token this connection signed in with, kept out of results
    QString deviceId_;
    std::deque<RelayEvent> events_;
    std::shared_ptr<RelayMailbox> mailbox_;
};

}  // namespace qz

Q_DECLARE_METATYPE(qz::RelayEvent)
