/*
 * Receives the browser's sign-in redirect on a loopback port and turns it into one payload.
 * callbackQuery reads only the request line, accepts only GET /callback and keeps the code, state
 * and error parameters, which formDecode decodes. callbackAnswer builds the closing page.
 * LoopbackListener listens on a port the system picks and reads each connection's head up to a
 * limit. It answers each request and hands the first accepted query, or a timeout error from its
 * deadline, to finish, which adds the port, closes the server and deletes the listener.
 */
#include "src/account_listener.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>

#include "window/host/host_api.h"

namespace qz::host {

namespace {

// Longest kept value in UTF-16 units after decoding; a longer value is cut, not refused.
constexpr int kValueLimit = 512;

// Value of one hex digit in either case, or -1, which formDecode treats as "not an escape".
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Form decoding: "+" is a space, "%XX" a byte, any other "%" stays.
QString formDecode(const QByteArray& text) {
    QByteArray out;
    out.reserve(text.size());
    // Example: "a+b%2Fc%zz" decodes to "a b/c%zz". An escape needs two hex digits inside the text
    // after the "%", so "%zz" and a "%" too near the end are copied as they are.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
            // Skips the two digits just consumed.
            i += 2;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out);  // invalid sequences become U+FFFD
}

}  // namespace

std::optional<QVariantMap> callbackQuery(const QByteArray& requestHead) {
    const QString head = QString::fromUtf8(requestHead);
    // Only the request line matters; a trailing CR is dropped so CRLF heads compare like LF ones.
    QString firstLine = head.section(QLatin1Char('\n'), 0, 0);
    if (firstLine.endsWith(QLatin1Char('\r'))) firstLine.chop(1);
    // Splits on any run of whitespace, so "GET /callback?x HTTP/1.1" gives method, target and
    // version; any method other than GET is refused.
    const QStringList words = firstLine.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.size() < 2 || words[0] != QLatin1String("GET")) return std::nullopt;
    const QString target = words[1];
    const qsizetype question = target.indexOf(QLatin1Char('?'));
    // With no "?", indexOf gives -1 and left(-1) is the whole target, so the path must equal
    // "/callback" exactly; "/callback/" or "/callbacks" is refused.
    if (target.left(question) != QLatin1String("/callback")) return std::nullopt;

    QVariantMap kept;
    // A bare /callback is accepted with an empty map.
    if (question < 0) return kept;
    for (const QByteArray& piece : target.mid(question + 1).toUtf8().split('&')) {
        if (piece.isEmpty()) continue;
        const qsizetype eq = piece.indexOf('=');
        // The key is decoded before the check, so an escaped spelling of a kept name counts. A
        // piece without "=" keeps an empty value, and a repeated key keeps its last value.
        const QString key = formDecode(eq < 0 ? piece : piece.left(eq));
        if (key != QLatin1String("code") && key != QLatin1String("state") && key != QLatin1String("error")) continue;
        kept[key] = formDecode(eq < 0 ? QByteArray() : piece.mid(eq + 1)).left(kValueLimit);
    }
    return kept;
}

QByteArray callbackAnswer() {
    static const QByteArray page =
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Orvanta</title>"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><style>"
        "body{margin:0;padding:64px 16px 0;background:#f4f6f8;color:#1c2430;"
        "font-family:-apple-system,BlinkMacSystemFont,\"Segoe UI\",Roboto,Helvetica,Arial,sans-serif}"
        ".card{max-width:520px;margin:0 auto;background:#fff;border-radius:22px;padding:32px}"
        ".label{font-size:12px;font-weight:700;letter-spacing:.12em;text-transform:uppercase;color:#0f7b6c}"
        "h1{color:#0b1f3a}p{color:#5c6b7e;line-height:1.6}"
        "</style></head><body><div class=\"card\"><div class=\"label\">Orvanta</div>"
        "<h1>You can go back to the app.</h1><p>This window can be closed.</p></div></body></html>";
    // Content-Length is the page's byte size and the connection closes after it, so the browser
    // needs nothing more from this socket.
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"
           "Connection: close\r\nContent-Length: " +
           QByteArray::number(page.size()) + "\r\n\r\n" + page;
}

LoopbackListener::LoopbackListener(std::function<void(QVariantMap)> emitCallback, int deadlineMs, QObject* parent)
    : QObject(parent), emitCallback_(std::move(emitCallback)) {
    server_.setMaxPendingConnections(128);
    // Port 0 lets the system choose a free port, which port() reports; only the local host
    // interface is bound.
    if (!server_.listen(QHostAddress::LocalHost, 0)) throw HostError(server_.errorString());
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackListener::accept);
    deadline_.setSingleShot(true);
    // When the deadline fires first the payload carries error "timeout"; finish ignores it once a
    // callback has been taken.
    connect(&deadline_, &QTimer::timeout, this, [this] { finish({{QStringLiteral("error"), QStringLiteral("timeout")}}); });
    deadline_.start(deadlineMs);
}

void LoopbackListener::accept() {
    // Drains every pending connection, since one newConnection signal can stand for several.
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // The socket outlives the listener until its answer has gone out.
        socket->setParent(nullptr);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A client that says nothing is dropped after the receive timeout.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, [socket] { socket->abort(); socket->deleteLater(); });
        timeout->start(kReceiveTimeoutMs);
        // Shared by both handlers below, so bytes from several readyRead calls build up in one
        // buffer.
        auto head = std::make_shared<QByteArray>();
        auto handle = [this, socket, head, timeout](bool closed) {
            // Reads at most what is left below kHeadLimit, so the buffer never passes 8192 bytes.
            head->append(socket->read(kHeadLimit - head->size()));
            // Waits for more data until a blank line ends the head, the peer stops sending or the
            // limit is reached; any of these answers the request as it stands.
            if (!closed && !head->contains("\r\n\r\n") && head->size() < kHeadLimit) return;
            timeout->stop();
            const auto query = callbackQuery(*head);
            // Anything but GET /callback, and any request after the first accepted one, gets an
            // empty 404 and never reaches finish.
            if (!query || done_) {
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
                return;
            }
            socket->write(callbackAnswer());
            socket->disconnectFromHost();
            // Called after the answer is queued; the socket has no parent, so deleting the
            // listener does not cut the page short.
            finish(*query);
        };
        connect(socket, &QTcpSocket::readyRead, this, [handle] { handle(false); });
        connect(socket, &QTcpSocket::readChannelFinished, this, [handle] { handle(true); });
    }
}

void LoopbackListener::finish(QVariantMap payload) {
    // Keeps the deadline and a request, or two requests, from both finishing.
    if (done_) return;
    done_ = true;
    deadline_.stop();
    // Read before close(), after which the server reports port 0.
    payload[QStringLiteral("port")] = static_cast<int>(server_.serverPort());
    server_.close();
    if (emitCallback_) emitCallback_(payload);
    // Deferred, because finish runs from the listener's own timer or socket handlers.
    deleteLater();
}

}  // namespace qz::host
