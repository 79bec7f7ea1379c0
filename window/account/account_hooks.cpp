/*
 * Connects one window to an account. The constructor builds the account client, then a settings
 * sync on top of it that reads and writes the shared preference store, and starts the client last.
 * Local changes to appearance or banded rows tell the sync. Values the sync receives go through
 * applySynced, which checks each one before applying it. The help-account command opens one
 * account panel and reuses it while it is alive.
 */
#include "window/account/account_hooks.h"

#include <QUrl>

#include "window/account/account_panel.h"
#include "window/appearance/appearance.h"
#include "window/appearance/palettes.h"
#include "window/commands/command_registry.h"
#include "window/controller/document_controller.h"
#include "window/host/host_events.h"
#include "window/prefs/view_prefs.h"
#include "window/shell/workbook_window.h"

namespace qz {

// The stored value is trimmed first, so a value made only of whitespace counts as unset and the
// fallback is returned.
QString accountOrigin(const PrefStore& prefs, const QString& fallback) {
    const QString stored = prefs.get(kAccountOriginKey).value_or(QString()).trimmed();
    return stored.isEmpty() ? fallback : stored;
}

AccountHooks::AccountHooks(WorkbookWindow& window, AccountHost* host, HostEvents* events,
                           std::shared_ptr<PrefStore> prefs, const QString& origin,
                           std::function<void(const QUrl&)> openBrowser)
    : QObject(&window), window_(window), prefs_(std::move(prefs)), openBrowser_(std::move(openBrowser)) {
    // The client must exist before the sync, which takes a reference to it. Because sync_ is
    // declared after client_, it is destroyed first.
    client_ = std::make_unique<AccountClient>(AccountClient::Setup{host, origin, openBrowser_, {}});
    // With no events object, account callbacks never reach the client.
    if (events) connect(events, &HostEvents::accountCallback, client_.get(), &AccountClient::onAccountCallback);
    // The lambdas hold their own copy of the shared pointer, so the store stays alive as long as
    // the sync keeps them.
    std::shared_ptr<PrefStore> store = prefs_;
    sync_ = std::make_unique<SettingsSync>(
        *client_,
        SettingsSync::Store{[store](const QString& key) { return store->get(key); },
                            [store](const QString& key, const QString& value) { store->set(key, value); }},
        QStringList{prefs::kAppearance, prefs::kPalette, prefs::kBandedRows},
        [this](const QVariantMap& remote) { applySynced(remote); });
    // Changes the user makes here are reported; values a sync applies are not.
    connect(window_.appearance(), &Appearance::choiceChanged, sync_.get(), [this] { sync_->notifyLocalChange(); });
    connect(window_.controller(), &DocumentController::bandedRowsChanged, sync_.get(), [this] { sync_->notifyLocalChange(); });
    window_.controller()->commands().define(QStringLiteral("help-account"), [this] { showPanel(); });
    client_->init(AccountClient::kAppId);
}

AccountHooks::~AccountHooks() = default;

AccountPanel* AccountHooks::showPanel() {
    // panel_ is a QPointer, so it becomes null once the panel is destroyed and a fresh panel is
    // built; a live panel is only raised.
    if (panel_) {
        panel_->raise();
        return panel_;
    }
    panel_ = new AccountPanel(&window_, *client_, *sync_, AccountPanelTexts{}, openBrowser_);
    panel_->present();
    return panel_;
}

void AccountHooks::applySynced(const QVariantMap& remote) {
    // A missing key reads as an empty string and fails the check, so unknown or absent values
    // leave the current appearance alone.
    const QString appearance = remote.value(prefs::kAppearance).toString();
    if (appearance == QLatin1String("light") || appearance == QLatin1String("dark") || appearance == QLatin1String("system"))
        window_.appearance()->setAppearance(appearance);
    const QString palette = remote.value(prefs::kPalette).toString();
    if (findPalette(palette)) window_.appearance()->setPalette(palette);
    // The key is checked for presence, because any value other than "1" (for example "0" or
    // "true") turns banding off.
    if (remote.contains(prefs::kBandedRows))
        window_.controller()->setBandedRows(remote.value(prefs::kBandedRows).toString() == QLatin1String("1"));
}

}  // namespace qz
