// Passkey sign-in for the apps: the authorize page and its passkey calls,
// enrolment of new passkeys, authorization codes with PKCE, and the access
// and refresh tokens they turn into (refresh tokens rotate; reuse of a
// rotated one revokes its family).
#pragma once

#include <QHash>
#include <QHostAddress>
#include <QJsonObject>
#include <QUrl>

#include "service/config.h"
#include "service/reply.h"
#include "service/store.h"

namespace qz::service {

class Relay;

// What an app asks for on the authorize page.
struct AuthorizeRequest {
    QString app, redirectUri, state, codeChallenge, device;
};
// The request, or the reason it cannot be served; `redirectable` says whether
// the redirect_uri itself is sound enough to send the browser back to.
struct AuthorizeParse {
    AuthorizeRequest request;
    QString error;
    bool redirectable = false;
};
AuthorizeParse parseAuthorize(const QString& query);
QString appName(const QString& appId);

class SignIn {
public:
    SignIn(Store& store, const ServiceConfig& config, Relay& relay);

    QString enrolLink(const QString& token) const;

    Reply authorizePage(const QString& query);
    Reply deny(const QString& query);
    Reply enrolPage(const QString& query);
    Reply registerOptions(const QJsonObject& body, const QHostAddress& peer);
    Reply registerVerify(const QJsonObject& body, const QHostAddress& peer);
    Reply loginOptions(const QJsonObject& body, const QHostAddress& peer);
    Reply loginVerify(const QJsonObject& body, const QHostAddress& peer);
    Reply token(const QJsonObject& body, const QHostAddress& peer);
    Reply logout(const TokenGrant& grant);

    // The grant behind an "authorization: Bearer ..." header, or nothing.
    std::optional<TokenGrant> bearer(const QByteArray& authorization) const;

    // The account page's browser session, from a Cookie header.
    std::optional<User> sessionUser(const QByteArray& cookieHeader);
    void endSession(const QByteArray& cookieHeader);
    QString origin() const { return origin_; }

private:
    struct Ceremony {
        QByteArray challenge;
        qint64 started = 0;
        AuthorizeRequest request;   // empty when signing in to the account page
        bool accountPage = false;
    };
    struct Session { QString userId; qint64 expires = 0; };
    struct Code {
        QString userId;
        AuthorizeRequest request;
        qint64 expires = 0;
        QString family;          // set once exchanged; a second exchange revokes it
    };

    bool allowAttempt(const QHostAddress& peer);
    QJsonObject issueTokens(const QString& family, const User& user);
    void forgetStale(qint64 now);

    Store& store_;
    const ServiceConfig& config_;
    Relay& relay_;
    QString origin_, rpId_;
    QHash<QString, Ceremony> registrations_;  // by enrolment token hash
    QHash<QString, Ceremony> logins_;         // by flow id
    QHash<QString, Code> codes_;              // by code hash
    QHash<QString, QList<qint64>> attempts_;  // by peer address
    QHash<QString, Session> sessions_;        // by session cookie hash
};

}  // namespace qz::service
