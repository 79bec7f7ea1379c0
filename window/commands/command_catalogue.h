// The window's named commands: id, menu text and accelerator, and whether
// the command needs an open sheet. The native menu, the ribbon, the key
// table and the context menus all name commands by these ids.
#pragma once

#include <QKeySequence>
#include <QString>
#include <optional>
#include <vector>

namespace qz {

struct CommandInfo {
    QString id;
    QString text;         // the menu text
    QString accelerator;  // e.g. "CmdOrCtrl+Shift+S"; empty: none
    bool needsSheet = false;
};

// Every command with a menu text, in menu order, then the clipboard commands.
const std::vector<CommandInfo>& commandCatalogue();
const CommandInfo* findCommandInfo(const QString& id);

// "CmdOrCtrl+Shift+S" → Ctrl+Shift+S (Command on macOS). Nothing when the text
// cannot be read, which leaves the command without a shortcut.
std::optional<QKeySequence> parseAccelerator(const QString& text);

// A shortcut as the platform writes it ("Ctrl+X" on Linux and Windows, "⌘X" on macOS).
QString shortcutText(const QKeySequence& keys);

}  // namespace qz
