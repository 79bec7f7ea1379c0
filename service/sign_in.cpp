/*
 * Runs the passkey sign-in flows and turns finished sign-ins into codes, tokens or account-page
 * sessions. An app's request travels through authorizePage, loginOptions, loginVerify and then
 * token; a new passkey travels through enrolPage, registerOptions and registerVerify. Ceremonies,
 * codes, sessions and per-address attempt times live only in memory in this object, while users,
 * passkeys and token families live in the Store. Each POST handler first checks the rate limit and
 * then prunes stale memory with forgetStale before it reads any of that state. Every revocation
 * also tells the relay to drop the family.
 */
#include "service/sign_in.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QRegularExpression>

#include "service/encoding.h"
#include "service/relay.h"
#include "service/webauthn.h"

namespace qz::service {
namespace {

// Used for an info line on each registration and sign-in, and for a warning when a rotated refresh
// token comes back.
Q_LOGGING_CATEGORY(lcSignIn, "qz.service.signin")

const QString kSignedOut = "This app was signed out from your Orvanta account. Sign in again.";
// Shared by every failed code exchange where the code is unknown, already used or mismatched, so
// the reply does not say which case it was.
const QString kCodeInvalid = "This sign-in code is not valid any more. Sign in again.";
const QByteArray kSessionCookie = "qz_account";
// 30 minutes is 1,800,000 ms; the cookie's Max-Age gets 1800 seconds from this value.
constexpr qint64 kSessionMs = 30 * 60 * 1000;

// Splits a Cookie header on ';', trims each part and returns the value of the first part that
// starts with "name="; for example "a=1; qz_account=xyz" gives "xyz". Returns empty when the
// cookie is absent.
QString cookieValue(const QByteArray& header, const QByteArray& name) {
    for (const QByteArray& part : header.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.startsWith(name + '=')) return QString::fromLatin1(p.mid(name.size() + 1));
    }
    return {};
}

const QString kTooMany = "Too many sign-in attempts from this address. Wait a few minutes and try again.";

// Only app ids listed here pass parseAuthorize; the second value is the name shown on the
// authorize page.
const QList<QPair<QString, QString>> kApps = {
    {"qz-grid", "QZ Rare"},  {"qz-show", "QZ Show"},   {"qz-sticky", "QZ Sticky"},
    {"qz-write", "QZ Write"}, {"qz-think", "QZ Think"}, {"qz-gauge", "QZ Gauge"},
};

// Joins the pairs with '&' when the URI already has a query, otherwise with '?', so an app's own
// callback parameters are kept.
QString withQuery(const QString& uri, const QList<QPair<QString, QString>>& items) {
    return uri + (uri.contains('?') ? '&' : '?') + formEncode(items);
}

// Accepts 43 to 128 characters drawn only from letters, digits and "._~-". It is checked before
// hashing, so an out-of-range verifier fails even if its hash happened to match.
bool validVerifier(const QString& v) {
    static const QRegularExpression re("^[A-Za-z0-9._~-]{43,128}$");
    return re.match(v).hasMatch();
}

// The binary fields of a credential in its JSON form; empty error on success.
struct CredentialFields {
    QString error;
    // The decoded credential id; non-empty whenever error is empty.
    QByteArray rawId;
    QJsonObject response;
};
// Accepts only type "public-key" with a rawId that decodes to non-empty bytes and an id that
// decodes to the same bytes. The response object may still be empty here; binaryField catches
// missing parts later.
CredentialFields readCredential(const QJsonValue& value) {
    CredentialFields out;
    const QJsonObject c = value.toObject();
    const auto rawId = fromBase64url(c.value("rawId").toString());
    const auto id = fromBase64url(c.value("id").toString());
    if (c.value("type").toString() != "public-key" || !rawId || rawId->isEmpty() || !id || *id != *rawId) {
        out.error = "The passkey answer is incomplete.";
        return out;
    }
    out.rawId = *rawId;
    out.response = c.value("response").toObject();
    return out;
}

// Returns nothing when the field is missing, is not a string or fails base64url decoding, so
// callers can refuse all three cases with one check.
std::optional<QByteArray> binaryField(const QJsonObject& o, const char* name) {
    if (!o.value(name).isString()) return std::nullopt;
    return fromBase64url(o.value(name).toString());
}

}  // namespace

