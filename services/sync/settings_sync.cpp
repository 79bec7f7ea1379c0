/*
 * Keeps a per-app set of view preferences in step across computers through the account service,
 * encrypted under a key derived from a sync passphrase. setupPassphrase and unlock each derive the
 * key on a worker thread and prove it against the vault's check box, sealing a fresh one on setup
 * and opening the stored one on unlock; keepKey then stores the key in the account secret and runs
 * syncNow. syncNow either refreshes the vault state when no key is held or calls pull, which
 * fetches the encrypted settings box and hands it to merge. merge compares the remote change time
 * with the locally stored metadata: newer, differing remote values are written into the store;
 * otherwise differing local values are sealed and pushed. notifyLocalChange stamps the local
 * change time and restarts a debounce timer that triggers syncNow.
 */
#include "services/sync/settings_sync.h"

#include <QFutureWatcher>
#include <QJsonDocument>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace qz {

namespace {

const QString kVaultPath = QStringLiteral("/api/vault");
const QString kMismatchText = QStringLiteral("That passphrase doesn't match. Try again.");
const QString kResetText = QStringLiteral("Encrypted sync was reset. Enter your sync passphrase again.");

// Bridges between Qt strings and the std::string byte strings the crypto functions take;
// toStdString and fromStdString use UTF-8.
std::string utf8(const QString& s) { return s.toStdString(); }
QString text(const std::string& s) { return QString::fromStdString(s); }

// Used to compare two preference maps by content: both become compact JSON, and since QJsonObject
// keeps its keys sorted, insertion order cannot make equal maps look different.
QString compactJson(const QVariantMap& prefs) {
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(prefs)).toJson(QJsonDocument::Compact));
}

// Missing text, text that does not decode, or any length other than 32 bytes gives no key, which
// callers read as not unlocked.
std::optional<sync::VaultKey> keyFrom(const std::optional<QString>& base64) {
    if (!base64) return std::nullopt;
    const auto bytes = sync::fromBase64url(utf8(*base64));
    if (!bytes || bytes->size() != 32) return std::nullopt;
    sync::VaultKey key{};
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

}  // namespace

SettingsSync::SettingsSync(AccountClient& client, Store store, QStringList syncedKeys,
                           std::function<void(const QVariantMap&)> applied, QObject* parent, int debounceMs)
    : QObject(parent),
      client_(client),
      store_(std::move(store)),
      syncedKeys_(std::move(syncedKeys)),
      applied_(std::move(applied)) {
    // Local edits restart this single-shot timer, so a burst of changes within the interval ends
    // in one syncNow; a sign-in syncs at once.
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounceMs);
    connect(&debounce_, &QTimer::timeout, this, [this] { syncNow(); });
    connect(&client_, &AccountClient::signedIn, this, [this] { syncNow(); });
}

// The metadata lives in the same preference store, under one key per app id.
QString SettingsSync::metadataKey() const { return QStringLiteral("orvanta.account.") + client_.appId(); }

// With no getter, no stored value or unreadable JSON, both times stay 0. The times pass through
// JSON numbers as doubles, which hold millisecond timestamps exactly.
SettingsSync::Metadata SettingsSync::metadata() const {
    Metadata m;
    const auto raw = store_.get ? store_.get(metadataKey()) : std::nullopt;
    if (!raw) return m;
    const QJsonObject o = QJsonDocument::fromJson(raw->toUtf8()).object();
    m.localChangedAt = static_cast<qint64>(o.value("localChangedAt").toDouble());
    m.lastSync = static_cast<qint64>(o.value("lastSync").toDouble());
    return m;
}

// Without a setter nothing is kept, so every later read gives zeros.
void SettingsSync::storeMetadata(const Metadata& m) {
    if (!store_.set) return;
    const QJsonObject o{{"localChangedAt", static_cast<double>(m.localChangedAt)},
                        {"lastSync", static_cast<double>(m.lastSync)}};
    store_.set(metadataKey(), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}

// Only synced keys the store has a value for are collected; absent keys are left out of the map
// rather than stored as empty.
QVariantMap SettingsSync::localPrefs() const {
    QVariantMap prefs;
    for (const QString& key : syncedKeys_)
        if (auto v = store_.get ? store_.get(key) : std::nullopt) prefs[key] = *v;
    return prefs;
}

// An offline failure also marks the account state offline before the failure is passed on
// unchanged.
void SettingsSync::fail(const AccountDone& done, const AccountFailure& failure) {
    if (failure.text == kOfflineText) client_.updateState([](AccountState& s) { s.offline = true; });
    if (done) done(failure);
}

void SettingsSync::derive(const QString& passphrase, const std::string& salt, int iterations,
                          std::function<void(std::optional<sync::VaultKey>)> done) {
    // The watcher belongs to this object and deletes itself after delivering the result, so done
    // runs on this object's thread, not the worker's.
    auto* watcher = new QFutureWatcher<std::optional<sync::VaultKey>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        done(watcher->result());
    });
    // The passphrase is converted here and captured by value, so the worker never touches the
    // QString.
    const std::string phrase = utf8(passphrase);
    watcher->setFuture(QtConcurrent::run([phrase, salt, iterations]() -> std::optional<sync::VaultKey> {
        // An exception from normalisation or PBKDF2 becomes an empty result instead of escaping
        // the worker thread.
        try {
            return sync::deriveVaultKey(phrase, salt, iterations);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }));
}

