// Encrypted settings sync: the vault (set up with a sync passphrase, unlocked
// with it on each computer) and the synced view preferences, pushed and
// pulled as one encrypted box per app; the last change wins by its time.
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <optional>

#include "services/account/account_client.h"
#include "services/sync/vault_crypto.h"

namespace qz {

class SettingsSync : public QObject {
    Q_OBJECT
public:
    // The view-preference store, as far as sync needs it.
    struct Store {
        std::function<std::optional<QString>(const QString&)> get;
        std::function<void(const QString&, const QString&)> set;
    };
    static constexpr int kDebounceMs = 1500;

    // `applied` receives the remote prefs once they are written to the store.
    SettingsSync(AccountClient& client, Store store, QStringList syncedKeys,
                 std::function<void(const QVariantMap&)> applied, QObject* parent = nullptr,
                 int debounceMs = kDebounceMs);

    void setupPassphrase(const QString& passphrase, AccountDone done);
    void unlock(const QString& passphrase, AccountDone done);
    void syncNow(AccountDone done = {});
    // A synced preference changed here (not one written by a sync).
    void notifyLocalChange();
    void forgetKey(const QString& message, AccountDone done = {});

    QString metadataKey() const;

private:
    struct Metadata {
        qint64 localChangedAt = 0;
        qint64 lastSync = 0;
    };
    Metadata metadata() const;
    void storeMetadata(const Metadata& m);
    QVariantMap localPrefs() const;
    // Derives the key on a worker thread: 600,000 rounds take a while.
    void derive(const QString& passphrase, const std::string& salt, int iterations,
                std::function<void(std::optional<sync::VaultKey>)> done);
    void keepKey(const sync::VaultKey& key, const QString& vaultId, AccountDone done);
    void askVault(std::function<void(std::optional<bool> exists, std::optional<AccountFailure>)> done);
    void pull(AccountDone done, bool retried);
    void merge(const std::optional<QJsonObject>& data, AccountDone done);
    void fail(const AccountDone& done, const AccountFailure& failure);

    AccountClient& client_;
    Store store_;
    QStringList syncedKeys_;
    std::function<void(const QVariantMap&)> applied_;
    QTimer debounce_;
    bool applying_ = false;
};

}  // namespace qz
