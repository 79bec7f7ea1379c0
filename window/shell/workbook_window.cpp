/*
 * Builds and runs one workbook window. The constructor creates the document controller, appearance
 * and view, then wires the grid, formula bar and chart layer to one shared request object. It then
 * adds the window tools, the optional account and bot hooks, and the host's events. An
 * application-wide event filter sends key presses aimed at this window's focus widget to the
 * controller. Resizes and moves restart a single-shot timer that stores the geometry, and a close
 * first asks the controller.
 */
#include "window/shell/workbook_window.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "window/account/account_hooks.h"
#include "window/bots/bot_hooks.h"
#include "window/dialogs/dialog_frame.h"
#include "window/dialogs/update_dialog.h"
#include "window/documents/window_tools.h"
#include "window/host/app_config.h"
#include "window/prefs/view_prefs.h"
#include "window/shell/brand.h"
#include "window/shell/workbook_view.h"
#include "window/charts/chart_layer.h"
#include "window/editor/formula_bar.h"
#include "window/editor/formula_point.h"
#include "window/grid/controller_requests.h"
#include "window/grid/grid_widget.h"

namespace qz {

namespace {
// Debounce: each resize or move restarts the timer, so a drag stores the geometry once, 300 ms
// after the last event.
constexpr int kGeometrySaveDelayMs = 300;

// Fills KeyPress by position from the key, its text and three flags: Cmd, Shift and Alt.
KeyPress keyPressFrom(const QKeyEvent* e) {
    const auto mods = e->modifiers();
    // On macOS Qt reports Command as Control and Control as Meta; either counts as Cmd.
    return {e->key(), e->text(), (mods & (Qt::ControlModifier | Qt::MetaModifier)) != 0,
            (mods & Qt::ShiftModifier) != 0, (mods & Qt::AltModifier) != 0};
}
}  // namespace

// Null gives false. A combo box counts only when it is editable. Item views count as well, so the
// controller is told that their keys are in text.
bool isTextInputWidget(const QWidget* w) {
    if (!w) return false;
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
        qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
        qobject_cast<const QAbstractItemView*>(w))
        return true;
    if (auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return false;
}

// When Setup carries no store, the one from PrefStore::unavailable() is used instead.
WorkbookWindow::WorkbookWindow(Setup setup, QWidget* parent)
    : QMainWindow(parent), label_(setup.label), prefs_(setup.prefs ? setup.prefs : PrefStore::unavailable()) {
    setObjectName(label_);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromLatin1(app::kWindowTitle));
    setWindowIcon(appIcon());
    setMinimumSize(app::kMainMinWidth, app::kMainMinHeight);

    // The view takes both the controller and the appearance, so both must exist first.
    // applyAppearance runs only once the view exists.
    controller_ = new DocumentController(prefs_, setup.host, this);
    auto scheme = setup.colorScheme ? std::move(setup.colorScheme) : SystemColorScheme::create();
    appearance_ = new Appearance(prefs_, std::move(scheme), this);
    view_ = new WorkbookView(controller_, appearance_, this);
    setCentralWidget(view_);
    view_->applyAppearance();

    // ---- grid, in-cell editor and formula bar (window/grid, window/editor) ----
    {
        auto* point = new FormulaPointLink(*controller_, FormulaPointBus::instance(), this);
        // The requests have no QObject parent. The lambda on the view's destruction frees them,
        // and gridRequests_ keeps them for WindowTools.
        auto* requests = new ControllerRequests(*controller_, point);
        gridRequests_ = requests;
        auto* grid = new GridWidget(*controller_, *requests);
        auto* bar = new FormulaBar(*controller_, *requests);
        view_->setGrid(grid);
        view_->setFormulaBar(bar);
        // When the formula bar hands keys back, focus returns to the grid.
        connect(bar, &FormulaBar::keysHandedBack, grid, [grid] { grid->setFocus(Qt::OtherFocusReason); });
        // The widgets using the requests go with the view; the requests after them.
        connect(view_, &QObject::destroyed, [requests] { delete requests; });
        auto* charts = new ChartLayer(*controller_, *grid);
        // The grid and the bar get a dark flag, while the charts get the theme value itself. With
        // the grid as the connection's context, the theme stops updating once the grid is gone.
        // The direct call sets the first colours.
        auto theme = [this, grid, bar, charts] {
            const bool dark = appearance_->theme() == Theme::Dark;
            grid->setTheme(appearance_->vars(), dark);
            charts->setTheme(appearance_->vars(), appearance_->theme());
            bar->setTheme(appearance_->vars(), dark);
        };
        connect(appearance_, &Appearance::changed, grid, theme);
        theme();
    }

    // Ribbon, context menus, dialogs and file flows, with the unsaved-changes question and Save.
    tools_ = new WindowTools(*this, setup.host, prefs_, gridRequests_);
    if (setup.account)
        account_ = new AccountHooks(*this, setup.account, setup.events, prefs_, accountOrigin(*prefs_, setup.accountOrigin),
                                    [](const QUrl& url) { QDesktopServices::openUrl(url); });
    if (setup.host) {
        BotHooks::Setup bots;
        bots.host = setup.host;
        bots.prefs = prefs_;
        bots.account = account_;
        bots.accountHost = setup.account;
        bots.accountOrigin = accountOrigin(*prefs_, setup.accountOrigin);
        bots_ = new BotHooks(*this, std::move(bots));
    }

