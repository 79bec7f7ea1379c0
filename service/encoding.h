// Small encodings the service speaks: base64url, SHA-256, random tokens,
// query texts and HTML escaping.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <optional>

namespace qz::service {

QString base64url(const QByteArray& bytes);
// Accepts base64url with or without padding; nothing for any other character.
std::optional<QByteArray> fromBase64url(const QString& text);
QByteArray sha256(const QByteArray& bytes);
QByteArray randomBytes(int count);
// A fresh secret of 32 random bytes as base64url, optionally after a prefix.
QString newToken(const QString& prefix = {});
// How a secret is kept at rest: the hex SHA-256 of its text.
QString tokenHash(const QString& token);

QString htmlEscape(const QString& text);
// True for http://127.0.0.1:PORT/... and http://localhost:PORT/... with an explicit port.
bool isLoopbackRedirect(const QString& uri);
// The scheme://host[:port] of a URL, as a browser writes it in client data.
QString originOf(const QUrl& url);

}  // namespace qz::service

namespace qz::service {
// A form-encoded query ("+" is a space); when a key repeats, the last wins.
QHash<QString, QString> parseForm(const QString& query);
// key=value pairs joined with "&", each value percent-encoded.
QString formEncode(const QList<QPair<QString, QString>>& items);
}  // namespace qz::service
