/*
 * Runs the application's windows and routes their host requests. DesktopHost opens each
 * WorkbookWindow with a WindowBinding, which serves that window's file, dialog and account calls
 * and records its dirty flag and exit permission in the shared guard under the window's label.
 * Quit events, session ends and relaunch requests all pass through the guard, which can hold the
 * exit and ask the view first. exitProcess then ends the process through the event loop or
 * directly. RefreshTurns makes windows take account refresh steps one at a time.
 */
#include "src/desktop_host.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QMenuBar>
#include <QSessionManager>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <utility>

#include "src/account_listener.h"
#include "src/account_secrets.h"
#include "src/app_data.h"
#include "src/host_files.h"
#include "src/native_menu.h"
#include "src/recent_files.h"
#include "src/updater.h"
#include "window/documents/window_tools.h"
#include "services/account/account_host.h"
#include "window/host/app_config.h"
#include "window/shell/workbook_window.h"

namespace qz::host {

// One window's view of the host: the host commands, with the dirty flag and
// exit permissions recorded for this window.
class WindowBinding : public HostApi, public AccountHost {
public:
    WindowBinding(DesktopHost* host, QString label) : host_(host), label_(std::move(label)) {}

    // The file commands do not depend on the window and go straight to the shared file functions;
    // recent files and data files use the host's data folder.
    QByteArray read_file_bytes(const QString& path) override { return host::read_file_bytes(path); }
    void write_file_bytes(const QString& path, const QByteArray& contents) override {
        host::write_file_bytes(path, contents);
    }
    std::optional<FileStat> file_stat(const QString& path) override { return host::file_stat(path); }
    std::optional<QByteArray> read_file_if_exists(const QString& path) override {
        return host::read_file_if_exists(path);
    }
    void remove_file_quiet(const QString& path) override { host::remove_file_quiet(path); }
    QStringList list_files_ext(const QString& root, const QString& ext, bool recursive, std::uint64_t limit) override {
        return host::list_files_ext(root, ext, recursive, limit);
    }
    QStringList qz_apps_default_roots() override { return host::qz_apps_default_roots(); }
    QList<RecentFile> add_recent_file(const QString& path) override {
        return host::add_recent_file(host_->appDataDir(), path);
    }
    QList<RecentFile> get_recent_files() override { return host::get_recent_files(host_->appDataDir()); }
    QString app_data_file(const QString& name) override { return host::app_data_file(host_->appDataDir(), name); }
    // Dirty flags and exit permissions are kept per label, so the guard can tell which windows
    // still hold unsaved work.
    void set_document_dirty(bool dirty) override { host_->guard().setDocumentDirty(label_, dirty); }
    void permit_exit() override { host_->guard().permitExit(label_); }
    void allow_app_exit() override {
        // The process exits only when the guard agrees to this window's request.
        if (host_->guard().allowAppExit(label_)) DesktopHost::exitProcess();
    }