    // The controller owns the title, and the window only shows it.
    connect(controller_, &DocumentController::titleChanged, this, &QWidget::setWindowTitle);
    connect(controller_, &DocumentController::appearanceRequested, appearance_, &Appearance::setAppearance);
    connect(controller_, &DocumentController::paletteRequested, appearance_, &Appearance::setPalette);
    // Queued: the approval may arrive inside closeEvent itself.
    connect(controller_, &DocumentController::closeApproved, this, &QWidget::close, Qt::QueuedConnection);

    // Menu and open-path events name a target window. addressedTo against this window's label
    // drops events meant for other windows. Exit requests reach the controller unfiltered.
    if (HostEvents* events = setup.events) {
        connect(events, &HostEvents::appMenu, this, [this](const QString& id, const QString& target) {
            if (HostEvents::addressedTo(target, label_)) controller_->handleMenu(id);
        });
        connect(events, &HostEvents::appOpenPath, this, [this](const QStringList& paths, const QString& target) {
            if (HostEvents::addressedTo(target, label_)) controller_->openPaths(paths);
        });
        connect(events, &HostEvents::appExitRequested, controller_, &DocumentController::onAppExitRequested);
    }

    geometryTimer_.setSingleShot(true);
    geometryTimer_.setInterval(kGeometrySaveDelayMs);
    connect(&geometryTimer_, &QTimer::timeout, this, &WorkbookWindow::saveGeometryToPrefs);
    // Installed on qApp, so the filter sees key events for every widget before they do. The
    // destructor removes it.
    qApp->installEventFilter(this);
    // Started last, after every connection is in place.
    controller_->start();
}

WorkbookWindow::~WorkbookWindow() {
    qApp->removeEventFilter(this);
    // Bot calls use the controller and the file tools: they end while both still exist.
    if (bots_) bots_->shutdown();
}

void WorkbookWindow::restoreGeometryFromPrefs() {
    const auto g = prefs::readWindowGeometry(*prefs_);
    // With nothing stored, the default size stays. The position is applied only when both
    // coordinates are present.
    if (!g) return;
    resize(static_cast<int>(g->width), static_cast<int>(g->height));
    if (g->x && g->y) move(static_cast<int>(*g->x), static_cast<int>(*g->y));
}

void WorkbookWindow::saveGeometryToPrefs() {
    // Maximized, minimized or full-screen sizes are not stored, so the normal geometry survives.
    // The position comes from the frame, while the size is the client width and height.
    if (isMinimized() || isMaximized() || isFullScreen()) return;
    const QPoint pos = frameGeometry().topLeft();
    prefs::storeWindowGeometry(*prefs_, {static_cast<double>(width()), static_cast<double>(height()),
                                         static_cast<double>(pos.x()), static_cast<double>(pos.y())});
}

void WorkbookWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Resizes and moves before the window is shown, such as restoreGeometryFromPrefs, schedule no
    // save.
    if (isVisible()) geometryTimer_.start();
}

void WorkbookWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    if (isVisible()) geometryTimer_.start();
}

void WorkbookWindow::closeEvent(QCloseEvent* event) {
    if (controller_->requestClose()) {
        // A pending save is done now, since the window is deleted on close and the timer dies with
        // it. An ignored close keeps the window open, and a later closeApproved calls close again.
        if (geometryTimer_.isActive()) saveGeometryToPrefs();
        event->accept();
    } else {
        event->ignore();
    }
}

bool WorkbookWindow::ownsWidget(QObject* object) const {
    auto* w = qobject_cast<QWidget*>(object);
    // Widgets whose top-level window is another one do not count, so other windows keep their
    // keys.
    return w && w->window() == this;
}

bool WorkbookWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
    if (insideOpenDialog(QApplication::focusWidget())) return false;  // an open dialog takes its own keys
    // The event propagates to parents while the focus widget stays the same. Only the pass where
    // watched is the focus widget continues, so each press is handled once.
    if (!ownsWidget(watched) || watched != QApplication::focusWidget()) {
        // Keys reach the focus widget; without one the window itself receives them.
        if (!(watched == this && !QApplication::focusWidget())) return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const KeyPress press = keyPressFrom(key);
    const bool inText = isTextInputWidget(QApplication::focusWidget());
    if (event->type() == QEvent::ShortcutOverride) {
        // Copy, cut and paste in the sheet are the window's own commands rather
        // than the menu's standard items, so they take the key before the menu.
        const KeyResult r = mapKey(press, {controller_->hasSheet(), inText, controller_->isEditing()});
        if (r.action == KeyAction::Copy || r.action == KeyAction::Cut || r.action == KeyAction::Paste) event->accept();
        // Accepting the override only makes Qt deliver the KeyPress instead of firing a shortcut.
        // That KeyPress then comes back here and goes to handleKey.
        return false;
    }
    // True consumes the key, and false lets the widget receive it.
    return controller_->handleKey(press, inText);
}

void WorkbookWindow::offerUpdate(const UpdateOffer& offer, UpdateInstaller* installer) {
    // Before relaunching, the dialog asks the controller, which answers through the done callback.
    auto* dialog = new UpdateDialog(this, offer, installer, [this](std::function<void(bool)> done) {
        controller_->beforeRelaunch(std::move(done));
    });
    dialog->present();
}

void WorkbookWindow::standardEdit(const QString& action) {
    // With the grid focused the menu's items act on cells, as the keys do.
    controller_->commands().run(QStringLiteral("edit-") + action);
}

}  // namespace qz
