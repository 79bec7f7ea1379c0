/*
 * Sends one JSON request to the configured origin and hands the caller either an answer or a
 * failure. The reply is the context of both connected lambdas and is deleted after its finished
 * handler runs, so the callbacks live exactly as long as the request. Answers that are not OK
 * still pass their parsed body along with the failure.
 */
#include "services/account/service_calls.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace qz {

namespace {

constexpr int kTimeoutMs = 30'000;
constexpr qint64 kAnswerLimit = 4 << 20;

// These errors mean the service never really answered, so callers report "Offline" instead of a
// service message; proxy and TLS handshake failures count too.
bool networkFailure(QNetworkReply::NetworkError e) {
    return e == QNetworkReply::ConnectionRefusedError || e == QNetworkReply::RemoteHostClosedError ||
           e == QNetworkReply::HostNotFoundError || e == QNetworkReply::TimeoutError ||
           e == QNetworkReply::OperationCanceledError || e == QNetworkReply::TemporaryNetworkFailureError ||
           e == QNetworkReply::NetworkSessionFailedError || e == QNetworkReply::UnknownNetworkError ||
           e == QNetworkReply::ProxyConnectionRefusedError || e == QNetworkReply::ProxyNotFoundError ||
           e == QNetworkReply::ProxyTimeoutError || e == QNetworkReply::SslHandshakeFailedError;
}

}  // namespace

void ServiceCalls::call(const QByteArray& method, const QString& path, const QString& bearer,
                        std::optional<QJsonObject> body, Done done, std::function<void()> on401) {
    // Trailing slashes are dropped so the origin adds no slash of its own in front of `path`.
    QString base = origin_;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QNetworkRequest request(QUrl(base + path));
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!bearer.isEmpty()) request.setRawHeader("authorization", "Bearer " + bearer.toUtf8());
    QByteArray payload;
    if (body) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        payload = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    QNetworkReply* reply = net_.sendCustomRequest(request, method, payload);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        // Aborting stops the download once more than 4 MiB (4 << 20 bytes) have arrived; the reply
        // then finishes with an error.
        if (received > kAnswerLimit) reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done = std::move(done), on401 = std::move(on401)] {
        reply->deleteLater();
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusAttr.isValid()) {
            // No answer from the service at all.
            return done(std::nullopt, AccountFailure{kOfflineText, 0});
        }
        // Even with a status attribute, a network error with no bytes and status 0 is still
        // treated as no answer.
        if (networkFailure(reply->error()) && reply->bytesAvailable() == 0 && statusAttr.toInt() == 0)
            return done(std::nullopt, AccountFailure{kOfflineText, 0});
        ServiceAnswer answer;
        answer.status = statusAttr.toInt();
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        if (doc.isObject()) answer.body = doc.object();
        // `on401` runs before `done`, so the caller's token is already gone when its callback sees
        // the 401 failure.
        if (answer.status == 401 && on401) on401();
        // Any status outside 200–299 fails; a 503 whose body has no "error" text gives "Request
        // failed (503)".
        if (answer.status < 200 || answer.status >= 300) {
            const QString error = answer.body.value("error").toString();
            return done(answer, AccountFailure{error.isEmpty() ? QStringLiteral("Request failed (%1)").arg(answer.status)
                                                              : error,
                                               answer.status});
        }
        done(answer, std::nullopt);
    });
}

}  // namespace qz
