// The window's account client: sign-in with PKCE through the browser and the
// host's loopback listener, the refresh token in the keychain, access tokens
// refreshed one at a time, and sign-out. Settings sync builds on it.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "services/account/account_host.h"
#include "services/account/account_types.h"
#include "services/account/service_calls.h"

class QUrl;

namespace qz {

class AccountClient : public QObject {
    Q_OBJECT
public:
    struct Setup {
        AccountHost* host = nullptr;
        QString origin;                              // the account service
        std::function<void(const QUrl&)> openBrowser;
        std::function<qint64()> now;                 // milliseconds; the clock when empty
    };
    static inline const QString kAppId = QStringLiteral("qz-grid");
    static inline const QString kSignedOutByService = QStringLiteral("This app was signed out from your Orvanta account.");
    static inline const QString kMismatch = QStringLiteral("The sign-in response did not match. Try again.");

    explicit AccountClient(Setup setup, QObject* parent = nullptr);
    ~AccountClient() override;

    // Reads the stored secret; a secret found enters "signed-in" directly.
    void init(const QString& appId = kAppId);
    const AccountState& state() const { return state_; }
    const std::optional<AccountSecret>& secret() const { return secret_; }
    QString appId() const { return appId_; }
    QString origin() const { return calls_.origin(); }
    qint64 now() const;

    void signIn(AccountDone done = {});
    void cancelSignIn();
    void signOut(AccountDone done = {});
    using TokenDone = std::function<void(std::optional<QString> token, std::optional<AccountFailure> failure)>;
    void accessToken(TokenDone done);
    // The access token for the relay, or nothing when signed out or failing.
    void relayToken(std::function<void(std::optional<QString>)> done);

    // For settings sync: a call with the access token (a 401 drops it),
    // storing the secret, and changes to the state.
    void authorizedCall(const QByteArray& method, const QString& path, std::optional<QJsonObject> body,
                        ServiceCalls::Done done);
    void storeSecret(AccountSecret secret, AccountDone done);
    void updateState(const std::function<void(AccountState&)>& change);

public slots:
    // The host's `qz-account-callback` event.
    void onAccountCallback(const QVariantMap& payload);

signals:
    void stateChanged(const qz::AccountState& state);
    // Signed in, by init with a stored secret or by sign-in: a sync is due.
    void signedIn();

private:
    struct Attempt;
    void whenReady(std::function<void()> step);
    void finishAttempt(std::optional<AccountFailure> failure);
    void exchangeCode(const QString& code);
    void requestRefresh(TokenDone answerAll);
    void forgetToken() { token_.clear(), tokenExpiresAt_ = 0; }
    void cacheToken(const QJsonObject& answer);

    Setup setup_;
    ServiceCalls calls_;
    QString appId_ = kAppId;
    AccountState state_;
    std::optional<AccountSecret> secret_;
    bool ready_ = false;
    std::vector<std::function<void()>> waiting_;
    std::unique_ptr<Attempt> attempt_;
    QString token_;
    qint64 tokenExpiresAt_ = 0;
    std::vector<TokenDone> refreshWaiters_;
};

}  // namespace qz
