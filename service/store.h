// Everything the service keeps across restarts, in one SQLite database:
// users and their passkeys, enrolment links, token families, vaults,
// settings boxes and bot tokens. Secrets are kept only as SHA-256 hashes.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace qz::service {

struct User {
    QString id;            // also the passkey user handle (base64url of 16 bytes)
    QString name;
    QString displayName;
    qint64 created = 0;
    int passkeys = 0;
};

struct Passkey {
    QString credentialId;  // base64url
    QString userId;
    QByteArray publicKey;  // DER SubjectPublicKeyInfo
    int alg = 0;           // COSE algorithm: -7 ES256, -8 EdDSA
    qint64 signCount = 0;
};

struct TokenGrant {       // what a live access or refresh token stands for
    QString userId;
    QString family;
    QString app;
    QString device;
    qint64 expires = 0;
};

enum class RefreshState { Unknown, Live, Rotated, Dead };
struct RefreshLookup {
    RefreshState state = RefreshState::Unknown;
    TokenGrant grant;
    qint64 created = 0;
};

struct BotToken {
    QString id;            // short public id for listing and removing
    QString userId;
    QString userName;
    QString name;
    bool allowEdit = false;
    qint64 created = 0;
};

class Store {
public:
    // Opens (creating when needed) DIR/service.sqlite; throws std::runtime_error on failure.
    explicit Store(const QString& dataDir);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    std::optional<User> addUser(const QString& name, const QString& displayName, qint64 now);
    std::optional<User> userByName(const QString& name);
    std::optional<User> userById(const QString& id);
    QList<User> users();
    bool removeUser(const QString& userId);

    void setEnrolment(const QString& userId, const QString& tokenHash, qint64 expires);
    std::optional<User> enrolmentUser(const QString& tokenHash, qint64 now);
    void dropEnrolment(const QString& tokenHash);

    bool addPasskey(const Passkey& key, qint64 now);
    std::optional<Passkey> passkey(const QString& credentialId);
    QList<QString> passkeyIds(const QString& userId);
    void setSignCount(const QString& credentialId, qint64 count, qint64 now);

    QString newFamily(const QString& userId, const QString& app, const QString& device, qint64 now);
    void revokeFamily(const QString& family);
    // Also forgets rotated tokens and revoked sign-ins from before `forgetBefore`.
    void addRefreshToken(const QString& hash, const QString& family, qint64 now, qint64 forgetBefore);
    RefreshLookup refreshToken(const QString& hash);
    void markRotated(const QString& hash);
    void addAccessToken(const QString& hash, const QString& family, qint64 expires);
    std::optional<TokenGrant> accessToken(const QString& hash, qint64 now);

    // Vault record as the API answers it (id, salt, kdf, check), or nothing.
    std::optional<QJsonObject> vault(const QString& userId);
    // False when the user already has a vault.
    bool createVault(const QString& userId, const QString& vaultId, const QJsonObject& body, qint64 now);
    bool resetVault(const QString& userId);
    std::optional<QJsonObject> settings(const QString& userId, const QString& appId);
    void putSettings(const QString& userId, const QString& appId, const QJsonObject& data, qint64 now);

    BotToken addBotToken(const QString& userId, const QString& name, bool allowEdit, const QString& hash, qint64 now);
    std::optional<BotToken> botToken(const QString& hash);
    QList<BotToken> botTokens();
    bool removeBotToken(const QString& id);

private:
    QString connection_;
};

}  // namespace qz::service
