/*
 * Accepts each TCP connection, wraps it in TLS when a certificate is set, and peeks at the request
 * head without consuming it. A WebSocket upgrade goes to the WebSocket server once the route and
 * the check allow it. A plain request whose declared body fits the limit is queued as a pending
 * connection of this QTcpServer. Because only peek is used, the new owner still reads the complete
 * request from the socket. Refusals answer with a JSON error and close the connection.
 */
#include "service/front_door.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QWebSocketServer>

namespace qz::service {
namespace {

// The most bytes searched for the blank line that ends the head; a head that fills this without
// ending is refused with 431.
constexpr qint64 kHeadLimit = 16 * 1024;
// The whole head must arrive within this time, or the timer aborts the connection.
constexpr int kHeadTimeoutMs = 30'000;

}  // namespace

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 502: return "Bad Gateway";
    case 504: return "Gateway Timeout";
    default: return "Error";
    }
}

// Lines are split on '\n' and trimmed, so a trailing '\r' is dropped and heads using bare '\n'
// also parse. Example: "GET /app?x=1 HTTP/1.1" yields method GET, path "/app" and query "x=1".
bool parseRequestHead(const QByteArray& head, RequestHead* out) {
    const QList<QByteArray> lines = head.split('\n');
    if (lines.isEmpty()) return false;
    const QList<QByteArray> first = lines[0].trimmed().split(' ');
    if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) return false;
    out->method = first[0];
    const QByteArray target = first[1];
    const qsizetype q = target.indexOf('?');
    out->path = QString::fromUtf8(q < 0 ? target : target.left(q));
    out->query = q < 0 ? QString() : QString::fromUtf8(target.mid(q + 1));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        // The first empty line ends the head; anything after it is ignored here.
        if (line.isEmpty()) break;
        const qsizetype colon = line.indexOf(':');
        // A header line with no colon, or starting with one, makes the whole head invalid.
        if (colon <= 0) return false;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        auto it = out->headers.find(name);
        if (it == out->headers.end()) out->headers.insert(name, value);
        else *it += ", " + value;
    }
    return true;
}

FrontDoor::FrontDoor(qint64 bodyLimit, QObject* parent) : QTcpServer(parent), bodyLimit_(bodyLimit) {}

void FrontDoor::setTls(const QSslCertificate& cert, const QSslKey& key) {
    cert_ = cert;
    key_ = key;
}

void FrontDoor::setWebSocketRoute(const QString& path, QWebSocketServer* server, UpgradeCheck check) {
    wsPath_ = path;
    wsServer_ = server;
    wsCheck_ = std::move(check);
}

// Static, so code outside this class can refuse a raw socket in the same JSON format. The
// Connection: close header matches the disconnect right after the write.
void FrontDoor::refuse(QTcpSocket* socket, int status, const QString& error) {
    const QByteArray body = QJsonDocument(QJsonObject{{"error", error}}).toJson(QJsonDocument::Compact);
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                  "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    socket->disconnectFromHost();
}

void FrontDoor::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = nullptr;
    // A null certificate means plain TCP. After setTls with a certificate, every later connection
    // is served over TLS.
    if (!cert_.isNull()) {
        auto* tls = new QSslSocket(this);
        tls->setLocalCertificate(cert_);
        tls->setPrivateKey(key_);
        // Clients are not asked for certificates.
        tls->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
    }
    // The socket never took the descriptor, so it is deleted at once instead of waiting for a
    // disconnect.
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // Parented to the socket so it dies with it; inspect deletes it once a full head has arrived.
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, socket, [socket] { socket->abort(); });
    timer->start(kHeadTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { inspect(socket); });
    // Encryption starts only after readyRead is connected, so the first decrypted bytes reach
    // inspect.
    if (auto* tls = qobject_cast<QSslSocket*>(socket)) tls->startServerEncryption();
}

void FrontDoor::inspect(QTcpSocket* socket) {
    // peek leaves the bytes buffered for whichever server the connection is handed to.
    const QByteArray peeked = socket->peek(kHeadLimit);
    const qsizetype end = peeked.indexOf("\r\n\r\n");
    if (end < 0) {
        // A head that is incomplete but still under the limit just waits for more data.
        if (peeked.size() >= kHeadLimit) refuse(socket, 431, "The request's headers are too large.");
        return;
    }
    RequestHead head;
    head.peer = socket->peerAddress();
    head.peerPort = socket->peerPort();
    // From here the connection's fate is decided: later readyRead signals belong to its new owner,
    // and the head timer is cancelled.
    disconnect(socket, &QTcpSocket::readyRead, this, nullptr);
    for (QTimer* t : socket->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) t->deleteLater();
    // end + 2 keeps the last header's line ending but not the blank line.
    if (!parseRequestHead(peeked.left(end + 2), &head)) return refuse(socket, 400, "The request could not be read.");

    if (head.headers.value("upgrade").toLower().contains("websocket")) {
        if (!wsServer_ || head.path != wsPath_) return refuse(socket, 404, "Not found.");
        const Refusal refusal = wsCheck_ ? wsCheck_(head) : Refusal{};
        if (refusal.status) return refuse(socket, refusal.status, refusal.error);
        // Removed so the socket is not deleted on disconnect while the WebSocket server is using
        // it.
        disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        wsServer_->handleConnection(socket);
        // The head's bytes are already buffered, so no fresh readyRead would arrive; emitting one
        // makes the new owner read them.
        emit socket->readyRead();
        return;
    }
    // Chunked bodies are refused because the size limit below can only be checked against a
    // declared Content-Length.
    if (head.headers.contains("transfer-encoding"))
        return refuse(socket, 411, "Send the request body with a Content-Length.");
    bool ok = true;
    // A missing Content-Length counts as "0", an empty body.
    const qint64 length = head.headers.value("content-length", "0").toLongLong(&ok);
    if (!ok || length < 0) return refuse(socket, 400, "The request's Content-Length is not a number.");
    if (length > bodyLimit_) return refuse(socket, 413, "The request is too large.");
    handToHttp(socket);
}

void FrontDoor::handToHttp(QTcpSocket* socket) {
    // The answer is written in one go; once it has left, the connection ends.
    connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        // Closes only once the write buffer is empty, which ends the connection after its one
        // answer.
        if (socket->bytesToWrite() == 0) socket->disconnectFromHost();
    });
    addPendingConnection(socket);
    // Listeners of newConnection can take the socket with nextPendingConnection before readyRead
    // re-announces the buffered request.
    emit newConnection();
    emit socket->readyRead();
}

}  // namespace qz::service
