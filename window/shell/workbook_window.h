// One application window: owns its document controller, appearance and view;
// listens to the host's events; runs the window-wide key handler; asks before
// closing; remembers its size and position.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <memory>

#include "window/appearance/appearance.h"
#include "window/controller/document_controller.h"
#include "window/host/host_api.h"
#include "window/host/host_events.h"
#include "window/host/updates.h"
#include "window/prefs/pref_store.h"

namespace qz {

class WorkbookView;
class ControllerRequests;
class WindowTools;
class AccountHooks;
class BotHooks;
class AccountHost;

class WorkbookWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Setup {
        QString label;                         // "main", or "cellvane-" + milliseconds
        std::shared_ptr<PrefStore> prefs;
        HostApi* host = nullptr;               // null: outside the desktop host
        HostEvents* events = nullptr;
        AccountHost* account = nullptr;        // null: no account (outside the desktop host)
        QString accountOrigin;                 // the account service unless the preference names another
        std::unique_ptr<SystemColorScheme> colorScheme;  // null: the system's
    };
    explicit WorkbookWindow(Setup setup, QWidget* parent = nullptr);
    ~WorkbookWindow() override;

    QString label() const { return label_; }
    DocumentController* controller() const { return controller_; }
    Appearance* appearance() const { return appearance_; }
    WorkbookView* view() const { return view_; }
    // The ribbon, context menus, dialogs and file flows (window/documents).
    WindowTools* tools() const { return tools_; }
    // The account client, settings sync and panel; null without an account host.
    AccountHooks* account() const { return account_; }
    // The relay, activity registry and change watcher; null outside the desktop host.
    BotHooks* bots() const { return bots_; }

    // The standard edit items of the menu when the focus is not in a text
    // control: "cut", "copy", "paste" or "select-all".
    void standardEdit(const QString& action);
    // Restores the size and position stored in the view preferences.
    void restoreGeometryFromPrefs();
    // An update the host found, offered in this window's update dialog.
    void offerUpdate(const UpdateOffer& offer, UpdateInstaller* installer);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void saveGeometryToPrefs();
    bool ownsWidget(QObject* object) const;

    QString label_;
    std::shared_ptr<PrefStore> prefs_;
    DocumentController* controller_;
    Appearance* appearance_;
    WorkbookView* view_;
    QTimer geometryTimer_;
    ControllerRequests* gridRequests_ = nullptr;
    WindowTools* tools_ = nullptr;
    AccountHooks* account_ = nullptr;
    BotHooks* bots_ = nullptr;
};

// Whether keys typed into `widget` belong to it: text fields, text areas and list boxes.
bool isTextInputWidget(const QWidget* widget);

}  // namespace qz
