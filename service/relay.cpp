/*
 * Holds a WebSocket to each signed-in QZ Rare window and routes bot calls to them. An upgrade
 * passes two steps. First, admit checks the subprotocols and the access token while the HTTP
 * request is still open and parks a Window under the peer's address and port. Then accept pairs
 * the finished socket with that entry and moves it into windows_. Calls wait in calls_ under a
 * random id until the window's result, a timer or a disconnection answers them through finishCall.
 * A periodic sweep and dropFamily close sockets, and onClosed removes them and fails their calls.
 */
#include "service/relay.h"

#include <QJsonDocument>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

#include "service/encoding.h"
#include "service/store.h"

namespace qz::service {
namespace {

const QString kSubprotocol = "qz-relay.v1";
const QString kBearerPrefix = "bearer.";

// The address|port pair is the only link between admit, which sees the upgrade request, and
// accept, which sees the finished socket.
QString peerKey(const QHostAddress& address, quint16 port) { return address.toString() + '|' + QString::number(port); }

void sendJson(QWebSocket* socket, const QJsonObject& o) {
    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

}  // namespace

Relay::Relay(Store& store, const ServiceConfig& config, QObject* parent)
    : QObject(parent), store_(store), config_(config),
      server_(new QWebSocketServer("qzrare-service", QWebSocketServer::NonSecureMode, this)),
      sweeper_(new QTimer(this)) {
    server_->setSupportedSubprotocols({kSubprotocol});
    connect(server_, &QWebSocketServer::newConnection, this, &Relay::accept);
    connect(sweeper_, &QTimer::timeout, this, &Relay::sweep);
    sweeper_->start(config_.relaySweepMs);
}

// Disconnecting the sockets from this object keeps onClosed from running while the Relay's hashes
// are being destroyed.
Relay::~Relay() {
    for (QWebSocket* socket : windows_.keys()) socket->disconnect(this);
}

Refusal Relay::admit(const RequestHead& head) {
    // The header is a comma-separated list. Each entry is trimmed, and if several "bearer."
    // entries are offered the last one wins.
    const QList<QByteArray> offered = head.headers.value("sec-websocket-protocol").split(',');
    bool speaks = false;
    QString token;
    for (const QByteArray& raw : offered) {
        const QString p = QString::fromUtf8(raw.trimmed());
        if (p == kSubprotocol) speaks = true;
        else if (p.startsWith(kBearerPrefix)) token = p.mid(kBearerPrefix.size());
    }
    if (!speaks) return {400, "The relay speaks the subprotocol " + kSubprotocol + " only."};
    const qint64 now = config_.clock();
    // The store is searched by the token's hash, not the token itself. A missing token is refused
    // as expired, just like an unknown one.
    const auto grant = token.isEmpty() ? std::nullopt : store_.accessToken(tokenHash(token), now);
    if (!grant) return {401, "Your sign-in has expired. Sign in again."};
    // Only completed connections in windows_ count, so upgrades still waiting in admitted_ are not
    // part of the limit.
    if (connectionCount(grant->userId) >= config_.relayConnectionsPerUser)
        return {429, "Too many QZ Rare windows are connected to this account."};
    for (auto it = admitted_.begin(); it != admitted_.end();)   // upgrades that never completed
        it = now - it->lastActive > 60'000 ? admitted_.erase(it) : std::next(it);
    Window w;
    w.userId = grant->userId;
    w.family = grant->family;
    w.expires = grant->expires;
    w.lastActive = now;
    // A later admit from the same address and port replaces the earlier entry.
    admitted_.insert(peerKey(head.peer, head.peerPort), w);
    return {};
}

void Relay::accept() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        const auto it = admitted_.find(peerKey(socket->peerAddress(), socket->peerPort()));
        // An upgrade with no matching admission, such as one pruned after 60 seconds, is closed at
        // once with 4001.
        if (it == admitted_.end()) {
            socket->close(QWebSocketProtocol::CloseCode(kCloseUnauthorized), "Sign in again.");
            socket->deleteLater();
            continue;
        }
        Window w = *it;
        admitted_.erase(it);
        w.lastActive = config_.clock();
        // Each new window takes the next counter value, so among equally recent windows the last
        // to connect is the one call picks.
        w.order = ++counter_;
        windows_.insert(socket, w);
        socket->setMaxAllowedIncomingMessageSize(quint64(config_.relayFrameLimit));
        socket->setMaxAllowedIncomingFrameSize(quint64(config_.relayFrameLimit));
        // The lambdas hold the raw pointer. onMessage looks it up in windows_ first, so messages
        // that arrive after removal are dropped.
        connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString& text) { onMessage(socket, text); });
        connect(socket, &QWebSocket::disconnected, this, [this, socket] { onClosed(socket); });
    }
}

