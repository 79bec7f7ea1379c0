/*
 * Keeps one WebSocket open to a relay service and carries bot tool calls over it. start() marks
 * the connection as wanted and connectNow() asks the token provider, possibly asynchronously,
 * before opening a socket whose subprotocols carry the token. onOpen sends a hello with the stored
 * presence and starts the heartbeat and reauthentication timers. A close or a missed pong leads to
 * retry(), which reconnects after a jittered exponential delay. Incoming calls go to the handler
 * with a one-shot reply that may run on any thread; the reply reaches finishCall through the
 * shared mailbox and a queued invocation. Each tearDown bumps generation_, which makes callbacks
 * and answers belonging to an earlier socket stale.
 */
#include "services/relay/relay_connection.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>

namespace qz {

namespace {

// A frame this large is not a relay message; refusing it keeps memory bounded.
constexpr qint64 kIncomingLimit = 16 << 20;

QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

}  // namespace

// Accepts only http or https origins with a host. https becomes wss and http becomes ws, the path
// is replaced by /relay, and query, fragment and user info are dropped while host and port are
// kept. Anything else gives an empty URL.
QUrl relayUrlFor(const QString& accountOrigin) {
    QUrl url(accountOrigin.trimmed());
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return {};
    url.setScheme(scheme == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    url.setPath(QStringLiteral("/relay"));
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    return url;
}

// The delay is the base shifted left by the attempt, clamped to [0, retryExponentCap], then capped
// at retryCapMs. For example, base 1000 and attempt 3 give 8000 unless the cap is lower. The shift
// is done in qint64 so it cannot overflow int.
int relayRetryDelay(int attempt, const RelayTiming& t) {
    const int exponent = std::clamp(attempt, 0, t.retryExponentCap);
    return static_cast<int>(std::min<qint64>(t.retryCapMs, qint64(t.retryBaseMs) << exponent));
}

// Lets replies from other threads reach the connection only while it exists.
struct RelayMailbox {
    std::mutex lock;
    // Set to the connection at construction and cleared under `lock` by the destructor. Reply
    // callables hold the mailbox by shared_ptr, so it outlives the connection.
    RelayConnection* owner = nullptr;
};

// connectTimer_ (a scheduled reconnect) and heartbeatWait_ (the pong deadline) fire once per
// start, while the heartbeat and reauthentication timers repeat. An expired pong deadline counts
// as a lost connection and goes to retry.
RelayConnection::RelayConnection(Setup setup, QObject* parent) : QObject(parent), setup_(std::move(setup)) {
    qRegisterMetaType<RelayEvent>();
    connectTimer_.setSingleShot(true);
    heartbeatWait_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &RelayConnection::connectNow);
    connect(&heartbeatTimer_, &QTimer::timeout, this, &RelayConnection::heartbeat);
    connect(&heartbeatWait_, &QTimer::timeout, this, &RelayConnection::retry);
    connect(&reauthTimer_, &QTimer::timeout, this, &RelayConnection::reauthenticate);
    mailbox_ = std::make_shared<RelayMailbox>();
    mailbox_->owner = this;
}

// The owner is cleared first and under the lock, so a reply arriving from another thread during
// destruction is dropped instead of being queued to a deleted object.
RelayConnection::~RelayConnection() {
    {
        std::lock_guard<std::mutex> hold(mailbox_->lock);
        mailbox_->owner = nullptr;
    }
    wanted_ = false;
    tearDown();
}

qint64 RelayConnection::now() const { return setup_.now ? setup_.now() : QDateTime::currentMSecsSinceEpoch(); }

void RelayConnection::setStatus(const QString& status) {
    if (status_ == status) return;
    status_ = status;
    emit statusChanged(status_);
}

// The id is cached for the life of this object. A stored id is reused; otherwise a fresh UUID is
// written and read back. Without a readable store, or when the store did not keep the value,
// "unknown" is cached instead.
QString RelayConnection::deviceId() {
    if (!deviceId_.isEmpty()) return deviceId_;
    if (setup_.prefGet) {
        if (auto stored = setup_.prefGet(kDeviceIdKey); stored && !stored->isEmpty()) return deviceId_ = *stored;
        const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
        if (setup_.prefSet) setup_.prefSet(kDeviceIdKey, fresh);
        // Kept only when the store took it; otherwise every start would be a new device.
        if (setup_.prefGet(kDeviceIdKey) == fresh) return deviceId_ = fresh;
    }
    return deviceId_ = QStringLiteral("unknown");
}

// ---- life -------------------------------------------------------------------------

void RelayConnection::start() {
    // Calling start while already wanted does nothing, so the retry count is not reset on a live
    // or reconnecting connection.
    if (wanted_) return;
    wanted_ = true;
    attempt_ = 0;
    connectNow();
}

void RelayConnection::stop() {
    wanted_ = false;
    tearDown();
    setStatus(kRelayOff);
}

void RelayConnection::connectNow() {
    if (!wanted_) return;
    tearDown();
    setStatus(kRelayConnecting);
    // The generation is captured after tearDown has bumped it, so it matches only the attempt
    // begun here.
    const quint64 generation = generation_;
    // The token may come later (a refresh): the connection may be gone by then.
    QPointer<RelayConnection> self(this);
    auto withToken = [this, self, generation](std::optional<QString> token) {
        if (!self || !wanted_ || generation != generation_) return;   // gone, stopped or restarted meanwhile
        // A missing or empty token, or a URL that is not ws/wss, is treated like a failed
        // connection and backs off through retry.
        if (!token || token->isEmpty()) return retry();
        const QString scheme = setup_.url.scheme();
        if (!setup_.url.isValid() || (scheme != QLatin1String("ws") && scheme != QLatin1String("wss"))) return retry();
        token_ = *token;
        socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
        socket_->setMaxAllowedIncomingMessageSize(kIncomingLimit);
        socket_->setMaxAllowedIncomingFrameSize(kIncomingLimit);
        QWebSocket* socket = socket_;
        // Each handler compares its own socket with socket_, so signals still coming from a
        // replaced socket are ignored; onClosed makes the same check itself.
        connect(socket, &QWebSocket::connected, this, [this, socket] {
            if (socket == socket_) onOpen();
        });
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) {
            if (socket == socket_) onText(text);
        });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
        QWebSocketHandshakeOptions options;
        // The token travels as a subprotocol: browsers' WebSockets cannot set headers, and the service expects it here.
        options.setSubprotocols({kRelaySubprotocol, QStringLiteral("bearer.") + token_});
        socket->open(setup_.url, options);
    };
    // With no token provider the call goes straight to withToken with nothing, so it retries with
    // backoff.
    if (!setup_.token) return withToken(std::nullopt);
    try {
        setup_.token(withToken);
    } catch (const std::exception&) {
        // A provider that throws before answering is treated as giving no token.
        withToken(std::nullopt);
    }
}

