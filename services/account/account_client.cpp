/*
 * Runs the app's account sign-in: an authorization-code flow with PKCE through the browser and a
 * loopback listener, with the refresh token and vault key kept in the host keychain and
 * short-lived access tokens handed out on demand. init loads any stored secret and then runs the
 * steps whenReady queued. signIn opens the browser; onAccountCallback matches the listener's
 * answer to the live Attempt, and exchangeCode trades the code for tokens. accessToken serves a
 * cached token or starts one shared refresh, taken in turns with other windows through the host.
 * stateChanged fires only when the state really changes.
 */
#include "services/account/account_client.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QUrl>
#include <utility>

#include "services/sync/vault_crypto.h"

namespace qz {

namespace {

QString b64url(const std::string& bytes) { return QString::fromStdString(sync::base64url(bytes)); }

// Percent-encodes each key and value and joins them as k=v pairs with &, in the order given.
QString formEncode(const std::vector<std::pair<QString, QString>>& params) {
    QStringList parts;
    for (const auto& [k, v] : params)
        parts << QString::fromLatin1(QUrl::toPercentEncoding(k)) + QLatin1Char('=') +
                     QString::fromLatin1(QUrl::toPercentEncoding(v));
    return parts.join(QLatin1Char('&'));
}

// Ends a refresh turn once: when told, or at the latest when the last step holding it is dropped.
class TurnRelease {
public:
    explicit TurnRelease(std::function<void()> release) : release_(std::move(release)) {}
    // Running on destruction means an abandoned refresh still frees the turn for the next window.
    ~TurnRelease() { now(); }
    void now() {
        // std::exchange empties release_ before calling it, so a second now() or the destructor
        // does nothing.
        if (auto r = std::exchange(release_, nullptr)) r();
    }

private:
    std::function<void()> release_;
};

}  // namespace

// One sign-in in progress: its PKCE values and the listener it waits for.
struct AccountClient::Attempt {
    // state lets the callback prove it answers this request; verifier stays here and only its
    // hash, challenge, goes to the browser.
    QString verifier, challenge, state, redirectUri;
    int port = 0;
    // Restored when the attempt fails, so a failed or cancelled sign-in returns to the status it
    // had before.
    QString previousStatus;
    AccountDone done;
};

AccountClient::AccountClient(Setup setup, QObject* parent)
    : QObject(parent), setup_(std::move(setup)), calls_(setup_.origin) {}

AccountClient::~AccountClient() = default;

// setup_.now lets the clock be supplied; otherwise wall-clock milliseconds are used.
qint64 AccountClient::now() const { return setup_.now ? setup_.now() : QDateTime::currentMSecsSinceEpoch(); }

void AccountClient::updateState(const std::function<void(AccountState&)>& change) {
    AccountState next = state_;
    change(next);
    // Comparing with the old state keeps stateChanged from firing for updates that change nothing.
    if (next == state_) return;
    state_ = next;
    emit stateChanged(state_);
}

void AccountClient::whenReady(std::function<void()> step) {
    // Until init finishes, steps are queued and later run in order by init's finish.
    if (ready_) return step();
    waiting_.push_back(std::move(step));
}

void AccountClient::init(const QString& appId) {
    appId_ = appId;
    auto finish = [this] {
        ready_ = true;
        auto steps = std::move(waiting_);
        waiting_.clear();
        for (auto& step : steps) step();
    };
    // Without a host there is no keychain, so the client becomes ready and stays signed out.
    if (!setup_.host) return finish();
    setup_.host->qz_account_get_secret(appId_, [this, finish](std::optional<QString> value, std::optional<QString>) {
        // Any failure here leaves the client signed out, without a message.
        if (value) {
            if (auto secret = AccountSecret::fromJson(*value)) {
                secret_ = secret;
                updateState([&](AccountState& s) {
                    s.status = kSignedIn;
                    s.displayName = secret->displayName;
                    // vault becomes "ready" only when the stored secret holds a vault key;
                    // otherwise it keeps its earlier value.
                    s.vault = secret->vaultKey ? QStringLiteral("ready") : s.vault;
                });
                // finish runs before signedIn, so queued steps already see the restored sign-in.
                finish();
                emit signedIn();
                return;
            }
        }
        finish();
    });
}

// ---- sign in ----------------------------------------------------------------

void AccountClient::signIn(AccountDone done) {
    whenReady([this, done = std::move(done)]() mutable {
        // A signIn made while another is in progress is dropped, and its done callback is not
        // called.
        if (state_.status == kSigningIn) return;
        attempt_ = std::make_unique<Attempt>();
        Attempt& a = *attempt_;
        a.done = std::move(done);
        a.previousStatus = state_.status;
        updateState([](AccountState& s) {
            s.status = kSigningIn;
            s.message.clear();
        });
        // 48 random bytes give a 64-character verifier; the S256 challenge is the unpadded
        // base64url of its SHA-256, 43 characters.
        a.verifier = b64url(sync::randomBytes(48));
        a.challenge = QString::fromLatin1(
            QCryptographicHash::hash(a.verifier.toUtf8(), QCryptographicHash::Sha256).toBase64(
                QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        a.state = b64url(sync::randomBytes(16));
        QString error;
        const auto port = setup_.host ? setup_.host->qz_account_listen(error) : std::nullopt;
        // finishAttempt restores the earlier status and reports the error to done.
        if (!port) return finishAttempt(AccountFailure{error.isEmpty() ? QStringLiteral("Sign-in is not available.") : error});
        a.port = *port;
        // The listener's port ties the redirect and every later callback to this attempt.
        a.redirectUri = QStringLiteral("http://127.0.0.1:%1/callback").arg(*port);
        QString device = setup_.host->qz_account_device_name();
        if (device.isEmpty()) device = QStringLiteral("This computer");
        QString base = calls_.origin();
        while (base.endsWith(QLatin1Char('/'))) base.chop(1);
        const QUrl authorize(base + QStringLiteral("/app/authorize?") +
                             formEncode({{"app", appId_},
                                         {"redirect_uri", a.redirectUri},
                                         {"state", a.state},
                                         {"code_challenge", a.challenge},
                                         {"code_challenge_method", "S256"},
                                         {"device", device}}));
        // Without openBrowser the attempt waits until cancelSignIn or a callback ends it.
        if (setup_.openBrowser) setup_.openBrowser(authorize);
    });
}

void AccountClient::cancelSignIn() {
    if (attempt_) finishAttempt(AccountFailure{kCancelledText});
}

void AccountClient::onAccountCallback(const QVariantMap& payload) {
    // A callback for an older listener is not this attempt's.
    if (!attempt_ || payload.value(QStringLiteral("port")).toInt() != attempt_->port) return;
    // An error key ends the attempt even when a code is also present; access_denied counts as a
    // cancel, which shows no message.
    const QString error = payload.value(QStringLiteral("error")).toString();
    if (payload.contains(QStringLiteral("error")))
        return finishAttempt(AccountFailure{error == QLatin1String("access_denied") ? kCancelledText : error});
    const QString code = payload.value(QStringLiteral("code")).toString();
    // A missing code, or a state unlike the one sent, ends the attempt with kMismatch.
    if (!payload.contains(QStringLiteral("code")) || payload.value(QStringLiteral("state")).toString() != attempt_->state)
        return finishAttempt(AccountFailure{kMismatch});
    exchangeCode(code);
}

void AccountClient::exchangeCode(const QString& code) {
    const Attempt& a = *attempt_;
    QJsonObject body{{"grant_type", "authorization_code"}, {"code", code}, {"code_verifier", a.verifier},
                     {"redirect_uri", a.redirectUri}, {"app", appId_}};
    // The port is captured so answers arriving after a cancel or a newer attempt are ignored.
    const int port = a.port;
    calls_.call("POST", QStringLiteral("/api/token"), QString(), body,
                [this, port](std::optional<ServiceAnswer> answer, std::optional<AccountFailure> failure) {
                    if (!attempt_ || attempt_->port != port) return;  // cancelled meanwhile
                    if (failure) return finishAttempt(failure);
                    const QJsonObject user = answer->body.value("user").toObject();
                    AccountSecret next;
                    next.refreshToken = answer->body.value("refresh_token").toString();
                    next.displayName = user.value("displayName").toString();
                    next.userId = user.value("id").toString();
                    // The sync key stays only for the same account.
                    if (secret_ && secret_->userId == next.userId) {
                        next.vaultKey = secret_->vaultKey;
                        next.vaultId = secret_->vaultId;
                    }
                    // The token answer is kept so the access token is cached only after the
                    // keychain write succeeds.
                    const QJsonObject tokens = answer->body;
                    storeSecret(next, [this, port, next, tokens](std::optional<AccountFailure> stored) {
                        if (!attempt_ || attempt_->port != port) return;
                        if (stored) return finishAttempt(stored);
                        cacheToken(tokens);
                        updateState([&](AccountState& s) {
                            s.status = kSignedIn;
                            s.displayName = next.displayName;
                            s.vault = next.vaultKey ? QStringLiteral("ready") : s.vault;
                            s.message.clear();
                        });
                        finishAttempt(std::nullopt);
                        emit signedIn();
                    });
                });
}

void AccountClient::finishAttempt(std::optional<AccountFailure> failure) {
    // attempt_ is cleared before done runs, so done may start a new sign-in, and a repeated call
    // finds nothing and returns.
    std::unique_ptr<Attempt> a = std::move(attempt_);
    if (!a) return;
    if (failure) {
        updateState([&](AccountState& s) {
            s.status = a->previousStatus;
            // A cancel restores the status without setting a message.
            if (failure->text != kCancelledText) s.message = failure->text;
        });
    }
    if (a->done) a->done(failure);
}

// ---- tokens -------------------------------------------------------------------

void AccountClient::cacheToken(const QJsonObject& answer) {
    token_ = answer.value("access_token").toString();
    // expires_in is in seconds: 3600 sets the expiry 3,600,000 ms after now.
    tokenExpiresAt_ = now() + static_cast<qint64>(answer.value("expires_in").toDouble()) * 1000;
}

void AccountClient::accessToken(TokenDone done) {
    // A cached token is reused only while more than a minute of its life remains; nearer expiry a
    // refresh is started.
    if (!token_.isEmpty() && tokenExpiresAt_ - now() > 60'000) return done(token_, std::nullopt);
    if (!secret_) return done(std::nullopt, AccountFailure{QStringLiteral("Signed out")});
    refreshWaiters_.push_back(std::move(done));
    // Later callers only queue; answerAll gives every queued callback the single refresh's result.
    if (refreshWaiters_.size() > 1) return;  // one refresh in flight, shared
    auto answerAll = [this](std::optional<QString> token, std::optional<AccountFailure> failure) {
        auto waiters = std::move(refreshWaiters_);
        refreshWaiters_.clear();
        for (auto& w : waiters) w(token, failure);
    };
    // Every window keeps its own client, and the service rotates the refresh
    // token on each use: a token another window already used would revoke the
    // whole sign-in. So refreshes of this app take turns, and each starts from
    // the token the keychain holds now.
    QPointer<AccountClient> self(this);
    auto refresh = [this, self, answerAll](std::function<void()> release) {
        if (!self) return release();   // this window closed while another one refreshed
        // The turn ends with the answer, or when the answer can no longer come (the window closed mid-call).
        auto turn = std::make_shared<TurnRelease>(std::move(release));
        auto finish = [answerAll, turn](std::optional<QString> token, std::optional<AccountFailure> failure) {
            turn->now();
            answerAll(token, failure);
        };
        auto withSecret = [this, finish](std::optional<QString> stored, std::optional<QString>) {
            // The keychain may hold a newer refresh token written by another window; it is taken
            // only when it belongs to the same user.
            if (stored && secret_)
                if (auto current = AccountSecret::fromJson(*stored); current && current->userId == secret_->userId)
                    secret_->refreshToken = current->refreshToken;
            if (!secret_) return finish(std::nullopt, AccountFailure{QStringLiteral("Signed out")});
            requestRefresh(finish);
        };
        if (setup_.host) setup_.host->qz_account_get_secret(appId_, withSecret);
        else withSecret(std::nullopt, std::nullopt);
    };
    // takeRefreshTurn calls refresh with the function that ends this window's turn; without a host
    // the release does nothing.
    if (setup_.host) setup_.host->takeRefreshTurn(refresh);
    else refresh([] {});
}

void AccountClient::requestRefresh(TokenDone answerAll) {
    calls_.call("POST", QStringLiteral("/api/token"), QString(),
                QJsonObject{{"grant_type", "refresh_token"}, {"refresh_token", secret_->refreshToken}},
                [this, answerAll](std::optional<ServiceAnswer> answer, std::optional<AccountFailure> failure) {
                    if (failure) {
                        // Status 400 is taken as a dead refresh token: the secret, cached token
                        // and keychain entry are dropped and the state reset with
                        // kSignedOutByService.
                        if (failure->status == 400) {
                            // The refresh token is dead: this app is signed out.
                            secret_.reset();
                            forgetToken();
                            if (setup_.host) setup_.host->qz_account_delete_secret(appId_, [](std::optional<QString>) {});
                            updateState([](AccountState& s) {
                                s = AccountState{};
                                s.message = kSignedOutByService;
                            });
                        } else if (failure->text == kOfflineText) {
                            updateState([](AccountState& s) { s.offline = true; });
                        }
                        return answerAll(std::nullopt, failure);
                    }
                    // secret_ may have been cleared by signOut while the call was in flight.
                    if (!secret_) return answerAll(std::nullopt, AccountFailure{QStringLiteral("Signed out")});
                    secret_->refreshToken = answer->body.value("refresh_token").toString();
                    const QString name = answer->body.value("user").toObject().value("displayName").toString();
                    if (!name.isEmpty()) secret_->displayName = name;
                    cacheToken(answer->body);
                    const QString token = token_;
                    // Waiters are answered once the keychain write completes, whatever its
                    // outcome, so the new token still reaches them.
                    storeSecret(*secret_, [answerAll, token](std::optional<AccountFailure>) { answerAll(token, std::nullopt); });
                    if (!name.isEmpty()) updateState([&](AccountState& s) { s.displayName = name; });
                });
}

void AccountClient::relayToken(std::function<void(std::optional<QString>)> done) {
    whenReady([this, done = std::move(done)] {
        // Only a signed-in client hands out a token; any failure reaches done as nullopt.
        if (state_.status != kSignedIn) return done(std::nullopt);
        accessToken([done](std::optional<QString> token, std::optional<AccountFailure>) { done(token); });
    });
}

void AccountClient::authorizedCall(const QByteArray& method, const QString& path, std::optional<QJsonObject> body,
                                   ServiceCalls::Done done) {
    accessToken([this, method, path, body, done = std::move(done)](std::optional<QString> token,
                                                                    std::optional<AccountFailure> failure) {
        if (!token) return done(std::nullopt, failure);
        // forgetToken is passed to calls_ so it can drop the cached token, making the next
        // accessToken start a refresh.
        calls_.call(method, path, *token, body, done, [this] { forgetToken(); });
    });
}

void AccountClient::storeSecret(AccountSecret secret, AccountDone done) {
    if (!setup_.host) return done(AccountFailure{QStringLiteral("The keychain is not available.")});
    setup_.host->qz_account_set_secret(appId_, secret.toJson(),
                                       [this, secret, done = std::move(done)](std::optional<QString> error) {
                                           if (error) return done(AccountFailure{*error});
                                           // secret_ is replaced only after the keychain confirms
                                           // the write.
                                           secret_ = secret;
                                           done(std::nullopt);
                                       });
}

// ---- sign out -------------------------------------------------------------------

void AccountClient::signOut(AccountDone done) {
    whenReady([this, done = std::move(done)] {
        // The token is copied before forgetToken clears it, so the logout call can still
        // authenticate.
        const QString token = token_;
        forgetToken();
        secret_.reset();
        // Sign-out does not wait for the keychain delete or the logout call; both results are
        // ignored.
        if (setup_.host) setup_.host->qz_account_delete_secret(appId_, [](std::optional<QString>) {});
        updateState([](AccountState& s) { s = AccountState{}; });
        if (!token.isEmpty())
            calls_.call("POST", QStringLiteral("/api/logout"), token, QJsonObject{},
                        [](std::optional<ServiceAnswer>, std::optional<AccountFailure>) {});
        if (done) done(std::nullopt);
    });
}

}  // namespace qz
