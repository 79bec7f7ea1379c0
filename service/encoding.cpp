/*
 * Implements the small encodings on top of Qt's base64, hashing and URL helpers and OpenSSL's
 * random source. Secrets come from randomBytes through base64url, and tokenHash is what callers
 * keep in their place. The form helpers turn query strings into key/value maps and back.
 */
#include "service/encoding.h"

#include <QCryptographicHash>
#include <openssl/rand.h>
#include <stdexcept>

namespace qz::service {

QString base64url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> fromBase64url(const QString& text) {
    QString body = text;
    while (body.endsWith('=')) body.chop(1);
    // Every character is checked before decoding, so anything outside ASCII letters, digits, '-'
    // and '_' refuses the whole text instead of being skipped.
    for (QChar c : body)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '-' && c != '_') return std::nullopt;
    // One leftover character carries only 6 bits and cannot make a byte. Two characters give 1
    // byte and three give 2, but five characters leave one dangling.
    if (body.size() % 4 == 1) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(body.toLatin1(),
        QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

QByteArray sha256(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

QByteArray randomBytes(int count) {
    QByteArray out(count, '\0');
    // RAND_bytes reports success with 1. Any other result throws, so a caller never receives the
    // zero-filled buffer as a secret.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1)
        throw std::runtime_error("the system's random source failed");
    return out;
}

// 32 bytes encode to 43 base64url characters, with no padding.
QString newToken(const QString& prefix) { return prefix + base64url(randomBytes(32)); }

// The token's UTF-8 bytes are hashed, and the hex digest is always 64 lowercase characters.
QString tokenHash(const QString& token) { return QString::fromLatin1(sha256(token.toUtf8()).toHex()); }

QString htmlEscape(const QString& text) { return text.toHtmlEscaped(); }

bool isLoopbackRedirect(const QString& uri) {
    const QUrl url(uri, QUrl::StrictMode);
    // port() is -1 when the URL has none, so a redirect relying on the default port is refused.
    if (!url.isValid() || url.scheme() != "http" || url.port() <= 0) return false;
    if (!url.userInfo().isEmpty() || url.hasFragment()) return false;
    const QString host = url.host();
    return host == "127.0.0.1" || host == "localhost";
}

QString originOf(const QUrl& url) {
    QString origin = url.scheme() + "://" + url.host();
    const int port = url.port();
    const bool defaultPort = (url.scheme() == "http" && port == 80) || (url.scheme() == "https" && port == 443);
    if (port > 0 && !defaultPort) origin += ':' + QString::number(port);
    return origin;
}

}  // namespace qz::service

namespace qz::service {

QHash<QString, QString> parseForm(const QString& query) {
    QHash<QString, QString> out;
    for (const QString& piece : query.split('&', Qt::SkipEmptyParts)) {
        const qsizetype eq = piece.indexOf('=');
        // '+' becomes a space before percent-decoding, so an encoded "%2B" still decodes to a
        // literal '+'.
        auto decode = [](QString s) { return QUrl::fromPercentEncoding(s.replace('+', ' ').toUtf8()); };
        // A piece without '=' becomes a key with an empty value. insert replaces, so a repeated
        // key keeps its last value.
        out.insert(decode(eq < 0 ? piece : piece.left(eq)), eq < 0 ? QString() : decode(piece.mid(eq + 1)));
    }
    return out;
}

QString formEncode(const QList<QPair<QString, QString>>& items) {
    QStringList parts;
    for (const auto& [key, value] : items)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value));
    return parts.join('&');
}

}  // namespace qz::service