void RelayConnection::retry() {
    tearDown();
    if (!wanted_) return;
    const int delay = relayRetryDelay(attempt_, setup_.timing);
    ++attempt_;
    const double r = setup_.random ? setup_.random() : QRandomGenerator::global()->generateDouble();
    // The wait is spread between half the delay and the full delay. For example, a delay of 8000
    // and r = 0.25 give 4000 + 1000 = 5000 ms. attempt_ grows with each retry until onOpen or
    // start resets it.
    const int wait = delay / 2 + static_cast<int>((delay - delay / 2) * std::clamp(r, 0.0, 1.0));
    pendingRetryMs_ = wait;
    connectTimer_.start(wait);
    setStatus(kRelayOffline);
}

void RelayConnection::tearDown() {
    connectTimer_.stop();
    heartbeatTimer_.stop();
    heartbeatWait_.stop();
    reauthTimer_.stop();
    pendingRetryMs_ = -1;
    // Bumping the generation makes pending token callbacks ignore themselves and keeps late call
    // answers from being sent on the next socket.
    ++generation_;
    if (!socket_) return;
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    // The socket is unhooked from this before closing, so its disconnected signal cannot reach
    // onClosed and schedule another retry.
    socket->disconnect(this);
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("bye"));
    socket->deleteLater();
}