void Relay::onMessage(QWebSocket* socket, const QString& text) {
    auto it = windows_.find(socket);
    if (it == windows_.end()) return;
    // Text that is not a JSON object yields an empty object, whose empty type matches no branch
    // and is ignored.
    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
    const QString type = m.value("type").toString();
    const qint64 now = config_.clock();
    // A ping is answered without touching lastActive, so heartbeats alone never make a window the
    // preferred target.
    if (type == "ping") {
        sendJson(socket, {{"type", "pong"}});
    } else if (type == "hello") {
        // Client-supplied strings are truncated, which bounds what each window keeps in memory.
        it->deviceId = m.value("deviceId").toString().left(200);
        it->deviceName = m.value("deviceName").toString().left(200);
        it->appVersion = m.value("appVersion").toString().left(50);
        it->openFiles = m.value("openFiles");
        it->activeFile = m.value("activeFile");
        it->lastActive = now;
        it->order = ++counter_;
    } else if (type == "presence") {
        it->openFiles = m.value("openFiles");
        it->activeFile = m.value("activeFile");
        it->lastActive = now;
        it->order = ++counter_;
    } else if (type == "auth") {
        // Re-authentication must name the same user. On success the window takes the new token's
        // family and expiry, so the sweep and dropFamily follow the fresh token.
        const auto grant = store_.accessToken(tokenHash(m.value("token").toString()), now);
        if (!grant || grant->userId != it->userId) {
            socket->close(QWebSocketProtocol::CloseCode(kCloseUnauthorized), "Sign in again.");
            return;
        }
        it->family = grant->family;
        it->expires = grant->expires;
    } else if (type == "result") {
        const QString id = m.value("id").toString();
        const auto call = calls_.find(id);
        if (call == calls_.end() || call->socket != socket) return;  // not a call this window was given
        QJsonObject body{{"ok", m.value("ok").toBool()}};
        if (body["ok"].toBool()) body["result"] = m.value("result");
        else body["error"] = m.value("error").toString("The tool failed without saying why.");
        finishCall(id, {200, body});
    }
}

void Relay::onClosed(QWebSocket* socket) {
    windows_.remove(socket);
    QStringList orphaned;
    // Calls whose socket pointer has already been cleared are failed here too, because no window
    // is left to answer them.
    for (auto it = calls_.begin(); it != calls_.end(); ++it)
        if (it->socket == socket || !it->socket) orphaned.push_back(it.key());
    for (const QString& id : orphaned)
        finishCall(id, {502, {{"ok", false}, {"error", "The QZ Rare window disconnected before it answered."}}});
    socket->deleteLater();
}

void Relay::call(const QString& userId, const QString& device, QJsonObject call, Done done) {
    QWebSocket* target = nullptr;
    const Window* best = nullptr;
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it) {
        const Window& w = it.value();
        if (w.userId != userId) continue;
        if (!device.isEmpty() && w.deviceId != device && w.deviceName != device) continue;
        // Example: windows at lastActive 1000 with order 3 and 1000 with order 5 pick order 5, and
        // a window at lastActive 1200 beats both. A non-empty device matches either the id or the
        // name sent in hello.
        if (!best || w.lastActive > best->lastActive || (w.lastActive == best->lastActive && w.order > best->order)) {
            best = &w;
            target = it.key();
        }
    }
    if (!target) {
        done({409, {{"error", device.isEmpty() ? QString("No QZ Rare window is connected.")
                                               : "No QZ Rare window is connected on the device \"" + device + "\"."}}});
        return;
    }
    // The id pairs the window's later result with this entry in calls_.
    const QString id = "call-" + base64url(randomBytes(12));
    call["type"] = "call";
    call["id"] = id;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // Whichever comes first answers the call: the timeout, the result or the disconnection.
    // finishCall removes the entry, so the later ones find nothing and done runs once.
    connect(timer, &QTimer::timeout, this, [this, id] {
        finishCall(id, {504, {{"ok", false}, {"error", "The QZ Rare window did not answer in time."}}});
    });
    calls_.insert(id, {target, std::move(done), timer});
    timer->start(config_.botCallTimeoutMs);
    sendJson(target, call);
}

void Relay::finishCall(const QString& id, Answer answer) {
    const auto it = calls_.find(id);
    if (it == calls_.end()) return;
    // The entry is taken out before done runs, so a callback that leads to another finish for this
    // id finds nothing. The timer is deleted later because this may be running inside its own
    // timeout.
    PendingCall pending = std::move(*it);
    calls_.erase(it);
    pending.timer->deleteLater();
    pending.done(std::move(answer));
}

void Relay::dropFamily(const QString& family) {
    closeWhere([&](const Window& w) { return w.family == family; }, "Signed out.");
}

void Relay::closeWhere(const std::function<bool(const Window&)>& match, const QString& reason) {
    QList<QWebSocket*> doomed;   // closing may end a connection at once, so decide first
    for (auto it = windows_.cbegin(); it != windows_.cend(); ++it)
        if (match(it.value())) doomed.push_back(it.key());
    // Only close is called here. The sockets leave windows_ in onClosed, when their disconnected
    // signal fires.
    for (QWebSocket* socket : doomed) socket->close(QWebSocketProtocol::CloseCode(kCloseUnauthorized), reason);
}

int Relay::connectionCount(const QString& userId) const {
    int n = 0;
    for (const Window& w : windows_) n += w.userId == userId ? 1 : 0;
    return n;
}

void Relay::sweep() {
    const qint64 now = config_.clock();
    // Runs every relaySweepMs. A window whose token expires at exactly now is already closed.
    closeWhere([now](const Window& w) { return w.expires <= now; }, "The access token expired.");
}

}  // namespace qz::service
