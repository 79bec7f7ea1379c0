/*
 * Describes the application's menu bar as a table of submenus and builds native menus from it.
 * Command items call onMenu with their id. When a lookup supplies the window's action for that id,
 * the item follows its enabled state and reason. Predefined items handle edit, minimise, zoom and
 * close themselves. Edit items try the focused text control first and fall back to the window's
 * handler.
 */
#include "src/native_menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>

#include "window/appearance/palettes.h"

namespace qz::host {

namespace {

// The window's command `id` with its text and accelerator.
MenuItem item(const QString& id) {
    // Every id in the table is expected to be a known command; in release builds an unknown one
    // still shows, with its id as text and no accelerator.
    const CommandInfo* info = findCommandInfo(id);
    Q_ASSERT(info);
    return {Predefined::None, id, info ? info->text : id, info ? info->accelerator : QString()};
}
MenuItem sep() { return {Predefined::Separator, {}, {}, {}}; }
MenuItem pre(Predefined kind, const char* label = "") { return {kind, {}, QString::fromUtf8(label), {}}; }

}  // namespace

QVector<Submenu> nativeMenuTable(const QString& productName) {
    MenuItem about = item("help-about");
    // The About item names the product given by the caller rather than using the command's stored
    // text.
    about.label = QStringLiteral("About ") + productName;
    QVector<MenuItem> view{item("view-zoom-in"), item("view-zoom-out"), item("view-zoom-0"), sep(),
                           item("view-freeze"), item("view-freeze-row"), item("view-freeze-col"),
                           item("view-unfreeze"), item("view-banded"), sep(), item("view-appearance-light"),
                           item("view-appearance-dark"), item("view-appearance-system"), sep()};
    // One item is added per palette, in the order palettes() lists them, so the View menu grows
    // with the palette list.
    for (const PaletteInfo& p : palettes()) view << item("view-palette-" + p.id);
    return {
        {"File",
         {item("file-new"), item("file-new-template"), item("file-open"), item("file-open-recent"), sep(),
          item("file-save"), item("file-save-as"), item("file-print"), item("file-page-setup"), sep(),
          pre(Predefined::CloseWindow, "Close")}},
        {"Edit",
         {item("edit-undo"), item("edit-redo"), sep(), pre(Predefined::Cut), pre(Predefined::Copy),
          pre(Predefined::Paste), pre(Predefined::SelectAll), sep(), item("edit-find"), item("edit-replace"),
          item("edit-goto")}},
        {"View", view},
        {"Format",
         {item("format-bold"), item("format-italic"), item("format-underline"), sep(), item("format-scale-2"),
          item("format-scale-3"), item("format-scale-clear")}},
        {"Data",
         {item("data-edit-links"), sep(), item("data-import-csv"), item("data-pivot"), item("data-validation")}},
        {"Insert", {item("insert-quick-chart")}},
        {"Window",
         {item("window-new"), sep(), pre(Predefined::Minimize), pre(Predefined::Zoom), sep(),
          pre(Predefined::CloseWindow, "Close")}},
        {"Help", {item("help-tips"), item("help-account"), about}},
    };
}

namespace {

// Runs a text control's own cut/copy/paste/select-all; false when the focused
// widget is not a text control.
bool textControlEdit(Predefined kind) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    // Each edit kind maps to the slot name text widgets use; any kind other than Cut, Copy or
    // Paste maps to selectAll.
    const char* slot = kind == Predefined::Cut ? "cut" : kind == Predefined::Copy ? "copy"
                     : kind == Predefined::Paste ? "paste" : "selectAll";
    const QByteArray signature = QByteArray(slot) + "()";
    // A widget without that slot is not treated as a text control, so the window's handler runs
    // instead.
    if (focus->metaObject()->indexOfSlot(signature.constData()) < 0) return false;
    // The result of invokeMethod is returned, so a failed call also falls back to the window's
    // handler.
    return QMetaObject::invokeMethod(focus, slot);
}

QAction* predefinedAction(QMenu* menu, const MenuItem& it, QWidget* window, const StandardEditFn& windowEdit,
                          bool& closeShortcutTaken) {
    auto edit = [windowEdit](Predefined kind) {
        // The window handler runs only when no text control took the edit and a handler was
        // supplied.
        if (!textControlEdit(kind) && windowEdit) windowEdit(kind);
    };
    QAction* a = nullptr;
    switch (it.kind) {
        case Predefined::Cut:
            a = menu->addAction(QObject::tr("Cut"), [edit] { edit(Predefined::Cut); });
            a->setShortcut(QKeySequence::Cut);
            break;
        case Predefined::Copy:
            a = menu->addAction(QObject::tr("Copy"), [edit] { edit(Predefined::Copy); });
            a->setShortcut(QKeySequence::Copy);
            break;
        case Predefined::Paste:
            a = menu->addAction(QObject::tr("Paste"), [edit] { edit(Predefined::Paste); });
            a->setShortcut(QKeySequence::Paste);
            break;
        case Predefined::SelectAll:
            a = menu->addAction(QObject::tr("Select All"), [edit] { edit(Predefined::SelectAll); });
            a->setShortcut(QKeySequence::SelectAll);
            break;
        case Predefined::Minimize:
            // The action is bound to the window, so the connection ends once the window is
            // destroyed.
            a = menu->addAction(QObject::tr("Minimize"), window, &QWidget::showMinimized);
#ifdef Q_OS_MACOS
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
#endif
            break;
        case Predefined::Zoom:
            // Toggles between maximised and normal each time it is chosen.
            a = menu->addAction(QObject::tr("Zoom"), window,
                                [window] { window->isMaximized() ? window->showNormal() : window->showMaximized(); });
            break;
        case Predefined::CloseWindow:
            a = menu->addAction(it.label, window, &QWidget::close);
            // Two Close items share one shortcut; giving it to both would make it ambiguous.
            if (!closeShortcutTaken) a->setShortcut(QKeySequence::Close);
            closeShortcutTaken = true;
            break;
        default: break;
    }
    if (a) a->setMenuRole(QAction::NoRole);
    return a;
}

// The item shows its command's state: enabled, and why not when a feature is missing.
void mirror(QAction* item, const QAction* cmd) {
    auto sync = [item, cmd] {
        // sync runs once now and again on every changed signal, so the item stays in step with its
        // command.
        item->setEnabled(cmd->isEnabled());
        // The status tip holds why a command is unavailable; only then does the item have a tooltip of its own.
        item->setToolTip(cmd->statusTip());
        item->setStatusTip(cmd->statusTip());
    };
    sync();
    QObject::connect(cmd, &QAction::changed, item, sync);
}

}  // namespace