QString appName(const QString& appId) {
    for (const auto& [id, name] : kApps)
        if (id == appId) return name;
    return {};
}

// The redirect target is checked before anything else. Only once it passes is redirectable set, so
// the later errors (unknown app, bad challenge, bad state) can be sent back to the app and not
// shown as a dead end. The first failing check supplies the error.
AuthorizeParse parseAuthorize(const QString& query) {
    const QHash<QString, QString> q = parseForm(query);
    AuthorizeParse out;
    AuthorizeRequest& r = out.request;
    r.app = q.value("app");
    r.redirectUri = q.value("redirect_uri");
    r.state = q.value("state");
    r.codeChallenge = q.value("code_challenge");
    // Truncated to 200 characters because it is later stored with the token family and written to
    // the log.
    r.device = q.value("device").left(200);
    if (!isLoopbackRedirect(r.redirectUri)) {
        out.error = "This sign-in request would send you to an address that is not on your computer "
                    "(only http://127.0.0.1:PORT/ and http://localhost:PORT/ are allowed), so it was stopped.";
        return out;
    }
    out.redirectable = true;
    // 43 characters is the unpadded base64url length of a 32-byte SHA-256 digest, which is the
    // form token() recomputes from the verifier.
    static const QRegularExpression challenge("^[A-Za-z0-9_-]{43}$");
    if (appName(r.app).isEmpty()) out.error = "The app \"" + r.app + "\" is not one this service signs in.";
    else if (q.value("code_challenge_method") != "S256" || !challenge.match(r.codeChallenge).hasMatch())
        out.error = "The sign-in request has no valid S256 code challenge.";
    else if (r.state.isEmpty() || r.state.size() > 512) out.error = "The sign-in request has no valid state.";
    return out;
}

// origin_ and rpId_ are derived once from the public URL; the relying-party id is the host alone,
// without scheme or port.
SignIn::SignIn(Store& store, const ServiceConfig& config, Relay& relay)
    : store_(store), config_(config), relay_(relay), origin_(originOf(config.publicUrl)), rpId_(config.publicUrl.host()) {}

// StripTrailingSlash keeps a public URL ending in '/' from producing "//app/enrol".
QString SignIn::enrolLink(const QString& token) const {
    QString base = config_.publicUrl.toString(QUrl::StripTrailingSlash);
    return base + "/app/enrol?token=" + token;
}

// Keeps a sliding window for each peer address. It drops stamps at or before now minus the window,
// refuses when the remaining count has reached the limit, and otherwise records now. Refused calls
// are not recorded, so with a 300 s window and a limit of 10, the eleventh call is refused only
// until the first of the ten is more than 300 s old.
bool SignIn::allowAttempt(const QHostAddress& peer) {
    const qint64 now = config_.clock();
    QList<qint64>& times = attempts_[peer.toString()];
    const qint64 since = now - config_.signInWindowSeconds * 1000;
    times.erase(std::remove_if(times.begin(), times.end(), [since](qint64 t) { return t <= since; }), times.end());
    if (times.size() >= config_.signInAttemptsPerWindow) return false;
    times.push_back(now);
    return true;
}

// Prunes ceremonies older than challengeSeconds, codes and sessions at or past their expiry, and
// attempt lists whose newest stamp has left the window. Exchanged codes are kept until they
// expire, so a replay after expiry is simply unknown and no longer revokes.
void SignIn::forgetStale(qint64 now) {
    const qint64 oldest = now - config_.challengeSeconds * 1000;
    for (auto* map : {&registrations_, &logins_})
        for (auto it = map->begin(); it != map->end();) it = it->started < oldest ? map->erase(it) : std::next(it);
    for (auto it = codes_.begin(); it != codes_.end();) it = it->expires <= now ? codes_.erase(it) : std::next(it);
    for (auto it = sessions_.begin(); it != sessions_.end();) it = it->expires <= now ? sessions_.erase(it) : std::next(it);
    for (auto it = attempts_.begin(); it != attempts_.end();)
        it = (it->isEmpty() || it->last() < now - config_.signInWindowSeconds * 1000) ? attempts_.erase(it) : std::next(it);
}

