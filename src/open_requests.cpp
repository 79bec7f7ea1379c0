/*
 * Turns launch arguments into absolute file paths, and lets a later launch pass its paths to the
 * running instance over a local socket. The server side, set up in the constructor and listen,
 * gathers each connection's bytes until the peer disconnects, decodes them as a JSON array of
 * strings and emits pathsReceived. handOver is the client side: it writes encode(paths) and
 * disconnects. A launch tries handOver first and calls listen only when that fails, because listen
 * removes a leftover socket of the same name.
 */
#include "src/open_requests.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QUrl>

#include "window/host/app_config.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qz::host {

// Only the first match is taken. A bare name at the end with no value after it stays in args and
// gives nullopt. "--port 80" removes both parts and gives "80", while "--port=" gives an empty
// string rather than nullopt.
std::optional<QString> takeOption(QStringList& args, const QString& name) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == name && i + 1 < args.size()) {
            const QString value = args[i + 1];
            args.remove(i, 2);
            return value;
        }
        if (args[i].startsWith(name + QLatin1Char('='))) {
            const QString value = args[i].mid(name.size() + 1);
            args.remove(i);
            return value;
        }
    }
    return std::nullopt;
}

QStringList pathsFromArguments(const QStringList& args, const QString& cwd) {
    QStringList paths;
    for (const QString& arg : args) {
        if (arg.isEmpty()) continue;
        const QUrl url(arg, QUrl::StrictMode);
        // A scheme of two or more letters marks a URL ("C:" is a drive, not a scheme).
        if (url.isValid() && url.scheme().size() > 1) {
            if (url.isLocalFile() && !url.toLocalFile().isEmpty()) paths << QDir::cleanPath(url.toLocalFile());
            continue;
        }
        paths << QDir::cleanPath(QDir(cwd).absoluteFilePath(arg));
    }
    return paths;
}

// The user id makes the name per user on Unix. Elsewhere the bare name is handed to QLocalServer
// as it stands.
QString singleInstanceSocketName() {
    QString name = QString::fromLatin1(app::kIdentifier);
#ifdef Q_OS_UNIX
    name += QStringLiteral("-%1.sock").arg(::getuid());
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir()) return QDir(runtime).filePath(name);
#endif
    return name;
}

SingleInstance::SingleInstance(QString socketName, QObject* parent) : QObject(parent), name_(std::move(socketName)) {
    // Only this user may connect; other users' launches start their own instance.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // Each connection gets its own heap buffer, shared by its two handlers. A message is complete
    // only at disconnect, since nothing marks its length. The disconnect handler reads what is
    // left and emits only a message within the limit that decodes; it then frees the buffer.
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > kMaxMessageBytes) socket->abort();
            });
            connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() <= kMaxMessageBytes)
                    if (auto paths = decode(*buffer)) emit pathsReceived(*paths);
                delete buffer;
                socket->deleteLater();
            });
        }
    });
}

SingleInstance::~SingleInstance() { server_.close(); }

QByteArray SingleInstance::encode(const QStringList& paths) {
    return QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact);
}

std::optional<QStringList> SingleInstance::decode(const QByteArray& message) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(message, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) return std::nullopt;
    QStringList paths;
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString()) return std::nullopt;
        paths << v.toString();
    }
    return paths;
}

bool SingleInstance::handOver(const QStringList& paths, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(name_);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(encode(paths));
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    socket.disconnectFromServer();
    // disconnectFromServer can finish at once, so the code waits only when the socket is still
    // connected.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen() {
    if (server_.listen(name_)) return true;
    // Nobody answered handOver, so a socket left behind is stale.
    if (server_.serverError() == QAbstractSocket::AddressInUseError) {
        // Deleting the stale socket lets the second listen bind the name.
        QLocalServer::removeServer(name_);
        return server_.listen(name_);
    }
    return false;
}

}  // namespace qz::host