void buildNativeMenu(QMenuBar* bar, QWidget* window, const QString& productName,
                     const std::function<void(const QString&)>& onMenu, const StandardEditFn& windowEdit,
                     const CommandLookup& command) {
    // This flag is shared across all submenus, so only the first Close item, the one in File, gets
    // the shortcut.
    bool closeShortcutTaken = false;
    for (const Submenu& sub : nativeMenuTable(productName)) {
        QMenu* menu = bar->addMenu(sub.title);
        // Object names such as "menu-file" let the menus be found by name.
        menu->setObjectName(QStringLiteral("menu-") + sub.title.toLower());
        menu->setToolTipsVisible(true);  // a disabled item says why
        for (const MenuItem& it : sub.items) {
            if (it.kind == Predefined::Separator) {
                menu->addSeparator();
                continue;
            }
            if (it.kind != Predefined::None) {
                predefinedAction(menu, it, window, windowEdit, closeShortcutTaken);
                continue;
            }
            const QString id = it.id;
            // The id is copied into the lambda, so each item sends its own command id.
            QAction* a = menu->addAction(it.label, [onMenu, id] { onMenu(id); });
            a->setObjectName(id);
            // The id is also stored as data and object name, so code can find an item by its
            // command.
            a->setData(id);
            // No Quit or About of the platform's own: keep macOS from moving items.
            a->setMenuRole(QAction::NoRole);
            // An accelerator that parseAccelerator cannot read leaves the item without a shortcut.
            if (auto keys = parseAccelerator(it.accelerator)) a->setShortcut(*keys);
            // Without a lookup, or when the lookup has no action for the id, the item stays
            // enabled and has no tooltip.
            if (const QAction* cmd = command ? command(id) : nullptr) mirror(a, cmd);
        }
    }
}

}  // namespace qz::host
