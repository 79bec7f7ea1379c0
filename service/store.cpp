#include "service/store.h"

#include <QDir>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>
#include <stdexcept>

#include "service/encoding.h"

namespace qz::service {
namespace {

// The statements run in order at every start; IF NOT EXISTS makes a restart harmless, but an
// existing table is never altered. The two indexes serve the per-family deletes and lookups.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
    " display_name TEXT NOT NULL, created INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS passkeys (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " public_key BLOB NOT NULL, alg INTEGER NOT NULL, sign_count INTEGER NOT NULL, created INTEGER NOT NULL,"
    " last_used INTEGER)",
    "CREATE TABLE IF NOT EXISTS enrolments (token_hash TEXT PRIMARY KEY,"
    " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, expires INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS families (id TEXT PRIMARY KEY, user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " app TEXT NOT NULL, device TEXT NOT NULL, created INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS refresh_tokens (hash TEXT PRIMARY KEY,"
    " family TEXT NOT NULL REFERENCES families(id) ON DELETE CASCADE, created INTEGER NOT NULL,"
    " rotated INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS access_tokens (hash TEXT PRIMARY KEY,"
    " family TEXT NOT NULL REFERENCES families(id) ON DELETE CASCADE, expires INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS vaults (user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,"
    " id TEXT NOT NULL, body TEXT NOT NULL, created INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS settings (user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,"
    " app_id TEXT NOT NULL, data TEXT NOT NULL, updated INTEGER NOT NULL, PRIMARY KEY (user_id, app_id))",
    "CREATE TABLE IF NOT EXISTS bot_tokens (hash TEXT PRIMARY KEY, id TEXT NOT NULL UNIQUE,"
    " user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE, name TEXT NOT NULL,"
    " allow_edit INTEGER NOT NULL, created INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS refresh_family ON refresh_tokens(family)",
    "CREATE INDEX IF NOT EXISTS access_family ON access_tokens(family)",
};

// The connection is looked up by name on each call. The values bind to the '?' placeholders in
// order, and the query is returned positioned before its first row.
QSqlQuery run(const QString& connection, const QString& sql, const QVariantList& binds = {}) {
    QSqlQuery q(QSqlDatabase::database(connection));
    if (!q.prepare(sql)) throw std::runtime_error(("database: " + q.lastError().text()).toStdString());
    for (const QVariant& b : binds) q.addBindValue(b);
    if (!q.exec()) throw std::runtime_error(("database: " + q.lastError().text()).toStdString());
    return q;
}

// Reads columns in kUserColumns order: id, name, display name, created, and then the passkey
// count.
User userFrom(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toLongLong(),
            q.value(4).toInt()};
}

// The trailing space lets a WHERE or ORDER BY clause be appended directly. The passkey count comes
// from a subquery for each user row.
const QString kUserColumns =
    "SELECT u.id, u.name, u.display_name, u.created, (SELECT COUNT(*) FROM passkeys p WHERE p.user_id = u.id) FROM users u ";

// Text that does not parse as a JSON object yields an empty object.
QJsonObject parseObject(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }
QString jsonText(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

}  // namespace

// The random connection name keeps two Stores in one process from sharing or replacing each
// other's entry in Qt's connection registry.
Store::Store(const QString& dataDir) : connection_("qz-service-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    if (!QDir().mkpath(dataDir)) throw std::runtime_error(("cannot create the data folder " + dataDir).toStdString());
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", connection_);
    db.setDatabaseName(QDir(dataDir).filePath("service.sqlite"));
    if (!db.open()) throw std::runtime_error(("cannot open the database: " + db.lastError().text()).toStdString());
    run(connection_, "PRAGMA foreign_keys = ON");
    run(connection_, "PRAGMA journal_mode = WAL");
    run(connection_, "PRAGMA busy_timeout = 5000");
    for (const char* statement : kSchema) run(connection_, statement);
}

// The inner block releases its handle before removeDatabase, which expects no open handles to the
// connection.
Store::~Store() {
    { QSqlDatabase::database(connection_).close(); }
    QSqlDatabase::removeDatabase(connection_);
}

// Returns nothing if the name is taken. The id is 16 random bytes in base64url, and the user is
// read back so the result carries a passkey count of 0.
std::optional<User> Store::addUser(const QString& name, const QString& displayName, qint64 now) {
    if (userByName(name)) return std::nullopt;
    const QString id = base64url(randomBytes(16));
    run(connection_, "INSERT INTO users (id, name, display_name, created) VALUES (?, ?, ?, ?)", {id, name, displayName, now});
    return userById(id);
}

std::optional<User> Store::userByName(const QString& name) {
    QSqlQuery q = run(connection_, kUserColumns + "WHERE u.name = ?", {name});
    if (!q.next()) return std::nullopt;
    return userFrom(q);
}

std::optional<User> Store::userById(const QString& id) {
    QSqlQuery q = run(connection_, kUserColumns + "WHERE u.id = ?", {id});
    if (!q.next()) return std::nullopt;
    return userFrom(q);
}

QList<User> Store::users() {
    QList<User> out;
    QSqlQuery q = run(connection_, kUserColumns + "ORDER BY u.name");
    while (q.next()) out.push_back(userFrom(q));
    return out;
}

// The cascades delete the user's passkeys, enrolments, families with their tokens, vault, settings
// and bot tokens.
bool Store::removeUser(const QString& userId) {
    return run(connection_, "DELETE FROM users WHERE id = ?", {userId}).numRowsAffected() > 0;
}

void Store::setEnrolment(const QString& userId, const QString& tokenHash, qint64 expires) {
    // A new link replaces the ones given before.
    run(connection_, "DELETE FROM enrolments WHERE user_id = ?", {userId});
    run(connection_, "INSERT INTO enrolments (token_hash, user_id, expires) VALUES (?, ?, ?)", {tokenHash, userId, expires});
}

// A link stops working at exactly its expires stamp because the comparison is strict.
std::optional<User> Store::enrolmentUser(const QString& tokenHash, qint64 now) {
    QSqlQuery q = run(connection_, "SELECT user_id FROM enrolments WHERE token_hash = ? AND expires > ?", {tokenHash, now});
    if (!q.next()) return std::nullopt;
    return userById(q.value(0).toString());
}

void Store::dropEnrolment(const QString& tokenHash) {
    run(connection_, "DELETE FROM enrolments WHERE token_hash = ?", {tokenHash});
}

// Returns false when the credential id already exists. last_used stays NULL until the first
// setSignCount.
bool Store::addPasskey(const Passkey& key, qint64 now) {
    if (passkey(key.credentialId)) return false;
    run(connection_, "INSERT INTO passkeys (id, user_id, public_key, alg, sign_count, created) VALUES (?, ?, ?, ?, ?, ?)",
        {key.credentialId, key.userId, key.publicKey, key.alg, key.signCount, now});
    return true;
}

std::optional<Passkey> Store::passkey(const QString& credentialId) {
    QSqlQuery q = run(connection_, "SELECT id, user_id, public_key, alg, sign_count FROM passkeys WHERE id = ?", {credentialId});
    if (!q.next()) return std::nullopt;
    return Passkey{q.value(0).toString(), q.value(1).toString(), q.value(2).toByteArray(), q.value(3).toInt(),
                   q.value(4).toLongLong()};
}

QList<QString> Store::passkeyIds(const QString& userId) {
    QList<QString> out;
    QSqlQuery q = run(connection_, "SELECT id FROM passkeys WHERE user_id = ?", {userId});
    while (q.next()) out.push_back(q.value(0).toString());
    return out;
}

// Does nothing when the id is unknown.
void Store::setSignCount(const QString& credentialId, qint64 count, qint64 now) {
    run(connection_, "UPDATE passkeys SET sign_count = ?, last_used = ? WHERE id = ?", {count, now, credentialId});
}

QString Store::newFamily(const QString& userId, const QString& app, const QString& device, qint64 now) {
    const QString id = base64url(randomBytes(16));
    run(connection_, "INSERT INTO families (id, user_id, app, device, created) VALUES (?, ?, ?, ?, ?)",
        {id, userId, app, device, now});
    return id;
}

// Access tokens are deleted outright. The refresh rows stay, so refreshToken reports them as Dead
// until addRefreshToken prunes the family.
void Store::revokeFamily(const QString& family) {
    run(connection_, "UPDATE families SET revoked = 1 WHERE id = ?", {family});
    run(connection_, "DELETE FROM access_tokens WHERE family = ?", {family});
}

void Store::addRefreshToken(const QString& hash, const QString& family, qint64 now, qint64 forgetBefore) {
    // Rotated tokens are kept to notice their reuse, and revoked sign-ins to refuse them, until they would be dead anyway.
    run(connection_, "DELETE FROM refresh_tokens WHERE rotated = 1 AND created < ?", {forgetBefore});
    // Deleting a revoked family cascades to whatever refresh and access rows it still has; the age
    // test uses the family's own creation time.
    run(connection_, "DELETE FROM families WHERE revoked = 1 AND created < ?", {forgetBefore});
    run(connection_, "INSERT INTO refresh_tokens (hash, family, created) VALUES (?, ?, ?)", {hash, family, now});
}

// A token whose family row is gone is not found at all. A revoked family outranks rotation, so
// such a token reports Dead even if it was rotated. The grant's expiry is left at 0.
RefreshLookup Store::refreshToken(const QString& hash) {
    QSqlQuery q = run(connection_,
        "SELECT r.rotated, f.revoked, f.id, f.user_id, f.app, f.device, r.created FROM refresh_tokens r"
        " JOIN families f ON f.id = r.family WHERE r.hash = ?", {hash});
    RefreshLookup out;
    if (!q.next()) return out;
    out.state = q.value(1).toInt() ? RefreshState::Dead : q.value(0).toInt() ? RefreshState::Rotated : RefreshState::Live;
    out.grant = {q.value(3).toString(), q.value(2).toString(), q.value(4).toString(), q.value(5).toString(), 0};
    out.created = q.value(6).toLongLong();
    return out;
}

void Store::markRotated(const QString& hash) {
    run(connection_, "UPDATE refresh_tokens SET rotated = 1 WHERE hash = ?", {hash});
}

void Store::addAccessToken(const QString& hash, const QString& family, qint64 expires) {
    // Prunes tokens that expired more than a week before this one's expiry. For a new expiry T,
    // rows with expires < T − 604,800,000 ms are deleted; 1000LL keeps the product 64-bit.
    run(connection_, "DELETE FROM access_tokens WHERE expires < ?", {expires - 7 * 24 * 3600 * 1000LL});
    run(connection_, "INSERT INTO access_tokens (hash, family, expires) VALUES (?, ?, ?)", {hash, family, expires});
}

// Returns nothing for an unknown hash, an expiry at or before now, or a revoked family.
std::optional<TokenGrant> Store::accessToken(const QString& hash, qint64 now) {
    QSqlQuery q = run(connection_,
        "SELECT f.user_id, f.id, f.app, f.device, a.expires FROM access_tokens a JOIN families f ON f.id = a.family"
        " WHERE a.hash = ? AND f.revoked = 0 AND a.expires > ?", {hash, now});
    if (!q.next()) return std::nullopt;
    return TokenGrant{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                      q.value(4).toLongLong()};
}

// The stored id column overwrites any "id" key inside the body.
std::optional<QJsonObject> Store::vault(const QString& userId) {
    QSqlQuery q = run(connection_, "SELECT id, body FROM vaults WHERE user_id = ?", {userId});
    if (!q.next()) return std::nullopt;
    QJsonObject v = parseObject(q.value(1).toString());
    v["id"] = q.value(0).toString();
    return v;
}

bool Store::createVault(const QString& userId, const QString& vaultId, const QJsonObject& body, qint64 now) {
    // The insert itself decides, so two computers setting up at once cannot both win.
    QSqlQuery q = run(connection_, "INSERT OR IGNORE INTO vaults (user_id, id, body, created) VALUES (?, ?, ?, ?)",
                      {userId, vaultId, jsonText(body), now});
    // An ignored insert affects no rows, so false means a vault already existed.
    return q.numRowsAffected() > 0;
}

// Settings are deleted even when there is no vault; the result says only whether a vault was
// removed.
bool Store::resetVault(const QString& userId) {
    run(connection_, "DELETE FROM settings WHERE user_id = ?", {userId});
    return run(connection_, "DELETE FROM vaults WHERE user_id = ?", {userId}).numRowsAffected() > 0;
}

std::optional<QJsonObject> Store::settings(const QString& userId, const QString& appId) {
    QSqlQuery q = run(connection_, "SELECT data FROM settings WHERE user_id = ? AND app_id = ?", {userId, appId});
    if (!q.next()) return std::nullopt;
    return parseObject(q.value(0).toString());
}

// REPLACE over the (user_id, app_id) key keeps one settings row per user and app.
void Store::putSettings(const QString& userId, const QString& appId, const QJsonObject& data, qint64 now) {
    run(connection_, "INSERT OR REPLACE INTO settings (user_id, app_id, data, updated) VALUES (?, ?, ?, ?)",
        {userId, appId, jsonText(data), now});
}

// 5 random bytes become a 10-character hex id. The row is read back so that the result carries the
// owner's name from the join.
BotToken Store::addBotToken(const QString& userId, const QString& name, bool allowEdit, const QString& hash, qint64 now) {
    const QString id = QString::fromLatin1(randomBytes(5).toHex());   // typed on command lines: never a leading "-"
    run(connection_, "INSERT INTO bot_tokens (hash, id, user_id, name, allow_edit, created) VALUES (?, ?, ?, ?, ?, ?)",
        {hash, id, userId, name, allowEdit ? 1 : 0, now});
    return *botToken(hash);
}

namespace {
// Column order here must match botFrom's positions.
const QString kBotColumns =
    "SELECT b.id, b.user_id, u.name, b.name, b.allow_edit, b.created FROM bot_tokens b JOIN users u ON u.id = b.user_id ";
BotToken botFrom(const QSqlQuery& q) {
    return {q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
            q.value(4).toInt() != 0, q.value(5).toLongLong()};
}
}  // namespace

std::optional<BotToken> Store::botToken(const QString& hash) {
    QSqlQuery q = run(connection_, kBotColumns + "WHERE b.hash = ?", {hash});
    if (!q.next()) return std::nullopt;
    return botFrom(q);
}

QList<BotToken> Store::botTokens() {
    QList<BotToken> out;
    QSqlQuery q = run(connection_, kBotColumns + "ORDER BY u.name, b.name");
    while (q.next()) out.push_back(botFrom(q));
    return out;
}

// Removal goes by the short public id, not by the hash.
bool Store::removeBotToken(const QString& id) {
    return run(connection_, "DELETE FROM bot_tokens WHERE id = ?", {id}).numRowsAffected() > 0;
}

}  // namespace qz::service