// The key is kept as base64url with the vault id. Only when storing succeeds is the vault marked
// ready and its message cleared; done is answered before the first sync starts.
void SettingsSync::keepKey(const sync::VaultKey& key, const QString& vaultId, AccountDone done) {
    AccountSecret secret = *client_.secret();
    secret.vaultKey = text(sync::base64url(std::string(key.begin(), key.end())));
    secret.vaultId = vaultId;
    client_.storeSecret(secret, [this, done = std::move(done)](std::optional<AccountFailure> failure) {
        if (failure) return done(failure);
        client_.updateState([](AccountState& s) {
            s.vault = QStringLiteral("ready");
            s.message.clear();
        });
        done(std::nullopt);
        syncNow();
    });
}

void SettingsSync::setupPassphrase(const QString& passphrase, AccountDone done) {
    if (!client_.secret()) return done(AccountFailure{QStringLiteral("Sign in first.")});
    if (passphrase.size() < 8) return done(AccountFailure{QStringLiteral("Use at least 8 characters.")});
    // A fresh 16-byte salt per setup; it is sent with the iteration count so unlock on another
    // computer derives the same key.
    const std::string salt = sync::randomBytes(16);
    derive(passphrase, salt, sync::kVaultIterations, [this, salt, done](std::optional<sync::VaultKey> key) {
        // The secret is checked again because the user may have signed out while the key was
        // derived.
        if (!key || !client_.secret()) return done(AccountFailure{QStringLiteral("Setup failed (0)")});
        // Seals a known text under the new key, bound to the user id; unlock proves a passphrase
        // by opening this box.
        const sync::Box check = sync::seal(*key, sync::kVaultCheckText, sync::checkAssociatedData(utf8(client_.secret()->userId)));
        const QJsonObject body{{"salt", text(sync::base64url(salt))},
                               {"kdf", QJsonObject{{"name", "PBKDF2-SHA256"}, {"iterations", sync::kVaultIterations}}},
                               {"check", QJsonObject{{"iv", text(check.iv)}, {"ct", text(check.ct)}}}};
        const sync::VaultKey derived = *key;
        client_.authorizedCall("PUT", kVaultPath, body,
                               [this, derived, done](std::optional<ServiceAnswer> answer,
                                                     std::optional<AccountFailure> failure) {
                                   if (failure) {
                                       if (failure->text == kOfflineText) return fail(done, *failure);
                                       // 409 means the service already holds a vault: the state
                                       // becomes locked and the user is asked for that passphrase
                                       // instead of creating a new vault.
                                       if (failure->status == 409) {
                                           client_.updateState([](AccountState& s) { s.vault = QStringLiteral("locked"); });
                                           return done(AccountFailure{QStringLiteral(
                                               "Encrypted sync was already set up from another computer. Enter that sync passphrase."),
                                               409});
                                       }
                                       return done(AccountFailure{QStringLiteral("Setup failed (%1)").arg(failure->status),
                                                                  failure->status});
                                   }
                                   // The vault id the service answers is kept with the key; merge
                                   // compares it with the vid of each settings box.
                                   keepKey(derived, answer->body.value("id").toString(), done);
                               });
    });
}

