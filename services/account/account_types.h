// The account's records: the secret kept in the keychain, the state the
// panel and the relay watch, and failures as the user sees them.
#pragma once

#include <QJsonObject>
#include <QString>
#include <functional>
#include <optional>

namespace qz {

inline const QString kSignedOut = QStringLiteral("signed-out");
inline const QString kSigningIn = QStringLiteral("signing-in");
inline const QString kSignedIn = QStringLiteral("signed-in");
inline const QString kOfflineText = QStringLiteral("Offline");
inline const QString kCancelledText = QStringLiteral("cancelled");

struct AccountSecret {
    QString refreshToken;
    QString displayName;
    QString userId;
    std::optional<QString> vaultKey;  // base64url of the 32-byte sync key
    std::optional<QString> vaultId;

    QString toJson() const;
    // Nothing unless the text is a JSON object with a refresh token.
    static std::optional<AccountSecret> fromJson(const QString& text);
};

struct AccountState {
    QString status = kSignedOut;
    QString displayName;
    std::optional<qint64> lastSync;
    QString vault = QStringLiteral("setup");  // "setup", "locked" or "ready"
    bool offline = false;
    QString message;
    bool operator==(const AccountState&) const = default;
};

// A failed operation: its text ("Offline" for no network, "cancelled" when
// the user stopped it) and the HTTP status when a service answered.
struct AccountFailure {
    QString text;
    int status = 0;
};

using AccountDone = std::function<void(std::optional<AccountFailure>)>;

}  // namespace qz
