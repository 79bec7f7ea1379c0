/*
 * Builds once the fixed list of window commands and turns accelerator texts into key sequences.
 * build joins three parts in menu order: fixed rows, one row per palette, then the remaining rows
 * with the clipboard and sheet commands last. commandCatalogue keeps the result in a
 * function-local static, so palettes() is read only on first use. findCommandInfo searches that
 * list, and parseAccelerator and shortcutText convert between accelerator text and QKeySequence.
 */
#include "window/commands/command_catalogue.h"

#include "window/appearance/palettes.h"
#include "window/host/app_config.h"

namespace qz {

namespace {

// The id and accelerator are read as Latin-1 and the menu text as UTF-8, since texts hold
// characters such as "…".
CommandInfo row(const char* id, const char* text, const char* accel = "", bool needsSheet = false) {
    return {QString::fromLatin1(id), QString::fromUtf8(text), QString::fromLatin1(accel), needsSheet};
}
// Same as row, with needsSheet set.
CommandInfo sheetRow(const char* id, const char* text, const char* accel = "") { return row(id, text, accel, true); }

std::vector<CommandInfo> build() {
    std::vector<CommandInfo> rows{
        row("file-new", "New", "CmdOrCtrl+N"),
        row("file-new-template", "New from Template…"),
        row("file-open", "Open…", "CmdOrCtrl+O"),
        row("file-open-recent", "Open Recent…"),
        row("file-save", "Save", "CmdOrCtrl+S"),
        row("file-save-as", "Save As…", "CmdOrCtrl+Shift+S"),
        row("file-print", "Print…", "CmdOrCtrl+P"),
        row("file-page-setup", "Page Setup…"),
        row("edit-undo", "Undo", "CmdOrCtrl+Z"),
        row("edit-redo", "Redo", "CmdOrCtrl+Shift+Z"),
        row("edit-find", "Find…", "CmdOrCtrl+F"),
        row("edit-replace", "Find and Replace…", "CmdOrCtrl+H"),
        row("edit-goto", "Go To…", "CmdOrCtrl+G"),
        row("view-zoom-in", "Zoom In", "CmdOrCtrl+Plus"),
        row("view-zoom-out", "Zoom Out", "CmdOrCtrl+-"),
        row("view-zoom-0", "Actual Size", "CmdOrCtrl+0"),
        sheetRow("view-freeze", "Freeze Panes"),
        sheetRow("view-freeze-row", "Freeze First Row"),
        sheetRow("view-freeze-col", "Freeze First Column"),
        sheetRow("view-unfreeze", "Unfreeze Panes"),
        sheetRow("view-banded", "Banded Rows"),
        row("view-appearance-light", "Light Appearance"),
        row("view-appearance-dark", "Dark Appearance"),
        row("view-appearance-system", "System Appearance"),
    };
    for (const PaletteInfo& p : palettes())
        rows.push_back({QStringLiteral("view-palette-") + p.id, QStringLiteral("Theme: ") + p.label, {}, false});
    const std::vector<CommandInfo> rest{
        sheetRow("format-bold", "Bold", "CmdOrCtrl+B"),
        sheetRow("format-italic", "Italic", "CmdOrCtrl+I"),
        sheetRow("format-underline", "Underline", "CmdOrCtrl+U"),
        sheetRow("format-scale-2", "2-Color Scale"),
        sheetRow("format-scale-3", "3-Color Scale"),
        sheetRow("format-scale-clear", "Clear Color Scale"),
        row("data-edit-links", "Edit Links…"),
        sheetRow("data-import-csv", "Import CSV…"),
        sheetRow("data-pivot", "Pivot Summary…"),
        sheetRow("data-validation", "Data Validation…"),
        sheetRow("insert-quick-chart", "Quick Chart"),
        row("window-new", "New Window", "CmdOrCtrl+Shift+N"),
        row("help-tips", "Show Tips"),
        row("help-account", "Orvanta Account…"),
        {QStringLiteral("help-about"), QStringLiteral("About ") + QString::fromLatin1(app::kProductName), {}, false},
        // The sheet's clipboard and sheet switching: keys, the ribbon and the
        // context menus run these; the menu's standard edit items reach them
        // when the focus is not in a text control.
        sheetRow("edit-cut", "Cut", "CmdOrCtrl+X"),
        sheetRow("edit-copy", "Copy", "CmdOrCtrl+C"),
        sheetRow("edit-paste", "Paste", "CmdOrCtrl+V"),
        sheetRow("edit-select-all", "Select All", "CmdOrCtrl+A"),
        sheetRow("sheet-next", "Next Sheet", "CmdOrCtrl+PgDown"),
        sheetRow("sheet-previous", "Previous Sheet", "CmdOrCtrl+PgUp"),
    };
    rows.insert(rows.end(), rest.begin(), rest.end());
    return rows;
}

}  // namespace

const std::vector<CommandInfo>& commandCatalogue() {
    // The static is initialised once on first call, so the references and pointers handed out stay
    // valid for the rest of the program.
    static const std::vector<CommandInfo> rows = build();
    return rows;
}

const CommandInfo* findCommandInfo(const QString& id) {
    // A linear search returns the first row with the id, or nullptr for an unknown id.
    for (const CommandInfo& info : commandCatalogue())
        if (info.id == id) return &info;
    return nullptr;
}

std::optional<QKeySequence> parseAccelerator(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    // "+" separates parts; a "+" key is written "Plus" (or as a trailing "++").
    QString rest = text;
    QString key;
    // "CmdOrCtrl++" gives key "+" and modifiers "CmdOrCtrl". Otherwise the text splits at the last
    // "+": "CmdOrCtrl+Shift+S" gives key "S" and modifiers "CmdOrCtrl+Shift", and text without "+"
    // is all key with no modifiers.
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
        // Modifier names are matched without regard to case; any unknown name makes the whole text
        // unreadable instead of giving a partial shortcut.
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
    // Text ending in a single "+", such as "Ctrl+", leaves an empty key.
    if (key.isEmpty()) return std::nullopt;
    if (key.compare(QLatin1String("Plus"), Qt::CaseInsensitive) == 0) key = QStringLiteral("+");
    const QKeySequence single = QKeySequence::fromString(key, QKeySequence::PortableText);
    // The key part must read as exactly one known key with no modifiers of its own, so
    // "CmdOrCtrl+Plus" becomes Ctrl and "+", and "CmdOrCtrl+PgDown" Ctrl and Page Down.
    if (single.count() != 1 || single[0].key() == Qt::Key_unknown || single[0].keyboardModifiers() != Qt::NoModifier)
        return std::nullopt;
    return QKeySequence(QKeyCombination(Qt::KeyboardModifiers(mods), single[0].key()));
}

// NativeText gives the platform's own spelling and symbols.
QString shortcutText(const QKeySequence& keys) { return keys.toString(QKeySequence::NativeText); }

}  // namespace qz