void SettingsSync::unlock(const QString& passphrase, AccountDone done) {
    if (!client_.secret()) return done(AccountFailure{QStringLiteral("Sign in first.")});
    client_.authorizedCall("GET", kVaultPath, std::nullopt,
                           [this, passphrase, done](std::optional<ServiceAnswer> answer,
                                                    std::optional<AccountFailure> failure) {
                               if (failure) {
                                   if (failure->text == kOfflineText) return fail(done, *failure);
                                   return done(AccountFailure{QStringLiteral("Sync failed (%1)").arg(failure->status),
                                                              failure->status});
                               }
                               const QJsonObject vault = answer->body.value("vault").toObject();
                               // An empty or missing vault object means no vault exists yet, so
                               // the state moves to setup.
                               if (vault.isEmpty()) {
                                   client_.updateState([](AccountState& s) { s.vault = QStringLiteral("setup"); });
                                   return done(AccountFailure{
                                       QStringLiteral("Encrypted sync is not set up yet. Choose a passphrase.")});
                               }
                               const auto salt = sync::fromBase64url(utf8(vault.value("salt").toString()));
                               const int iterations = vault.value("kdf").toObject().value("iterations").toInt();
                               const QJsonObject check = vault.value("check").toObject();
                               const sync::Box box{utf8(check.value("iv").toString()), utf8(check.value("ct").toString())};
                               const QString vaultId = vault.value("id").toString();
                               // A salt that does not decode or a missing iteration count is
                               // reported like a wrong passphrase.
                               if (!salt || iterations < 1) return done(AccountFailure{kMismatchText});
                               derive(passphrase, *salt, iterations,
                                      [this, box, vaultId, done](std::optional<sync::VaultKey> key) {
                                          if (!key || !client_.secret()) return done(AccountFailure{kMismatchText});
                                          const auto opened = sync::open(
                                              *key, box, sync::checkAssociatedData(utf8(client_.secret()->userId)));
                                          // With a wrong key the check box does not open, and a
                                          // box that opens to any other text is refused too.
                                          if (!opened || *opened != sync::kVaultCheckText)
                                              return done(AccountFailure{kMismatchText});
                                          keepKey(*key, vaultId, done);
                                      });
                           });
}

// Answers whether the service holds a vault, judged by a non-empty vault object, or the failure.
void SettingsSync::askVault(std::function<void(std::optional<bool>, std::optional<AccountFailure>)> done) {
    client_.authorizedCall("GET", kVaultPath, std::nullopt,
                           [done](std::optional<ServiceAnswer> answer, std::optional<AccountFailure> failure) {
                               if (failure) return done(std::nullopt, failure);
                               done(!answer->body.value("vault").toObject().isEmpty(), std::nullopt);
                           });
}

// Drops the key and vault id from the stored secret, then asks the service which state to show:
// locked with the given message while a vault exists, setup with a reset note when it is gone.
void SettingsSync::forgetKey(const QString& message, AccountDone done) {
    if (!client_.secret()) {
        if (done) done(std::nullopt);
        return;
    }
    AccountSecret secret = *client_.secret();
    secret.vaultKey.reset();
    secret.vaultId.reset();
    client_.storeSecret(secret, [this, message, done](std::optional<AccountFailure>) {
        askVault([this, message, done](std::optional<bool> exists, std::optional<AccountFailure>) {
            const bool vault = exists.value_or(true);  // a failed question counts as yes
            client_.updateState([&](AccountState& s) {
                s.vault = vault ? QStringLiteral("locked") : QStringLiteral("setup");
                s.message = vault ? message : QStringLiteral("Encrypted sync was reset. Choose a new sync passphrase.");
            });
            if (done) done(std::nullopt);
        });
    });
}

void SettingsSync::notifyLocalChange() {
    // Writes made by merge set applying_, so they are not taken for local edits and do not start
    // another push.
    if (applying_) return;
    Metadata m = metadata();
    // The change time is stored even while signed out, so a later merge still sees these values as
    // newer than an older remote box.
    m.localChangedAt = client_.now();
    storeMetadata(m);
    if (client_.state().status == kSignedIn) debounce_.start();
}

void SettingsSync::syncNow(AccountDone done) {
    // Signed out: nothing to do, and done still answers success.
    if (!client_.secret()) {
        if (done) done(std::nullopt);
        return;
    }
    // Without a usable key only the vault state is refreshed, locked if the service has a vault
    // and setup if not; no settings are pulled.
    if (!keyFrom(client_.secret()->vaultKey)) {
        askVault([this, done](std::optional<bool> exists, std::optional<AccountFailure> failure) {
            if (failure) return fail(done, *failure);
            client_.updateState([&](AccountState& s) {
                s.vault = *exists ? QStringLiteral("locked") : QStringLiteral("setup");
                s.offline = false;
            });
            if (done) done(std::nullopt);
        });
        return;
    }
    pull(std::move(done), false);
}

void SettingsSync::pull(AccountDone done, bool retried) {
    const QString path = QStringLiteral("/api/settings/") + client_.appId();
    client_.authorizedCall("GET", path, std::nullopt,
                           [this, done, retried](std::optional<ServiceAnswer> answer, std::optional<AccountFailure> failure) {
                               if (failure) {
                                   // A 401 is retried once with retried set, so a second 401
                                   // fails.
                                   if (failure->status == 401 && !retried) return pull(done, true);
                                   if (failure->text == kOfflineText) return fail(done, *failure);
                                   return fail(done, AccountFailure{QStringLiteral("Sync failed (%1)").arg(failure->status),
                                                                    failure->status});
                               }
                               const QJsonValue data = answer->body.value("data");
                               // Anything but an object under data, such as no box stored yet, is
                               // passed as nothing, which makes merge push the local values.
                               merge(data.isObject() ? std::optional<QJsonObject>(data.toObject()) : std::nullopt, done);
                           });
}