    std::optional<QString> openWorkbookDialog() override {
        QFileDialog dialog(parentWindow(), QStringLiteral("Open workbook"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(QStringLiteral("Excel (*.xlsx *.xlsm *.xls)"));
        // Cancelling, or anything other than exactly one selected file, gives nothing.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1) return std::nullopt;
        return dialog.selectedFiles().first();
    }
    std::optional<QString> saveWorkbookDialog(const QString& defaultPath, bool macroEnabled) override {
        QFileDialog dialog(parentWindow(), QStringLiteral("Save workbook"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        const QString xlsm = QStringLiteral("Excel Macro-Enabled (*.xlsm)"), xlsx = QStringLiteral("Excel (*.xlsx)");
        // The filter that matches the workbook kind is listed first, so it is the one preselected.
        dialog.setNameFilters(macroEnabled ? QStringList{xlsm, xlsx} : QStringList{xlsx, xlsm});
        dialog.setDefaultSuffix(macroEnabled ? QStringLiteral("xlsm") : QStringLiteral("xlsx"));
        // Keeps the added suffix in step with the filter the user picks; the connection ends with
        // the dialog.
        QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, xlsm](const QString& filter) {
            dialog.setDefaultSuffix(filter == xlsm ? QStringLiteral("xlsm") : QStringLiteral("xlsx"));
        });
        if (!defaultPath.isEmpty()) dialog.selectFile(defaultPath);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().size() != 1) return std::nullopt;
        return dialog.selectedFiles().first();
    }
    void openUrl(const QString& url) override { QDesktopServices::openUrl(QUrl(url)); }
    void createWindow(const QString& label, const QString& title, int width, int height) override {
        host_->openWindow(label, title, width, height);
    }

    std::optional<int> qz_account_listen(QString& error) override {
        HostEvents* events = host_->events();
        try {
            // The listener is parented to the host and deletes itself when it finishes, so nothing
            // here has to keep it.
            auto* listener = new LoopbackListener(
                [events](QVariantMap payload) { emit events->accountCallback(payload); }, LoopbackListener::kDeadlineMs,
                host_);
            return listener->port();
        } catch (const HostError& e) {
            error = e.text();
            return std::nullopt;
        }
    }
    QString qz_account_device_name() override { return deviceName(); }
    void qz_account_get_secret(const QString& appId, SecretRead done) override { readSecret(appId, std::move(done)); }
    void qz_account_set_secret(const QString& appId, const QString& value, SecretDone done) override {
        writeSecret(appId, value, std::move(done));
    }
    void qz_account_delete_secret(const QString& appId, SecretDone done) override {
        deleteSecret(appId, std::move(done));
    }
    // Forwarded to the host's single queue, so refreshes from all windows run one after another.
    void takeRefreshTurn(RefreshStep step) override { host_->refreshTurns_->take(std::move(step)); }

private:
    QWidget* parentWindow() const { return host_->window(label_); }
    DesktopHost* host_;
    QString label_;
};

void RefreshTurns::take(AccountHost::RefreshStep step) {
    // A step queued while another runs waits until that one releases its turn.
    waiting_.push_back(std::move(step));
    if (!busy_) next();
}

void RefreshTurns::next() {
    if (waiting_.empty()) {
        busy_ = false;
        return;
    }
    busy_ = true;
    AccountHost::RefreshStep step = std::move(waiting_.front());
    waiting_.pop_front();
    // The release callback may be called more than once; only the first call advances the queue.
    auto released = std::make_shared<bool>(false);
    // Weak, so a queued advance does nothing once the queue is gone.
    std::weak_ptr<RefreshTurns> self = shared_from_this();
    step([self, released] {
        if (std::exchange(*released, true)) return;
        // Queued: the next window's refresh must not run inside this one's callback.
        QTimer::singleShot(0, [self] {
            if (auto turns = self.lock()) turns->next();
        });
    });
}

DesktopHost::DesktopHost(QString appDataDir, std::shared_ptr<PrefStore> prefs, QObject* parent)
    : QObject(parent), appDataDir_(std::move(appDataDir)), prefs_(std::move(prefs)),
      refreshTurns_(std::make_shared<RefreshTurns>()) {
    // Lets eventFilter see the application's Quit events.
    qApp->installEventFilter(this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now) return;
        // Remembers the window that last took focus; openRequest uses it.
        if (auto* win = qobject_cast<WorkbookWindow*>(now->window())) lastActive_ = win->label();
    });
    // A session ending (log out, shut down) is an exit request too.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        // The session may end when exit was permitted or no document is dirty.
        if (guard_.exitPermitted() || !guard_.documentDirty()) return;
        // Without interaction the session end is not held back; with it, the end is cancelled and
        // the view is asked to handle the exit.
        if (manager.allowsInteraction()) {
            manager.cancel();
            emit events_.appExitRequested();
        }
    });
}

DesktopHost::~DesktopHost() { qApp->removeEventFilter(this); }

WorkbookWindow* DesktopHost::openMainWindow() {
    WorkbookWindow* win = openWindow(QString::fromLatin1(app::kMainLabel), QString::fromLatin1(app::kWindowTitle),
                                     app::kMainWidth, app::kMainHeight);
    return win;
}

