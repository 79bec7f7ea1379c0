// The listening socket in front of the HTTP routes and the relay. It reads
// the head of each connection's request before anyone else does, so it can
// refuse oversized bodies and unauthorised WebSocket upgrades before a byte
// of body is read or the upgrade completes, then hands the connection to the
// HTTP server or to the WebSocket server. One request per connection.
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <functional>

class QTcpSocket;
class QWebSocketServer;

namespace qz::service {

struct RequestHead {
    QByteArray method;
    QString path;
    QString query;
    QHash<QByteArray, QByteArray> headers;  // names lower-cased; a repeated header keeps its values joined by ", "
    QHostAddress peer;
    quint16 peerPort = 0;
};

struct Refusal {
    int status = 0;        // 0: go ahead
    QString error;
};

class FrontDoor : public QTcpServer {
    Q_OBJECT
public:
    using UpgradeCheck = std::function<Refusal(const RequestHead&)>;

    FrontDoor(qint64 bodyLimit, QObject* parent = nullptr);
    void setTls(const QSslCertificate& cert, const QSslKey& key);
    // Upgrades to `path` go to `server` once `check` lets them; other upgrades get a 404.
    void setWebSocketRoute(const QString& path, QWebSocketServer* server, UpgradeCheck check);

    static void refuse(QTcpSocket* socket, int status, const QString& error);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void inspect(QTcpSocket* socket);
    void handToHttp(QTcpSocket* socket);

    qint64 bodyLimit_;
    QSslCertificate cert_;
    QSslKey key_;
    QString wsPath_;
    QWebSocketServer* wsServer_ = nullptr;
    UpgradeCheck wsCheck_;
};

QByteArray reasonPhrase(int status);
// Parses a request head; false when the bytes are not a request head.
bool parseRequestHead(const QByteArray& head, RequestHead* out);

}  // namespace qz::service