// Has three outcomes: a 400 page when the redirect target is unsound, a redirect with
// invalid_request for any other bad field, or the authorize page. The raw query goes into the page
// so that loginOptions receives it back as "authorize" and parses it again.
Reply SignIn::authorizePage(const QString& query) {
    const AuthorizeParse p = parseAuthorize(query);
    if (!p.redirectable) return Reply::page(pages::message("This sign-in was stopped", p.error), 400);
    if (!p.error.isEmpty())
        return Reply::redirect(withQuery(p.request.redirectUri, {{"error", "invalid_request"},
                                                                 {"error_description", p.error},
                                                                 {"state", p.request.state}}));
    return Reply::page(pages::authorize(appName(p.request.app), p.request.device, query));
}

// The refusal goes back to the app whenever the redirect target is sound, even if other fields
// were invalid.
Reply SignIn::deny(const QString& query) {
    const AuthorizeParse p = parseAuthorize(query);
    if (!p.redirectable) return Reply::page(pages::message("This sign-in was stopped", p.error), 400);
    return Reply::redirect(withQuery(p.request.redirectUri, {{"error", "access_denied"}, {"state", p.request.state}}));
}

// Only the token's hash is looked up, and viewing the page does not use up the enrolment; an empty
// token skips the lookup.
Reply SignIn::enrolPage(const QString& query) {
    const QString token = parseForm(query).value("token");
    const auto user = token.isEmpty() ? std::nullopt : store_.enrolmentUser(tokenHash(token), config_.clock());
    if (!user)
        return Reply::page(pages::message("This link is not valid",
            "This enrolment link has expired or was already used. Ask your administrator for a new one."), 400);
    return Reply::page(pages::enrol(user->displayName));
}

// The ceremony is keyed by the enrolment token hash, so calling this again for the same link
// replaces the earlier challenge. A resident key is required because loginOptions sends an empty
// allowCredentials list. The user's existing passkeys are listed as excluded so that an
// authenticator that already holds one can refuse to make a second.
Reply SignIn::registerOptions(const QJsonObject& body, const QHostAddress& peer) {
    if (!allowAttempt(peer)) return Reply::error(429, kTooMany);
    const qint64 now = config_.clock();
    forgetStale(now);
    const QString hash = tokenHash(body.value("enrolToken").toString());
    const auto user = store_.enrolmentUser(hash, now);
    if (!user) return Reply::error(400, "This enrolment link has expired or was already used. Ask for a new one.");
    const QByteArray challenge = randomBytes(32);
    registrations_.insert(hash, {challenge, now, {}});
    QJsonArray exclude;
    for (const QString& id : store_.passkeyIds(user->id)) exclude.append(QJsonObject{{"type", "public-key"}, {"id", id}});
    return Reply::json({
        {"challenge", base64url(challenge)},
        {"rp", QJsonObject{{"id", rpId_}, {"name", "Orvanta"}}},
        {"user", QJsonObject{{"id", user->id}, {"name", user->name}, {"displayName", user->displayName}}},
        {"pubKeyCredParams", QJsonArray{QJsonObject{{"type", "public-key"}, {"alg", webauthn::kES256}},
                                        QJsonObject{{"type", "public-key"}, {"alg", webauthn::kEdDSA}}}},
        {"attestation", "none"},
        {"timeout", config_.challengeSeconds * 1000},
        {"authenticatorSelection", QJsonObject{{"residentKey", "required"}, {"requireResidentKey", true},
                                               {"userVerification", "preferred"}}},
        {"excludeCredentials", exclude},
    });
}