WorkbookWindow* DesktopHost::openWindow(const QString& label, const QString& title, int width, int height) {
    // A label can be reused only after its window is gone.
    if (windows_.contains(label) && windows_.value(label))
        throw HostError(QStringLiteral("a window with the label `%1` already exists").arg(label));
    // The window gets only raw pointers to the binding, which bindings_ keeps alive.
    auto binding = std::make_shared<WindowBinding>(this, label);
    WorkbookWindow::Setup setup;
    setup.label = label;
    setup.prefs = prefs_;
    setup.host = binding.get();
    setup.events = &events_;
    setup.account = binding.get();
    setup.accountOrigin = accountOrigin_;
    auto* win = new WorkbookWindow(std::move(setup));
    win->setWindowTitle(title);
    buildNativeMenu(
        win->menuBar(), win, QString::fromLatin1(app::kProductName),
        [this, label](const QString& id) { emit events_.appMenu(id, label); },
        [win](Predefined kind) {
            // Maps the menu's predefined edit items to the window's edit command names; any other
            // kind becomes select-all.
            win->standardEdit(kind == Predefined::Cut    ? QStringLiteral("cut")
                              : kind == Predefined::Copy ? QStringLiteral("copy")
                              : kind == Predefined::Paste ? QStringLiteral("paste")
                                                          : QStringLiteral("select-all"));
        },
        [win](const QString& id) -> const QAction* { return win->controller()->commands().action(id); });
    windows_.insert(label, win);
    bindings_.insert(label, binding);
    connect(win, &QObject::destroyed, this, [this, label] {
        // The guard forgets the window, so its dirty flag no longer blocks exit.
        guard_.windowClosed(label);
        windows_.remove(label);
        // The binding outlives the window's own teardown.
        QTimer::singleShot(0, this, [this, label] {
            // Removal waits one event-loop turn and is skipped if a new window has taken the label
            // in the meantime.
            if (!windows_.contains(label)) bindings_.remove(label);
        });
    });
    win->resize(width, height);
    // The remembered size and place are the main window's; further windows open at their own size.
    if (label == QLatin1String(app::kMainLabel)) win->restoreGeometryFromPrefs();
    win->show();
    showTipsIfDue(*win);
    lastActive_ = label;
    // Each window asks once whether a newer release is out; silence otherwise.
    auto* updater = new Updater(updateSettings(*prefs_), [this] { relaunch(); }, win);
    connect(updater, &Updater::offered, win, &WorkbookWindow::offerUpdate);
    updater->check();
    return win;
}

WorkbookWindow* DesktopHost::window(const QString& label) const { return windows_.value(label); }

void DesktopHost::openRequest(const QStringList& paths) {
    if (paths.isEmpty()) {
        // No paths means a plain activation, which brings the last active window forward.
        if (WorkbookWindow* win = window(lastActive_)) {
            win->showNormal();
            win->raise();
            win->activateWindow();
        }
        return;
    }
    // The paths are sent after a delay, and lastActive_ is read when the timer fires, not when the
    // request arrived.
    QTimer::singleShot(app::kOpenPathDelayMs, this, [this, paths] { emit events_.appOpenPath(paths, lastActive_); });
}

bool DesktopHost::onExitRequest() {
    // false lets the exit go ahead; true means the view was asked and the exit is held for now.
    if (!guard_.interceptExit()) return false;
    emit events_.appExitRequested();
    return true;
}

namespace {
bool eventLoopRunning = false;
bool relaunchAfterExit = false;
}

void DesktopHost::relaunch() {
    // Set first, so relaunchRequested is true whether the exit happens now or after the view
    // allows it.
    relaunchAfterExit = true;
    if (!onExitRequest()) exitProcess();
}

bool DesktopHost::relaunchRequested() { return relaunchAfterExit; }

void DesktopHost::setEventLoopRunning(bool running) { eventLoopRunning = running; }

void DesktopHost::exitProcess() {
    // QCoreApplication::exit only leaves a running loop, so before the loop starts or after it
    // ends the process exits directly.
    if (eventLoopRunning && QCoreApplication::instance()) QCoreApplication::exit(0);
    else std::exit(0);
}

bool DesktopHost::eventFilter(QObject* watched, QEvent* event) {
    // Quit requests (last window closed, the system, the Dock) pass through the guard.
    if (watched == qApp && event->type() == QEvent::Quit) return onExitRequest();
    return false;
}

}  // namespace qz::host