void RelayConnection::onOpen() {
    attempt_ = 0;
    setStatus(kRelayOnline);
    QString name;
    try {
        // A throwing name provider only leaves the device name empty in the hello.
        if (setup_.deviceName) name = setup_.deviceName();
    } catch (const std::exception&) {
        name.clear();
    }
    send({{"type", "hello"}, {"deviceId", deviceId()}, {"deviceName", name}, {"appVersion", setup_.appVersion},
          {"openFiles", openFiles_}, {"activeFile", activeFile_}});
    heartbeatTimer_.start(setup_.timing.heartbeatMs);
    reauthTimer_.start(setup_.timing.reauthMs);
}

void RelayConnection::onClosed(QWebSocket* socket) {
    if (socket != socket_) return;   // an older socket's close
    // This close code raises the retry count to at least 2, so the next wait is based on four
    // times the base delay, within the cap.
    if (socket->closeCode() == kRelayCloseSlowRetry) attempt_ = std::max(attempt_, 2);
    retry();
}

void RelayConnection::heartbeat() {
    send({{"type", "ping"}});
    // The deadline starts only if none is running, so it is measured from the first unanswered
    // ping. Any pong stops it.
    if (!heartbeatWait_.isActive()) heartbeatWait_.start(setup_.timing.heartbeatAnswerMs);
}

void RelayConnection::reauthenticate() {
    if (!setup_.token) return;
    const quint64 generation = generation_;
    QPointer<RelayConnection> self(this);
    setup_.token([this, self, generation](std::optional<QString> token) {
        // A token arriving after a reconnect, or an empty one, is dropped. The socket stays open
        // on the old token.
        if (!self || generation != generation_ || !token || token->isEmpty()) return;
        token_ = *token;
        send({{"type", "auth"}, {"token", *token}});
    });
}

void RelayConnection::send(const QJsonObject& message) { sendText(compact(message)); }

void RelayConnection::sendText(const QString& text) {
    // Messages sent while not connected are dropped, not queued.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) socket_->sendTextMessage(text);
}

void RelayConnection::setPresence(const QJsonArray& openFiles, const QJsonValue& activeFile) {
    const QString text = compact({{"openFiles", openFiles}, {"activeFile", activeFile}});
    // Presence is compared by its compact JSON text, so repeating the same lists sends nothing.
    if (text == presenceText_) return;
    presenceText_ = text;
    openFiles_ = openFiles;
    activeFile_ = activeFile;
    send({{"type", "presence"}, {"openFiles", openFiles_}, {"activeFile", activeFile_}});
}

// ---- calls ----------------------------------------------------------------------------

void RelayConnection::onText(const QString& text) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Text that is not a JSON object is ignored, as is any type other than pong or call.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return;
    const QJsonObject m = doc.object();
    const QString type = m.value("type").toString();
    if (type == QLatin1String("pong")) {
        heartbeatWait_.stop();
    } else if (type == QLatin1String("call")) {
        // A call without a non-empty text id gets no answer at all, since there would be nothing
        // to answer it with.
        if (!m.value("id").isString() || m.value("id").toString().isEmpty()) return;
        handleCall(m);
    }
}

