// The account secret in the system keychain (service `com.orvanta.account`,
// account = the app id), and the computer's name shown to the account service.
#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace qz::host {

inline const QString kKeychainService = QStringLiteral("com.orvanta.account");
inline constexpr int kSecretLimitBytes = 4096;

// The apps of the product family that keep a secret there.
bool knownAccountApp(const QString& appId);
// Why a set request is refused before the keychain is asked: "unknown app"
// first, then "too large"; nothing when it may go ahead.
std::optional<QString> secretRequestError(const QString& appId, const QString* value);

// A failure text, or nothing on success. Get answers the stored text, or
// nothing when there is no entry.
using SecretRead = std::function<void(std::optional<QString> value, std::optional<QString> error)>;
using SecretDone = std::function<void(std::optional<QString> error)>;
// The keychain's jobs run asynchronously; `done` runs on the calling thread.
void readSecret(const QString& appId, SecretRead done);
void writeSecret(const QString& appId, const QString& value, SecretDone done);
void deleteSecret(const QString& appId, SecretDone done);

// scutil's ComputerName on a Mac, the host name elsewhere: trimmed, at most
// 80 characters, the platform's name ("Mac", "Linux") when there is none.
// `raw` is what the system said.
QString deviceNameFrom(const QString& raw);
QString deviceName();

}  // namespace qz::host
