#include "src/native_menu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QWidget>

namespace qz::host {

namespace {

MenuItem item(const char* id, const char* label, const char* accel = "") {
    return {Predefined::None, QString::fromLatin1(id), QString::fromUtf8(label), QString::fromLatin1(accel)};
}
MenuItem sep() { return {Predefined::Separator, {}, {}, {}}; }
MenuItem pre(Predefined kind, const char* label = "") { return {kind, {}, QString::fromUtf8(label), {}}; }

}  // namespace

QVector<Submenu> nativeMenuTable(const QString& productName) {
    MenuItem about = item("help-about", "");
    about.label = QStringLiteral("About ") + productName;
    return {
        {"File",
         {item("file-new", "New", "CmdOrCtrl+N"), item("file-new-template", "New from Template…"),
          item("file-open", "Open…", "CmdOrCtrl+O"), item("file-open-recent", "Open Recent…"), sep(),
          item("file-save", "Save", "CmdOrCtrl+S"), item("file-save-as", "Save As…", "CmdOrCtrl+Shift+S"),
          item("file-print", "Print…", "CmdOrCtrl+P"), item("file-page-setup", "Page Setup…"), sep(),
          pre(Predefined::CloseWindow, "Close")}},
        {"Edit",
         {item("edit-undo", "Undo", "CmdOrCtrl+Z"), item("edit-redo", "Redo", "CmdOrCtrl+Shift+Z"), sep(),
          pre(Predefined::Cut), pre(Predefined::Copy), pre(Predefined::Paste), pre(Predefined::SelectAll), sep(),
          item("edit-find", "Find…", "CmdOrCtrl+F"), item("edit-replace", "Find and Replace…", "CmdOrCtrl+H"),
          item("edit-goto", "Go To…", "CmdOrCtrl+G")}},
        {"View",
         {item("view-zoom-in", "Zoom In", "CmdOrCtrl+Plus"), item("view-zoom-out", "Zoom Out", "CmdOrCtrl+-"),
          item("view-zoom-0", "Actual Size", "CmdOrCtrl+0"), sep(), item("view-freeze", "Freeze Panes"),
          item("view-freeze-row", "Freeze First Row"), item("view-freeze-col", "Freeze First Column"),
          item("view-unfreeze", "Unfreeze Panes"), item("view-banded", "Banded Rows"), sep(),
          item("view-appearance-light", "Light Appearance"), item("view-appearance-dark", "Dark Appearance"),
          item("view-appearance-system", "System Appearance"), sep(),
          item("view-palette-valtrix", "Theme: Valtrix"), item("view-palette-warm", "Theme: Warm"),
          item("view-palette-windows", "Theme: Windows"), item("view-palette-mac", "Theme: Mac"),
          item("view-palette-pineapple", "Theme: Pineapple"), item("view-palette-matrix", "Theme: Matrix"),
          item("view-palette-miami", "Theme: Miami")}},
        {"Format",
         {item("format-bold", "Bold", "CmdOrCtrl+B"), item("format-italic", "Italic", "CmdOrCtrl+I"),
          item("format-underline", "Underline", "CmdOrCtrl+U"), sep(), item("format-scale-2", "2-Color Scale"),
          item("format-scale-3", "3-Color Scale"), item("format-scale-clear", "Clear Color Scale")}},
        {"Data",
         {item("data-edit-links", "Edit Links…"), sep(), item("data-import-csv", "Import CSV…"),
          item("data-pivot", "Pivot Summary…"), item("data-validation", "Data Validation…")}},
        {"Insert", {item("insert-quick-chart", "Quick Chart")}},
        {"Window",
         {item("window-new", "New Window", "CmdOrCtrl+Shift+N"), sep(), pre(Predefined::Minimize),
          pre(Predefined::Zoom), sep(), pre(Predefined::CloseWindow, "Close")}},
        {"Help", {item("help-tips", "Show Tips"), item("help-account", "Orvanta Account…"), about}},
    };
}

std::optional<QKeySequence> parseAccelerator(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // "+" separates parts; a "+" key is written "Plus" (or as a trailing "++").
    QString rest = text;
    QString key;
    if (rest.endsWith(QLatin1String("++"))) {
        key = QStringLiteral("+");
        rest.chop(2);
    } else {
        const int cut = rest.lastIndexOf(QLatin1Char('+'));
        key = rest.mid(cut + 1);
        rest = cut < 0 ? QString() : rest.left(cut);
    }
    int mods = 0;
    if (!rest.isEmpty()) {
        for (const QString& part : rest.split(QLatin1Char('+'))) {
            const QString p = part.toLower();
            // Qt::CTRL is the Command key on macOS and Control elsewhere.
            if (p == "cmdorctrl" || p == "commandorcontrol" || p == "ctrl" || p == "control" || p == "cmd" ||
                p == "command")
                mods |= Qt::CTRL;
            else if (p == "shift") mods |= Qt::SHIFT;
            else if (p == "alt" || p == "option") mods |= Qt::ALT;
            else if (p == "super" || p == "meta") mods |= Qt::META;
            else return std::nullopt;
        }
    }
    if (key.isEmpty()) return std::nullopt;
    if (key.compare(QLatin1String("Plus"), Qt::CaseInsensitive) == 0) key = QStringLiteral("+");
    const QKeySequence single = QKeySequence::fromString(key, QKeySequence::PortableText);
    if (single.count() != 1 || single[0].key() == Qt::Key_unknown || single[0].keyboardModifiers() != Qt::NoModifier)
        return std::nullopt;
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(mods), single[0].key()));
}

namespace {

// Runs a text control's own cut/copy/paste/select-all; false when the focused
// widget is not a text control.
bool textControlEdit(Predefined kind) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return false;
    const char* slot = kind == Predefined::Cut ? "cut" : kind == Predefined::Copy ? "copy"
                     : kind == Predefined::Paste ? "paste" : "selectAll";
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfSlot(signature.constData()) < 0) return false;
    return QMetaObject::invokeMethod(focus, slot);
}

QAction* predefinedAction(QMenu* menu, const MenuItem& it, QWidget* window, const StandardEditFn& windowEdit,
                          bool& closeShortcutTaken) {
    auto edit = [windowEdit](Predefined kind) {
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
            a = menu->addAction(QObject::tr("Minimize"), window, &QWidget::showMinimized);
#ifdef Q_OS_MACOS
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
#endif
            break;
        case Predefined::Zoom:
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

}  // namespace

void buildNativeMenu(QMenuBar* bar, QWidget* window, const QString& productName,
                     const std::function<void(const QString&)>& onMenu, const StandardEditFn& windowEdit) {
    bool closeShortcutTaken = false;
    for (const Submenu& sub : nativeMenuTable(productName)) {
        QMenu* menu = bar->addMenu(sub.title);
        menu->setObjectName(QStringLiteral("menu-") + sub.title.toLower());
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
            QAction* a = menu->addAction(it.label, [onMenu, id] { onMenu(id); });
            a->setObjectName(id);
            a->setData(id);
            // No Quit or About of the platform's own: keep macOS from moving items.
            a->setMenuRole(QAction::NoRole);
            if (auto keys = parseAccelerator(it.accelerator)) a->setShortcut(*keys);
        }
    }
}

}  // namespace qz::host