void RelayConnection::handleCall(const QJsonObject& m) {
    RelayCall call;
    call.id = m.value("id").toString();
    call.tool = m.value("tool").toString();
    call.args = m.value("args").toObject();
    call.botName = m.value("bot").toObject().value("name").toString();
    if (call.botName.isEmpty()) call.botName = QStringLiteral("A bot");
    // Edit access is given only for the exact text "edit"; any other or missing value means read
    // access.
    call.editAccess = m.value("access").toString() == QLatin1String("edit");
    call.message = m;

    // running_ is balanced by the decrement in finishCall. The working event is emitted but never
    // stored in events_.
    ++running_;
    report({now(), call.botName, call.tool, true, QString(), kRelayWorking});

    // The generation travels with the answer, so a reply that finishes after a reconnect is still
    // reported locally but is not sent on the new socket.
    const quint64 generation = generation_;
    auto mailbox = mailbox_;
    auto answered = std::make_shared<std::atomic_bool>(false);
    // The atomic exchange lets only the first reply through, from whatever thread. The mailbox
    // lock is held while posting, so the destructor cannot run between the owner check and the
    // queued invocation, which then runs finishCall on the connection's thread.
    auto reply = [mailbox, answered, call, generation](RelayAnswer answer) {
        if (answered->exchange(true)) return;   // one answer per call
        std::lock_guard<std::mutex> hold(mailbox->lock);
        if (!mailbox->owner) return;
        RelayConnection* owner = mailbox->owner;
        QMetaObject::invokeMethod(
            owner,
            [owner, call, generation, answer = std::move(answer)]() mutable {
                owner->finishCall(call, std::move(answer), generation);
            },
            Qt::QueuedConnection);
    };
    if (!setup_.handler) return reply({false, {}, QStringLiteral("Bot tools are not available in this window.")});
    try {
        // A handler that throws after already replying is harmless: the second reply is dropped by
        // the exchange.
        setup_.handler(call, reply);
    } catch (const std::exception& e) {
        reply({false, {}, QString::fromUtf8(e.what())});
    } catch (...) {
        reply({false, {}, QStringLiteral("The tool failed.")});
    }
}

QString RelayConnection::scrubbed(QString text) const {
    // Results come from files and tools, never from the account; a token showing up
    // there (pasted into a cell, say) still does not leave this computer.
    if (token_.size() >= 8) text.replace(token_, QStringLiteral("[hidden]"));
    return text;
}

void RelayConnection::finishCall(const RelayCall& call, RelayAnswer answer, quint64 generation) {
    --running_;
    QJsonObject envelope{{"type", "result"}, {"id", call.id}, {"ok", answer.ok}};
    if (answer.ok) {
        // Empty result text is sent as JSON null. An oversized result is replaced by a small
        // object holding a preview, and a trailing high surrogate is dropped so the preview does
        // not end in half a UTF-16 pair.
        QString text = answer.resultJson.empty() ? QStringLiteral("null") : QString::fromStdString(answer.resultJson);
        if (text.size() > kRelayResultLimit) {
            QString preview = text.left(kRelayPreviewLength);
            if (!preview.isEmpty() && preview.back().isHighSurrogate()) preview.chop(1);
            text = compact({{"truncated", true}, {"note", kRelayTooLargeNote}, {"preview", preview}});
        }
        QString frame = compact(envelope);
        // The result text is appended without being parsed, so resultJson has to be complete JSON
        // text already. For example {"type":"result","id":"7","ok":true} becomes
        // {"type":"result","id":"7","ok":true,"result":…}.
        frame.chop(1);   // the closing brace; the result is spliced in as JSON text
        frame += QStringLiteral(",\"result\":") + scrubbed(text) + QLatin1Char('}');
        if (generation == generation_) sendText(frame);
        report({now(), call.botName, call.tool, true, answer.file, answer.summary});
    } else {
        const QString error = answer.error.isEmpty() ? QStringLiteral("The tool failed.") : scrubbed(answer.error);
        envelope["error"] = error;
        if (generation == generation_) send(envelope);
        report({now(), call.botName, call.tool, false, answer.file, error});
    }
}

void RelayConnection::report(const RelayEvent& event) {
    if (event.summary != kRelayWorking) {
        // Only finished calls are kept, with the oldest dropped past kRelayEventsKept. Every
        // event, working ones included, is emitted along with the current busy state.
        events_.push_back(event);
        while (events_.size() > static_cast<std::size_t>(kRelayEventsKept)) events_.pop_front();
    }
    emit activity(event, busy());
}

}  // namespace qz
