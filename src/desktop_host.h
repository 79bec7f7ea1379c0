// The desktop host: opens windows, gives each its native menu and its view of
// the host commands, broadcasts host events, and holds the exit guard.
#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <deque>
#include <memory>

#include "services/account/account_host.h"

#include "src/exit_guard.h"
#include "window/host/host_events.h"
#include "window/prefs/pref_store.h"

namespace qz {
class WorkbookWindow;
}

#ifndef QZ_ACCOUNT_ORIGIN_DEFAULT
#define QZ_ACCOUNT_ORIGIN_DEFAULT "http://localhost:8787"
#endif

namespace qz::host {

class WindowBinding;

// The windows' account clients refresh their tokens one after another.
class RefreshTurns : public std::enable_shared_from_this<RefreshTurns> {
public:
    void take(AccountHost::RefreshStep step);

private:
    void next();
    std::deque<AccountHost::RefreshStep> waiting_;
    bool busy_ = false;
};

class DesktopHost : public QObject {
    Q_OBJECT
public:
    DesktopHost(QString appDataDir, std::shared_ptr<PrefStore> prefs, QObject* parent = nullptr);
    ~DesktopHost() override;

    // The main window `main` (1400 × 900).
    WorkbookWindow* openMainWindow();
    // A further window; throws HostError when the label is taken.
    WorkbookWindow* openWindow(const QString& label, const QString& title, int width, int height);
    WorkbookWindow* window(const QString& label) const;
    int windowCount() const { return static_cast<int>(windows_.size()); }

    HostEvents* events() { return &events_; }
    // The account service for windows opened from now on, unless the user's
    // preference names another (from --account-origin; else the build's).
    void setAccountOrigin(const QString& origin) { accountOrigin_ = origin; }
    ExitGuard& guard() { return guard_; }
    QString appDataDir() const { return appDataDir_; }

    // A desktop request to open files: `app-open-path` with the whole list
    // 400 ms later, for the window used last. An empty list only raises it.
    void openRequest(const QStringList& paths);
    // The label of the window the user used last.
    QString lastActiveLabel() const { return lastActive_; }

    // An exit request from the system, the Dock or the last window closing:
    // true when the guard stopped it (and `app-exit-requested` went out).
    bool onExitRequest();
    // Ends the process with code 0 (used once the guard is released): leaves
    // the event loop, or ends at once when no loop is running.
    static void exitProcess();
    static void setEventLoopRunning(bool running);
    // Ends the process like an exit request and asks main() to start the
    // installed update in its place; windows with unsaved work ask first.
    void relaunch();
    static bool relaunchRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class WindowBinding;
    QString appDataDir_;
    std::shared_ptr<PrefStore> prefs_;
    HostEvents events_;
    ExitGuard guard_;
    QHash<QString, QPointer<WorkbookWindow>> windows_;
    QHash<QString, std::shared_ptr<WindowBinding>> bindings_;
    QString lastActive_;
    QString accountOrigin_ = QStringLiteral(QZ_ACCOUNT_ORIGIN_DEFAULT);
    std::shared_ptr<RefreshTurns> refreshTurns_;
};

}  // namespace qz::host
