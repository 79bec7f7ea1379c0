// The host commands of the account: the sign-in listener, the computer's
// name and the account secret in the system keychain. Keychain answers
// arrive later (the keychain works asynchronously); every callback runs on
// the window's thread.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace qz {

class AccountHost {
public:
    virtual ~AccountHost() = default;
    using SecretRead = std::function<void(std::optional<QString> value, std::optional<QString> error)>;
    using SecretDone = std::function<void(std::optional<QString> error)>;

    // Starts a one-shot listener on 127.0.0.1 and answers its port; its
    // result arrives as the `qz-account-callback` event. Nothing, with the
    // system's reason in `error`, when the socket cannot be opened.
    virtual std::optional<int> qz_account_listen(QString& error) = 0;
    virtual QString qz_account_device_name() = 0;
    virtual void qz_account_get_secret(const QString& appId, SecretRead done) = 0;
    virtual void qz_account_set_secret(const QString& appId, const QString& value, SecretDone done) = 0;
    virtual void qz_account_delete_secret(const QString& appId, SecretDone done) = 0;
    // Runs `step` once no other window of this program is between reading and
    // storing a rotated refresh token; `step` calls `release` when it is done.
    using RefreshStep = std::function<void(std::function<void()> release)>;
    virtual void takeRefreshTurn(RefreshStep step) { step([] {}); }
};

}  // namespace qz
