// The relay: QZ Rare windows keep a WebSocket here while signed in, and bot
// calls reach them through it. Knows each window's device and presence,
// answers heartbeats, accepts re-authentication and closes connections whose
// access token ran out with 4001.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <functional>

#include "service/config.h"
#include "service/front_door.h"

class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace qz::service {

class Store;

constexpr int kCloseUnauthorized = 4001;

class Relay : public QObject {
    Q_OBJECT
public:
    Relay(Store& store, const ServiceConfig& config, QObject* parent = nullptr);
    ~Relay() override;

    QWebSocketServer* server() const { return server_; }
    // Decides an upgrade before it completes: the subprotocols must carry
    // "qz-relay.v1" and a live access token as "bearer." + token.
    Refusal admit(const RequestHead& head);

    struct Answer { int status; QJsonObject body; };
    using Done = std::function<void(Answer)>;
    // Sends `call` to one of the user's windows (the named device, else the
    // most recently active) and answers once: its result, a timeout, or a 409.
    void call(const QString& userId, const QString& device, QJsonObject call, Done done);
    // Ends the connections signed in through a revoked token family.
    void dropFamily(const QString& family);
    int connectionCount(const QString& userId) const;

private:
    struct Window {
        QString userId, family;
        qint64 expires = 0;
        QString deviceId, deviceName, appVersion;
        QJsonValue openFiles, activeFile;
        qint64 lastActive = 0;
        quint64 order = 0;     // breaks ties between equally recent windows: the newer wins
    };
    struct PendingCall {
        QPointer<QWebSocket> socket;
        Done done;
        QTimer* timer = nullptr;
    };

    void accept();
    void onMessage(QWebSocket* socket, const QString& text);
    void onClosed(QWebSocket* socket);
    void finishCall(const QString& id, Answer answer);
    void sweep();
    void closeWhere(const std::function<bool(const Window&)>& match, const QString& reason);

    Store& store_;
    const ServiceConfig& config_;
    QWebSocketServer* server_;
    QTimer* sweeper_;
    QHash<QString, Window> admitted_;   // by peer "address|port", until the upgrade completes
    QHash<QWebSocket*, Window> windows_;
    QHash<QString, PendingCall> calls_;
    quint64 counter_ = 0;
};

}  // namespace qz::service
