/*
 * Builds the entry lists for the grid's cell, row and column context menu and for the sheet-tab
 * menu. Registry-backed entries take their text, shortcut and enabled state from the controller's
 * command registry; the other entries call FormatCommands directly. The handlers capture the
 * controller and FormatCommands by pointer and the registry by reference, so all three must
 * outlive the returned entries.
 */
#include "window/menus/context_menus.h"

#include "window/commands/command_catalogue.h"

namespace qz {

namespace {
using E = ContextMenuEntry;

// An entry for one of the window's commands: its text, shortcut and handler.
E command(DocumentController& c, const char* id) {
    CommandRegistry& r = c.commands();
    const QString name = QString::fromLatin1(id);
    // The trailing flag is the negated enabled state, so a disabled command gives a disabled
    // entry; the handler holds the id by value and runs it through the registry.
    return E::item(name, r.text(name), [&r, name] { r.run(name); }, r.shortcutText(name), !r.isEnabled(name));
}

// Formats a fixed key combination as shortcut text, for entries that carry a shortcut but have no
// registry command.
QString keys(QKeyCombination combination) { return shortcutText(QKeySequence(combination)); }
}  // namespace

std::vector<ContextMenuEntry> cellMenuEntries(ContextKind kind, DocumentController& c, FormatCommands& f) {
    FormatCommands* fp = &f;
    DocumentController* cp = &c;
    // Paste Special is disabled when there is no internal clipboard or it holds nothing; plain
    // Paste takes its state from the registry instead.
    const bool noClipboard = !c.internalClipboard() || c.internalClipboard()->empty();
    std::vector<E> out{
        command(c, "edit-cut"),
        command(c, "edit-copy"),
        command(c, "edit-paste"),
        E::submenu("paste-special", "Paste Special",
                   {E::item("paste-values", "Values", [fp] { fp->pasteSpecial("values"); }),
                    E::item("paste-formats", "Formats", [fp] { fp->pasteSpecial("formats"); }),
                    E::item("paste-formulas", "Formulas", [fp] { fp->pasteSpecial("formulas"); }),
                    E::item("paste-transpose", "Transpose", [fp] { fp->pasteSpecial("transpose"); })},
                   noClipboard),
        E::separator(),
    };
    // Builds the Insert or Delete submenu. Each handler copies insert and the direction word,
    // because it runs long after this call returns.
    auto insertOrDelete = [&](bool insert) {
        auto cells = [fp, insert](const char* how) {
            return [fp, insert, how] { insert ? fp->insertCells(how) : fp->deleteCells(how); };
        };
        std::vector<E> items;
        const QString prefix = insert ? "insert-" : "delete-";
        // Row and column menus get a single whole-row or whole-column item. The cell menu gets two
        // shift directions (right and down for insert, left and up for delete) plus the entire row
        // and the entire column.
        if (kind == ContextKind::Row) {
            items.push_back(E::item(prefix + "rows", "Rows", cells("row")));
        } else if (kind == ContextKind::Column) {
            items.push_back(E::item(prefix + "columns", "Columns", cells("column")));
        } else {
            items.push_back(insert ? E::item("insert-right", "Shift cells right", cells("right"))
                                   : E::item("delete-left", "Shift cells left", cells("left")));
            items.push_back(insert ? E::item("insert-down", "Shift cells down", cells("down"))
                                   : E::item("delete-up", "Shift cells up", cells("up")));
            items.push_back(E::item(prefix + "row", "Entire row", cells("row")));
            items.push_back(E::item(prefix + "column", "Entire column", cells("column")));
        }
        return E::submenu(insert ? "insert" : "delete", insert ? "Insert" : "Delete", std::move(items));
    };
    out.push_back(insertOrDelete(true));
    out.push_back(insertOrDelete(false));
    out.push_back(E::submenu("clear", "Clear",
                             {E::item("clear-contents", "Clear Contents", [fp] { fp->clear("contents"); }),
                              E::item("clear-formats", "Clear Formats", [fp] { fp->clear("formats"); }),
                              E::item("clear-all", "Clear All", [fp] { fp->clear("all"); })}));
    out.push_back(E::separator());
    out.push_back(E::item("row-height", "Row Height…", [fp] { fp->menuRowHeight(); }));
    out.push_back(E::item("column-width", "Column Width…", [fp] { fp->menuColumnWidth(); }));
    // AutoFit follows the menu kind: columns for a column menu, rows for a row menu, and both for
    // a cell menu.
    out.push_back(E::item("autofit", "AutoFit", [fp, kind] {
        if (kind == ContextKind::Column) return fp->autoFitColumns();
        if (kind == ContextKind::Row) return fp->autoFitRows();
        fp->autoFitBoth();
    }));
    // The label names what is hidden; the handler passes the same kind to hide.
    const char* hideLabel = kind == ContextKind::Column ? "Hide Columns" : kind == ContextKind::Row ? "Hide Rows" : "Hide";
    out.push_back(E::item("hide", hideLabel, [fp, kind] { fp->hide(kind); }));
    out.push_back(E::item("unhide", "Unhide", [fp] { fp->unhide(); }));
    out.push_back(E::separator());
    out.push_back(E::item("sort-asc", "Sort A to Z", [fp] { fp->sortLastRange(true); }));
    out.push_back(E::item("sort-desc", "Sort Z to A", [fp] { fp->sortLastRange(false); }));
    out.push_back(E::item("filter", "Filter", [fp] { fp->toggleFilter(); }));
    out.push_back(E::item("format-cells", "Format Cells…",
                          [cp] { cp->setStatus(QStringLiteral("Use the toolbar to format the selection.")); },
                          keys(Qt::CTRL | Qt::Key_1)));
    out.push_back(E::separator());
    out.push_back(E::item("new-comment", "New Comment", {}, {}, true));
    out.push_back(E::item("hyperlink", "Hyperlink…", {}, keys(Qt::CTRL | Qt::Key_K), true));
    return out;
}

std::vector<ContextMenuEntry> sheetTabMenuEntries(int index, DocumentController& c, FormatCommands& f) {
    FormatCommands* fp = &f;
    // Without a workbook, count is 0, which disables Delete and both moves for any index.
    const int count = c.workbook() ? static_cast<int>(c.workbook()->sheetCount()) : 0;
    const bool onlySheet = count < 2;
    // Move Left is disabled on the first tab and Move Right on the last: with 3 sheets, index 2
    // gives index+1 = 3 ≥ 3. Delete is disabled while fewer than two sheets exist.
    return {
        E::item("rename", "Rename", [fp, index] { fp->renameSheet(index); }),
        E::item("insert", "Insert", [fp, index] { fp->insertSheet(index); }),
        E::item("duplicate", "Duplicate", [fp, index] { fp->duplicateSheet(index); }),
        E::item("delete", "Delete", [fp, index] { fp->deleteSheet(index); }, {}, onlySheet),
        E::item("move-left", "Move Left", [fp, index] { fp->moveSheet(index, index - 1); }, {}, index <= 0),
        E::item("move-right", "Move Right", [fp, index] { fp->moveSheet(index, index + 1); }, {}, index + 1 >= count),
        E::item("tab-color", "Tab Color…", [fp, index] { fp->tabColor(index); }),
    };
}

}  // namespace qz
