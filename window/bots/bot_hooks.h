// One window's bot services: the relay connection (while the account is
// signed in) fed with the window's open file, the shared-apps activity
// registry, the external-change watcher, and their title-bar indicator and
// banner.
#pragma once

#include <QObject>
#include <memory>

#include "services/activity/activity_registry.h"
#include "services/activity/change_watcher.h"
#include "services/relay/relay_connection.h"
#include "window/host/host_api.h"
#include "window/prefs/pref_store.h"

namespace qz {

class AccountHooks;
class AccountHost;
class BotIndicator;
class BotToolCalls;
class ChangeBanner;
class WorkbookWindow;

// The host's file commands as the shared-apps pieces use them.
SharedFiles sharedFilesOf(HostApi& host);
// The presence the relay announces: the open workbook (path empty when unsaved) and the active path.
QJsonObject presenceOf(const QString& name, const std::optional<QString>& path, bool dirty, bool open);

class BotHooks : public QObject {
    Q_OBJECT
public:
    struct Setup {
        HostApi* host = nullptr;
        std::shared_ptr<PrefStore> prefs;
        AccountHooks* account = nullptr;     // null: no relay
        AccountHost* accountHost = nullptr;  // the device name
        QString accountOrigin;
        RelayTiming relayTiming;
        ActivityTiming activityTiming;
    };
    BotHooks(WorkbookWindow& window, Setup setup);
    ~BotHooks() override;

    RelayConnection* relay() const { return relay_.get(); }
    ActivityRegistry& registry() const { return *registry_; }
    ChangeWatcher& watcher() const { return *watcher_; }
    BotIndicator* indicator() const { return indicator_; }
    ChangeBanner* banner() const { return banner_; }
    // Ends the relay and waits for running bot calls (the window is closing).
    void shutdown();

private:
    void documentChanged();
    void accountChanged();

    WorkbookWindow& window_;
    Setup setup_;
    std::unique_ptr<BotToolCalls> calls_;   // before the relay, whose handler uses it
    std::unique_ptr<RelayConnection> relay_;
    std::unique_ptr<ActivityRegistry> registry_;
    std::unique_ptr<ChangeWatcher> watcher_;
    BotIndicator* indicator_ = nullptr;
    ChangeBanner* banner_ = nullptr;
};

}  // namespace qz
