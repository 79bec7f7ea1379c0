// Calls to the account service: JSON over HTTP(S) at the configured origin.
// No network is the failure "Offline"; an answer that is not OK fails with
// the answer's `error` text or "Request failed (status)".
#pragma once

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QString>
#include <functional>
#include <optional>

#include "services/account/account_types.h"

namespace qz {

struct ServiceAnswer {
    int status = 0;
    QJsonObject body;
};

class ServiceCalls {
public:
    using Done = std::function<void(std::optional<ServiceAnswer> answer, std::optional<AccountFailure> failure)>;

    explicit ServiceCalls(QString origin) : origin_(std::move(origin)) {}
    QString origin() const { return origin_; }

    // `bearer` empty: no authorization header. `body` nullopt: no body.
    // `on401` runs when the service answered 401 (the caller drops its token).
    void call(const QByteArray& method, const QString& path, const QString& bearer,
              std::optional<QJsonObject> body, Done done, std::function<void()> on401 = {});

private:
    QString origin_;
    QNetworkAccessManager net_;
};

}  // namespace qz