// The ceremony is taken out before any check, so each challenge can be answered only once. The
// enrolment is checked again because it may have expired or been replaced since registerOptions.
// The credential id inside the attestation must equal the wrapper's rawId. A duplicate credential
// id makes addPasskey refuse.
Reply SignIn::registerVerify(const QJsonObject& body, const QHostAddress& peer) {
    if (!allowAttempt(peer)) return Reply::error(429, kTooMany);
    const qint64 now = config_.clock();
    forgetStale(now);
    const QString hash = tokenHash(body.value("enrolToken").toString());
    const auto ceremony = registrations_.find(hash);
    if (ceremony == registrations_.end())
        return Reply::error(400, "This passkey request has expired or was already used. Start again.");
    const QByteArray challenge = ceremony->challenge;
    registrations_.erase(ceremony);   // a challenge answers once, right or wrong
    const auto user = store_.enrolmentUser(hash, now);
    if (!user) return Reply::error(400, "This enrolment link has expired or was already used. Ask for a new one.");
    const CredentialFields c = readCredential(body.value("credential"));
    if (!c.error.isEmpty()) return Reply::error(400, c.error);
    const auto clientData = binaryField(c.response, "clientDataJSON");
    const auto attestation = binaryField(c.response, "attestationObject");
    if (!clientData || !attestation) return Reply::error(400, "The passkey answer is incomplete.");
    const auto result = webauthn::verifyRegistration(*clientData, *attestation, {challenge, origin_, rpId_});
    if (!result.error.isEmpty()) return Reply::error(400, result.error);
    if (result.passkey.credentialId != c.rawId) return Reply::error(400, "The passkey answer does not match its own id.");
    if (!store_.addPasskey({base64url(c.rawId), user->id, result.passkey.publicKey, result.passkey.alg,
                            result.passkey.signCount}, now))
        return Reply::error(400, "This passkey is already registered.");
    // The enrolment is dropped only after the passkey is saved, so an earlier failure leaves the
    // link usable for a fresh registerOptions call.
    store_.dropEnrolment(hash);
    qCInfo(lcSignIn).noquote() << "passkey registered for" << user->name;
    return Reply::json({{"ok", true}});
}

// Only the account-page mode skips parseAuthorize; an unsound redirect also leaves a non-empty
// error, so it is refused here too. The flow id is 16 random bytes in base64url; the client must
// send it back to loginVerify. The empty allowCredentials list lets the authenticator offer any
// discoverable passkey for this rpId.
Reply SignIn::loginOptions(const QJsonObject& body, const QHostAddress& peer) {
    if (!allowAttempt(peer)) return Reply::error(429, kTooMany);
    const qint64 now = config_.clock();
    forgetStale(now);
    // Either an app's authorize request, or signing in to the account page itself.
    const bool accountPage = body.value("account").toBool();
    const AuthorizeParse p = accountPage ? AuthorizeParse{} : parseAuthorize(body.value("authorize").toString());
    if (!p.error.isEmpty()) return Reply::error(400, p.error);
    const QString flow = base64url(randomBytes(16));
    const QByteArray challenge = randomBytes(32);
    logins_.insert(flow, {challenge, now, p.request, accountPage});
    return Reply::json({{"challenge", base64url(challenge)}, {"rpId", rpId_}, {"userVerification", "preferred"},
                        {"timeout", config_.challengeSeconds * 1000}, {"allowCredentials", QJsonArray()},
                        {"flow", flow}});
}

