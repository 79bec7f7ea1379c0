/*
 * Wires one workbook window to its bot services. The constructor builds the activity registry and
 * the change watcher from the host's file commands and the preference store, and builds the relay
 * connection only when account hooks are given; relay calls go to a tool runner on the window's
 * bot adapter. The controller's documentChanged signal keeps the registry and the relay's presence
 * current, and the account client's state starts and stops the relay. The indicator and banner
 * read the registry and watcher, so those two are built first. shutdown closes the registry, stops
 * the relay, then drains running calls.
 */
#include "window/bots/bot_hooks.h"

#include <QJsonArray>

#include "services/account/account_client.h"
#include "services/account/account_host.h"
#include "window/account/account_hooks.h"
#include "window/bots/bot_indicator.h"
#include "window/bots/change_banner.h"
#include "window/bots/tool_calls.h"
#include "window/documents/document_files.h"
#include "window/documents/window_tools.h"
#include "window/host/app_config.h"
#include "window/shell/title_bar.h"
#include "window/shell/workbook_view.h"
#include "window/shell/workbook_window.h"

namespace qz {

// Each lambda holds the host by raw pointer, so the returned SharedFiles works only while the host
// outlives it.
SharedFiles sharedFilesOf(HostApi& host) {
    SharedFiles f;
    HostApi* h = &host;
    // A missing stat from the host stays nullopt; otherwise only the modification time in
    // milliseconds and the size are kept.
    f.stat = [h](const QString& p) -> std::optional<DiskStat> {
        const auto s = h->file_stat(p);
        if (!s) return std::nullopt;
        return DiskStat{s->mtime_ms, s->size};
    };
    f.readIfExists = [h](const QString& p) { return h->read_file_if_exists(p); };
    f.write = [h](const QString& p, const QByteArray& b) { h->write_file_bytes(p, b); };
    f.remove = [h](const QString& p) { h->remove_file_quiet(p); };
    f.defaultRoots = [h] { return h->qz_apps_default_roots(); };
    return f;
}

// Example: name "", no path, dirty true, open true gives openFiles
// [{"path":"","name":"Untitled.xlsx","dirty":true,"unsaved":true}] and activeFile null. With open
// false, openFiles is an empty array but activeFile still reports the path.
QJsonObject presenceOf(const QString& name, const std::optional<QString>& path, bool dirty, bool open) {
    QJsonArray files;
    if (open)
        files.append(QJsonObject{{"path", path.value_or(QString())},
                                 {"name", name.isEmpty() ? QStringLiteral("Untitled.xlsx") : name},
                                 {"dirty", dirty},
                                 {"unsaved", !path.has_value()}});
    return {{"openFiles", files}, {"activeFile", path ? QJsonValue(*path) : QJsonValue(QJsonValue::Null)}};
}

BotHooks::BotHooks(WorkbookWindow& window, Setup setup) : QObject(&window), window_(window), setup_(std::move(setup)) {
    // With no store given, the placeholder store is used, so the shared lambdas never dereference
    // null; each lambda's copy of the shared pointer keeps the store alive.
    std::shared_ptr<PrefStore> prefs = setup_.prefs ? setup_.prefs : PrefStore::unavailable();
    auto prefGet = [prefs](const QString& key) { return prefs->get(key); };
    auto prefSet = [prefs](const QString& key, const QString& value) { prefs->set(key, value); };
    // Without a host, the registry and watcher get a default SharedFiles.
    const SharedFiles files = setup_.host ? sharedFilesOf(*setup_.host) : SharedFiles{};
    DocumentController* controller = window_.controller();

    registry_ = std::make_unique<ActivityRegistry>(
        ActivityRegistry::Setup{files, QString::fromLatin1(app::kProductName), prefGet, prefSet, {}, setup_.activityTiming});

    ChangeWatcher::Setup w;
    w.files = files;
    w.currentPath = [controller] { return controller->currentPath(); };
    w.dirty = [controller] { return controller->isDirty(); };
    // Reload answers false at once when the window has no tools or the document was never saved;
    // otherwise the file layer calls done itself.
    w.reload = [this](std::function<void(bool)> done) {
        if (!window_.tools() || !window_.controller()->currentPath()) return done(false);
        window_.tools()->files().reload(std::move(done));
    };
    w.activityFolder = [this] { return registry_->activityFolder(); };
    watcher_ = std::make_unique<ChangeWatcher>(w);

    // The relay exists only with account hooks, and its handler is set only when the window has
    // tools, so a relay can run with no handler.
    if (setup_.account) {
        AccountClient* client = &setup_.account->client();
        AccountHost* accountHost = setup_.accountHost;
        RelayConnection::Setup r;
        r.url = relayUrlFor(setup_.accountOrigin);
        r.appVersion = QString::fromLatin1(app::kVersion);
        r.token = [client](std::function<void(std::optional<QString>)> done) { client->relayToken(std::move(done)); };
        r.deviceName = [accountHost] { return accountHost ? accountHost->qz_account_device_name() : QString(); };
        r.prefGet = prefGet;
        r.prefSet = prefSet;
        if (window_.tools()) {
            calls_ = std::make_unique<BotToolCalls>(window_.tools()->botAdapter(), controller);
            BotToolCalls* calls = calls_.get();
            r.handler = [calls](const RelayCall& call, std::function<void(RelayAnswer)> reply) {
                calls->run(call, std::move(reply));
            };
        }
        r.timing = setup_.relayTiming;
        relay_ = std::make_unique<RelayConnection>(r);
        // The registry holds the relay so the indicator and popover can read its status and busy
        // state.
        registry_->setRelay(relay_.get());
        connect(client, &AccountClient::stateChanged, this, &BotHooks::accountChanged);
    }

    indicator_ = new BotIndicator(*registry_);
    window_.view()->titleBar()->setBotsIndicator(indicator_);
    banner_ = new ChangeBanner(*watcher_);
    window_.view()->setChangeBanner(banner_);

    connect(controller, &DocumentController::documentChanged, this, &BotHooks::documentChanged);
    if (window_.tools())
        connect(&window_.tools()->files(), &DocumentFiles::synced, watcher_.get(), [this](const QString& path) {
            watcher_->synced(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
        });
    // Both slots run once here, so the registry, presence and relay state match the document and
    // sign-in state present at construction.
    documentChanged();
    accountChanged();
}

BotHooks::~BotHooks() { shutdown(); }

void BotHooks::shutdown() {
    // The registry entry goes with the window; the relay says goodbye; calls still running finish first.
    registry_->close();
    if (relay_) relay_->stop();
    if (calls_) calls_->shutdown();
}

// The registry always gets the path and dirty flag. Presence is sent only when a relay exists, and
// a null workbook counts as no open file.
void BotHooks::documentChanged() {
    DocumentController* c = window_.controller();
    const std::optional<QString> path = c->currentPath();
    registry_->setDocument(path, c->isDirty());
    if (!relay_) return;
    const Workbook* wb = c->workbook();
    const QJsonObject presence = presenceOf(wb ? QString::fromStdString(wb->name) : QString(), path, c->isDirty(), wb);
    relay_->setPresence(presence.value("openFiles").toArray(), presence.value("activeFile"));
}

// Only the signed-in and signed-out statuses act; any other status leaves the relay as it is.
void BotHooks::accountChanged() {
    if (!relay_ || !setup_.account) return;
    const QString status = setup_.account->client().state().status;
    if (status == kSignedIn) relay_->start();
    else if (status == kSignedOut) relay_->stop();
}

}  // namespace qz