void SettingsSync::merge(const std::optional<QJsonObject>& data, AccountDone done) {
    const auto secret = client_.secret();
    const auto key = secret ? keyFrom(secret->vaultKey) : std::nullopt;
    // The key may have been forgotten between pull and merge; then done answers success without
    // merging.
    if (!key) return done ? done(std::nullopt) : void();
    // The box is bound to user and app, so a box sealed for another app or account does not open.
    const std::string ad = sync::settingsAssociatedData(utf8(secret->userId), utf8(client_.appId()));

    std::optional<QVariantMap> remotePrefs;
    qint64 remoteChangedAt = 0;
    if (data) {
        // A box sealed under another vault id means the vault was reset elsewhere: the key is
        // forgotten and the passphrase asked for again.
        if (data->value("vid").toString() != secret->vaultId.value_or(QString())) return forgetKey(kResetText, done);
        const auto opened = sync::open(*key, {utf8(data->value("iv").toString()), utf8(data->value("ct").toString())}, ad);
        const QJsonObject inner = opened ? QJsonDocument::fromJson(QByteArray::fromStdString(*opened)).object() : QJsonObject();
        if (!opened || inner.isEmpty())
            return forgetKey(QStringLiteral("Your synced settings could not be decrypted. Enter your sync passphrase again."),
                             done);
        remotePrefs = inner.value("prefs").toObject().toVariantMap();
        remoteChangedAt = static_cast<qint64>(inner.value("changedAt").toDouble());
    }

    const QVariantMap local = localPrefs();
    Metadata m = metadata();
    const qint64 now = client_.now();
    auto finish = [this, done](qint64 lastSync) {
        client_.updateState([&](AccountState& s) {
            s.status = kSignedIn;
            s.lastSync = lastSync;
            s.offline = false;
            s.vault = QStringLiteral("ready");
        });
        if (done) done(std::nullopt);
    };

    // Remote wins only when its change time is strictly later and the values differ. Example:
    // local changed at 1000, remote box at 2000 with another theme, so the remote theme is written
    // here; with both at 1000 the local values are pushed instead.
    if (remotePrefs && remoteChangedAt > m.localChangedAt && compactJson(*remotePrefs) != compactJson(local)) {
        // The other computer changed last: its values win here.
        applying_ = true;
        // Only keys in the synced list with string values are written to the store; applied_ still
        // receives the whole remote map.
        for (auto it = remotePrefs->cbegin(); it != remotePrefs->cend(); ++it)
            if (syncedKeys_.contains(it.key()) && it.value().typeId() == QMetaType::QString && store_.set)
                store_.set(it.key(), it.value().toString());
        if (applied_) applied_(*remotePrefs);
        applying_ = false;
        // The local change time takes the remote one, so the next merge does not push these values
        // back as a newer local change.
        storeMetadata({remoteChangedAt, now});
        return finish(now);
    }
    // Reached when there is no box, or the values differ but the remote change is not later: local
    // values are sealed and pushed.
    if (!remotePrefs || compactJson(*remotePrefs) != compactJson(local)) {
        // With no recorded local change (0) the pushed box is stamped with the current time.
        const qint64 changedAt = m.localChangedAt ? m.localChangedAt : now;
        const QJsonObject inner{{"prefs", QJsonObject::fromVariantMap(local)}, {"changedAt", static_cast<double>(changedAt)}};
        const sync::Box box = sync::seal(*key, utf8(QString::fromUtf8(QJsonDocument(inner).toJson(QJsonDocument::Compact))), ad);
        const QJsonObject body{{"data", QJsonObject{{"v", 1}, {"vid", secret->vaultId.value_or(QString())},
                                                    {"iv", text(box.iv)}, {"ct", text(box.ct)}}}};
        client_.authorizedCall("PUT", QStringLiteral("/api/settings/") + client_.appId(), body,
                               [this, done, changedAt, finish](std::optional<ServiceAnswer>,
                                                               std::optional<AccountFailure> failure) {
                                   if (failure) {
                                       // A 409 on the push is treated as a vault reset elsewhere.
                                       if (failure->status == 409) return forgetKey(kResetText, done);
                                       if (failure->text == kOfflineText) return fail(done, *failure);
                                       return fail(done, AccountFailure{QStringLiteral("Sync failed (%1)").arg(failure->status),
                                                                        failure->status});
                                   }
                                   const qint64 syncedAt = client_.now();
                                   // The change time stays the one sealed in the box, so both
                                   // computers compare the same number.
                                   storeMetadata({changedAt, syncedAt});
                                   finish(syncedAt);
                               });
        return;
    }
    // Values already equal: only the sync time moves forward.
    m.lastSync = now;
    storeMetadata(m);
    finish(now);
}

}  // namespace qz
