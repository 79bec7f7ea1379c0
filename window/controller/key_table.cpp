/*
 * Maps a key press and its focus context to one KeyResult by trying rows in a fixed order, and the
 * first match wins. Cmd shortcuts that work everywhere come first, then a Stop when no sheet is
 * open or a text field has focus. After that come sheet-only Cmd shortcuts, then a Stop while a
 * cell edit is open, then whole-row and whole-column selection and navigation keys. Last, a
 * printable character starts an edit. Moving a row therefore changes which keys reach the focused
 * control.
 */
#include "window/controller/key_table.h"

#include <QList>
#include <Qt>

namespace qz {

namespace {

// Builds a Menu result whose menuId is the given Latin-1 id; for example, menu("file-save") gives
// {Menu, "file-save"}.
KeyResult menu(const char* id) { return {KeyAction::Menu, QString::fromLatin1(id)}; }

// True only for text that is exactly one printable code point: empty text and strings of two or
// more code points are rejected.
bool isPrintableChar(const QString& text) {
    if (text.isEmpty()) return false;
    const auto ucs4 = text.toUcs4();
    if (ucs4.size() != 1) return false;
    return QChar::isPrint(ucs4[0]);
}

}  // namespace

KeyResult mapKey(const KeyPress& k, const KeyContext& ctx) {
    // Rows that act wherever the focus is, also inside the cell editor.
    if (k.cmd) {
        switch (k.key) {
            case Qt::Key_S: return menu("file-save");
            case Qt::Key_Z: return k.shift ? menu("edit-redo") : menu("edit-undo");
            case Qt::Key_Y: return menu("edit-redo");
            case Qt::Key_F: return menu("edit-find");
            case Qt::Key_G: return menu("edit-goto");
            case Qt::Key_P: return menu("file-page-setup");
            case Qt::Key_N: return menu("file-new");
            case Qt::Key_O: return menu("file-open");
            case Qt::Key_Equal:
            case Qt::Key_Plus: return menu("view-zoom-in");
            case Qt::Key_Minus: return menu("view-zoom-out");
            case Qt::Key_0: return menu("view-zoom-0");
            default: break;
        }
    }

    // Everything below needs an open sheet with the grid focused; Stop hands the key to the
    // focused control instead of leaving the default None.
    if (!ctx.hasSheet || ctx.inTextField) return {KeyAction::Stop};

    if (k.cmd) {
        switch (k.key) {
            case Qt::Key_B: return menu("format-bold");
            case Qt::Key_I: return menu("format-italic");
            case Qt::Key_U: return menu("format-underline");
            case Qt::Key_C: return {KeyAction::Copy};
            case Qt::Key_X: return {KeyAction::Cut};
            case Qt::Key_V: return {KeyAction::Paste};
            default: break;
        }
    }

    // While a cell edit is open, only the Cmd shortcuts above are taken from the editor; every
    // other key goes to it.
    if (ctx.editing) return {KeyAction::Stop};

    // Whole rows and columns come after the text-field check, so a space typed
    // with Shift held in a text field stays a space.
    if (k.key == Qt::Key_Space && k.cmd) return {KeyAction::SelectColumns};
    if (k.key == Qt::Key_Space && k.shift) return {KeyAction::SelectRows};

    KeyResult r;
    r.cmd = k.cmd;
    r.shift = k.shift;
    switch (k.key) {
        // The comma operator sets both fields; dr and dc count rows and columns, with negative
        // values toward the top and left.
        case Qt::Key_Up: r.action = KeyAction::Move, r.dr = -1; return r;
        case Qt::Key_Down: r.action = KeyAction::Move, r.dr = 1; return r;
        case Qt::Key_Left: r.action = KeyAction::Move, r.dc = -1; return r;
        case Qt::Key_Right: r.action = KeyAction::Move, r.dc = 1; return r;
        // With Cmd, Page Down and Page Up go to the next and previous sheet.
        case Qt::Key_PageDown:
            if (k.cmd) return menu("sheet-next");
            // Without Cmd, Page Down steps kPageRows rows, so from row 5 it targets row 25 before
            // any clamping.
            r.action = KeyAction::Move, r.dr = kPageRows;
            return r;
        case Qt::Key_PageUp:
            if (k.cmd) return menu("sheet-previous");
            r.action = KeyAction::Move, r.dr = -kPageRows;
            return r;
        case Qt::Key_Home: r.action = KeyAction::Home; return r;
        case Qt::Key_End: r.action = KeyAction::End; return r;
        // Braced fields follow KeyResult's order (action, menuId, dr, dc), so Tab gives dc = 1 and
        // Shift+Tab gives dc = -1.
        case Qt::Key_Tab: return {KeyAction::Tab, {}, 0, k.shift ? -1 : 1};
        case Qt::Key_Backtab: return {KeyAction::Tab, {}, 0, -1};
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F2: return {KeyAction::OpenEdit};
        case Qt::Key_Delete:
        case Qt::Key_Backspace: return {KeyAction::Clear};
        default: break;
    }
    // Cmd or Alt combinations that matched nothing above are never typed into a cell; the text
    // fills the seventh field, after dr, dc, cmd and shift.
    if (!k.cmd && !k.alt && isPrintableChar(k.text)) return {KeyAction::TypeChar, {}, 0, 0, false, false, k.text};
    return {};
}

}  // namespace qz
