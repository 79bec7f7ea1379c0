/*
 * Handlers for the encrypted-sync API that check request bodies, copy only the expected fields
 * into the Store and shape the JSON replies. Each vault record carries an id made here, and each
 * settings box names that id as vid, so putSettings refuses a box written for a vault that has
 * since been reset or replaced. Every handler acts only on the caller's grant.userId.
 */
#include "service/sync_store.h"

#include <QRegularExpression>

#include "service/encoding.h"

namespace qz::service {
namespace {

// True only for a string with at least one character; a missing key, a number or an empty string
// all fail.
bool isText(const QJsonObject& o, const char* key) { return o.value(key).isString() && !o.value(key).toString().isEmpty(); }

bool validAppId(const QString& appId) {
    // A lowercase letter or digit first, then up to 63 lowercase letters, digits, dots or hyphens,
    // so 1 to 64 characters in all; "notes.app" passes, while "Notes" and ".x" fail.
    static const QRegularExpression re("^[a-z0-9][a-z0-9.-]{0,63}$");
    return re.match(appId).hasMatch();
}

}  // namespace

Reply getVault(Store& store, const TokenGrant& grant) {
    const auto vault = store.vault(grant.userId);
    // An account without a vault still gets a normal answer, with vault set to null rather than an
    // error.
    return Reply::json({{"vault", vault ? QJsonValue(*vault) : QJsonValue(QJsonValue::Null)}});
}

Reply putVault(Store& store, const TokenGrant& grant, const QJsonObject& body, qint64 now) {
    const QJsonObject kdf = body.value("kdf").toObject();
    const QJsonObject check = body.value("check").toObject();
    const double iterations = kdf.value("iterations").toDouble(-1);
    if (!isText(body, "salt") || !isText(kdf, "name") || iterations < 1 || iterations != qint64(iterations) ||
        !isText(check, "iv") || !isText(check, "ct"))
        return Reply::error(400, "A vault needs salt, kdf {name, iterations} and check {iv, ct}.");
    const QString id = base64url(randomBytes(16));
    // Only the named fields are rebuilt into the stored record, so extra keys in the request body
    // are dropped.
    const QJsonObject stored{{"salt", body.value("salt")},
                             {"kdf", QJsonObject{{"name", kdf.value("name")}, {"iterations", kdf.value("iterations")}}},
                             {"check", QJsonObject{{"iv", check.value("iv")}, {"ct", check.value("ct")}}}};
    // createVault refuses when a vault already exists, which is answered as a conflict instead of
    // being overwritten.
    if (!store.createVault(grant.userId, id, stored, now))
        return Reply::error(409, "Encrypted sync is already set up for this account. Enter that sync passphrase.");
    return Reply::json({{"id", id}});
}

Reply deleteVault(Store& store, const TokenGrant& grant) {
    store.resetVault(grant.userId);
    return Reply::empty();
}

Reply getSettings(Store& store, const TokenGrant& grant, const QString& appId) {
    if (!validAppId(appId)) return Reply::error(400, "That is not an app id.");
    const auto data = store.settings(grant.userId, appId);
    return Reply::json({{"data", data ? QJsonValue(*data) : QJsonValue(QJsonValue::Null)}});
}

Reply putSettings(Store& store, const TokenGrant& grant, const QString& appId, const QJsonObject& body, qint64 now) {
    if (!validAppId(appId)) return Reply::error(400, "That is not an app id.");
    const QJsonObject data = body.value("data").toObject();
    // v must be a JSON number; vid, iv and ct must be non-empty strings.
    if (!data.value("v").isDouble() || !isText(data, "vid") || !isText(data, "iv") || !isText(data, "ct"))
        return Reply::error(400, "Settings need data {v, vid, iv, ct}.");
    const auto vault = store.vault(grant.userId);
    // The box must name the current vault's id; after deleteVault or a new vault, an older vid no
    // longer matches and the client is asked for the passphrase again.
    if (!vault || vault->value("id").toString() != data.value("vid").toString())
        return Reply::error(409, "Encrypted sync was reset. Enter your sync passphrase again.");
    store.putSettings(grant.userId, appId,
                      {{"v", data.value("v")}, {"vid", data.value("vid")}, {"iv", data.value("iv")}, {"ct", data.value("ct")}},
                      now);
    return Reply::json({{"ok", true}});
}

}  // namespace qz::service
