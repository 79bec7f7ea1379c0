// The native menu bar: its table of submenus and the window commands they
// show, and building it into a window's QMenuBar. A custom item emits its
// command's id (`app-menu`) and shows the command's enabled state;
// predefined items act directly on the focused widget.
#pragma once

#include <QKeySequence>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

#include "window/commands/command_catalogue.h"

class QAction;
class QMenuBar;
class QWidget;

namespace qz::host {

enum class Predefined { None, Separator, Cut, Copy, Paste, SelectAll, Minimize, Zoom, CloseWindow };

struct MenuItem {
    Predefined kind = Predefined::None;  // None: a custom item with an id
    QString id;
    QString label;
    QString accelerator;  // e.g. "CmdOrCtrl+Shift+S"; empty: none
};

struct Submenu {
    QString title;
    QVector<MenuItem> items;
};

// The menu in order; `productName` completes the label of `help-about`.
QVector<Submenu> nativeMenuTable(const QString& productName);

using qz::parseAccelerator;

// What the predefined edit items do when the focused widget is not a text
// control: the window's own cut, copy, paste and select-all handling.
using StandardEditFn = std::function<void(Predefined)>;

// The window's command behind an id (null: none), whose state an item shows.
using CommandLookup = std::function<const QAction*(const QString& id)>;

// Builds the table into `bar` for `window`; `onMenu` receives custom ids.
void buildNativeMenu(QMenuBar* bar, QWidget* window, const QString& productName,
                     const std::function<void(const QString&)>& onMenu, const StandardEditFn& windowEdit,
                     const CommandLookup& command = {});

}  // namespace qz::host