// The flow is copied and erased before any check, just as in registerVerify. The passkey is looked
// up by the base64url of rawId, the same form addPasskey stored. A userHandle is optional; when
// present it is decoded and re-encoded and must equal the passkey's owner.
Reply SignIn::loginVerify(const QJsonObject& body, const QHostAddress& peer) {
    if (!allowAttempt(peer)) return Reply::error(429, kTooMany);
    const qint64 now = config_.clock();
    forgetStale(now);
    const auto ceremony = logins_.find(body.value("flow").toString());
    if (ceremony == logins_.end()) return Reply::error(400, "This sign-in has expired or was already used. Start again.");
    const Ceremony flow = *ceremony;
    logins_.erase(ceremony);   // a challenge answers once, right or wrong
    const CredentialFields c = readCredential(body.value("credential"));
    if (!c.error.isEmpty()) return Reply::error(400, c.error);
    const auto clientData = binaryField(c.response, "clientDataJSON");
    const auto authData = binaryField(c.response, "authenticatorData");
    const auto signature = binaryField(c.response, "signature");
    if (!clientData || !authData || !signature) return Reply::error(400, "The passkey answer is incomplete.");
    const auto key = store_.passkey(base64url(c.rawId));
    if (!key) return Reply::error(400, "This passkey is not registered with this service.");
    if (c.response.value("userHandle").isString()) {
        const auto handle = fromBase64url(c.response.value("userHandle").toString());
        if (!handle || base64url(*handle) != key->userId) return Reply::error(400, "The passkey belongs to another account.");
    }
    const auto result = webauthn::verifyAssertion(*clientData, *authData, *signature, {flow.challenge, origin_, rpId_},
                                                  key->publicKey, key->alg, key->signCount);
    if (!result.error.isEmpty()) return Reply::error(400, result.error);
    // The count stored is the one returned by verifyAssertion, which was given the previous count.
    store_.setSignCount(key->credentialId, result.signCount, now);
    const auto user = store_.userById(key->userId);
    if (!user) return Reply::error(400, "This passkey's account was removed.");
    // Only the session token's hash is kept, and only in memory, so a restart ends every
    // account-page session. The cookie is HttpOnly and SameSite=Strict, and it gets Secure only
    // when the public URL is https.
    if (flow.accountPage) {
        const QString session = newToken();
        sessions_.insert(tokenHash(session), {user->id, now + kSessionMs});
        qCInfo(lcSignIn).noquote() << user->name << "signed in to the account page";
        Reply reply = Reply::json({{"redirect", "/"}});
        QByteArray cookie = kSessionCookie + '=' + session.toLatin1() + "; Path=/; HttpOnly; SameSite=Strict; Max-Age=" +
                            QByteArray::number(kSessionMs / 1000);
        if (config_.publicUrl.scheme() == "https") cookie += "; Secure";
        reply.headers.push_back({"Set-Cookie", cookie});
        return reply;
    }
    // The code is stored by its hash with an empty family, which marks it as not yet exchanged.
    // The browser script receives the app's redirect URL with the code and the state attached.
    const QString code = newToken();
    codes_.insert(tokenHash(code), {user->id, flow.request, now + config_.codeSeconds * 1000, {}});
    qCInfo(lcSignIn).noquote() << user->name << "signed in to" << flow.request.app << "on" << flow.request.device;
    return Reply::json({{"redirect", withQuery(flow.request.redirectUri, {{"code", code}, {"state", flow.request.state}})}});
}

// Stores both tokens by hash under one family. The refresh token gets created = now and
// forgetBefore = now minus the idle window, which lets addRefreshToken prune rows that the idle
// check in token() would refuse anyway. expires_in is in seconds.
QJsonObject SignIn::issueTokens(const QString& family, const User& user) {
    const qint64 now = config_.clock();
    const QString access = newToken();
    const QString refresh = newToken();
    store_.addAccessToken(tokenHash(access), family, now + config_.accessTokenSeconds * 1000);
    store_.addRefreshToken(tokenHash(refresh), family, now, now - config_.refreshIdleDays * 24 * 3600 * 1000);
    return {{"access_token", access}, {"token_type", "Bearer"}, {"expires_in", config_.accessTokenSeconds},
            {"refresh_token", refresh}, {"user", QJsonObject{{"id", user.id}, {"displayName", user.displayName}}}};
}

