// One window's connected account: its account client and settings sync, the
// Help menu's account panel, and the synced view preferences (appearance,
// palette, banded rows) reported when changed here and applied when they
// arrive from another computer.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "services/account/account_client.h"
#include "services/sync/settings_sync.h"
#include "window/prefs/pref_store.h"

class QUrl;

namespace qz {

class AccountPanel;
class HostEvents;
class WorkbookWindow;

inline const QString kAccountOriginKey = QStringLiteral("qz.account.origin");

// The account service: the view preference when set, else `fallback` (the
// command line's --account-origin, else the build setting).
QString accountOrigin(const PrefStore& prefs, const QString& fallback);

class AccountHooks : public QObject {
    Q_OBJECT
public:
    AccountHooks(WorkbookWindow& window, AccountHost* host, HostEvents* events, std::shared_ptr<PrefStore> prefs,
                 const QString& origin, std::function<void(const QUrl&)> openBrowser);
    ~AccountHooks() override;

    AccountClient& client() { return *client_; }
    SettingsSync& sync() { return *sync_; }
    AccountPanel* showPanel();

private:
    void applySynced(const QVariantMap& prefs);

    WorkbookWindow& window_;
    std::shared_ptr<PrefStore> prefs_;
    std::function<void(const QUrl&)> openBrowser_;
    std::unique_ptr<AccountClient> client_;
    std::unique_ptr<SettingsSync> sync_;
    QPointer<AccountPanel> panel_;
};

}  // namespace qz