Reply SignIn::token(const QJsonObject& body, const QHostAddress& peer) {
    if (!allowAttempt(peer)) return Reply::error(429, kTooMany);
    const qint64 now = config_.clock();
    forgetStale(now);
    const QString grantType = body.value("grant_type").toString();
    // A set family means the code was already exchanged, so everything it gave out is revoked. A
    // mismatched app or redirect_uri, or a wrong verifier, erases the code, so each code allows
    // one wrong try. The verifier must satisfy base64url(sha256(utf8(verifier))) ==
    // code_challenge.
    if (grantType == "authorization_code") {
        const QString hash = tokenHash(body.value("code").toString());
        const auto it = codes_.find(hash);
        if (it == codes_.end()) return Reply::error(400, kCodeInvalid);
        if (!it->family.isEmpty()) {
            // A code used twice was seen by someone else: what it gave out is revoked.
            store_.revokeFamily(it->family);
            relay_.dropFamily(it->family);
            codes_.erase(it);
            return Reply::error(400, kCodeInvalid);
        }
        const Code code = *it;
        if (body.value("redirect_uri").toString() != code.request.redirectUri || body.value("app").toString() != code.request.app) {
            codes_.erase(it);
            return Reply::error(400, "This sign-in code was issued to another app. Sign in again.");
        }
        const QString verifier = body.value("code_verifier").toString();
        if (!validVerifier(verifier) || base64url(sha256(verifier.toUtf8())) != code.request.codeChallenge) {
            codes_.erase(it);
            return Reply::error(400, "The sign-in could not be verified (the code verifier does not match). Sign in again.");
        }
        const auto user = store_.userById(code.userId);
        if (!user) {
            codes_.erase(it);
            return Reply::error(400, "This account was removed.");
        }
        // The entry stays in codes_ with its family until it expires, which is how a second
        // exchange is noticed.
        it->family = store_.newFamily(user->id, code.request.app, code.request.device, now);
        return Reply::json(issueTokens(it->family, *user));
    }
    // Unknown and dead tokens are refused without revoking anything. A rotated token or an idle
    // one revokes the whole family. Idleness counts from this token's own creation, so with a
    // 30-day window an app that refreshes on day 29 gets a token that lasts until day 59.
    if (grantType == "refresh_token") {
        const QString hash = tokenHash(body.value("refresh_token").toString());
        const RefreshLookup found = store_.refreshToken(hash);
        if (found.state == RefreshState::Unknown || found.state == RefreshState::Dead) return Reply::error(400, kSignedOut);
        const bool idle = found.created < now - config_.refreshIdleDays * 24 * 3600 * 1000;
        if (found.state == RefreshState::Rotated || idle) {
            if (found.state == RefreshState::Rotated)
                qCWarning(lcSignIn) << "a rotated refresh token was used again; its sign-in is revoked";
            store_.revokeFamily(found.grant.family);
            relay_.dropFamily(found.grant.family);
            return Reply::error(400, kSignedOut);
        }
        const auto user = store_.userById(found.grant.userId);
        if (!user) return Reply::error(400, kSignedOut);
        // Marking the old token before issuing means any later use of it is seen as rotated reuse.
        store_.markRotated(hash);
        return Reply::json(issueTokens(found.grant.family, *user));
    }
    return Reply::error(400, "The grant_type \"" + grantType + "\" is not supported.");
}

// Revoking deletes the family's access tokens and turns its refresh tokens dead, so every app
// holding them is signed out.
Reply SignIn::logout(const TokenGrant& grant) {
    store_.revokeFamily(grant.family);
    relay_.dropFamily(grant.family);
    return Reply::empty();
}

// The scheme is matched without regard to case on the first seven bytes. The store refuses expired
// tokens and tokens of revoked families.
std::optional<TokenGrant> SignIn::bearer(const QByteArray& authorization) const {
    if (!authorization.left(7).toLower().startsWith("bearer ")) return std::nullopt;
    const QString token = QString::fromLatin1(authorization.mid(7).trimmed());
    if (token.isEmpty()) return std::nullopt;
    return store_.accessToken(tokenHash(token), config_.clock());
}

// The expiry is checked here because forgetStale runs only in the POST handlers. Reading the
// session does not extend it.
std::optional<User> SignIn::sessionUser(const QByteArray& cookieHeader) {
    const QString session = cookieValue(cookieHeader, kSessionCookie);
    const auto it = session.isEmpty() ? sessions_.end() : sessions_.find(tokenHash(session));
    if (it == sessions_.end() || it->expires <= config_.clock()) return std::nullopt;
    return store_.userById(it->userId);
}

// Only the server-side entry is removed; the browser's cookie then no longer matches anything.
void SignIn::endSession(const QByteArray& cookieHeader) {
    const QString session = cookieValue(cookieHeader, kSessionCookie);
    if (!session.isEmpty()) sessions_.remove(tokenHash(session));
}

}  // namespace qz::service
