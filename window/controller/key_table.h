// The window's key handler as a table: which action a key press leads to, in
// the order the rows are tried. Pure, so the order and conditions are tested
// without widgets; the window turns Qt key events into KeyPress records.
#pragma once

#include <QString>

namespace qz {

struct KeyPress {
    int key = 0;      // Qt::Key
    QString text;     // the typed text, if any
    bool cmd = false; // Command or Control
    bool shift = false;
    bool alt = false;
};

struct KeyContext {
    bool hasSheet = false;     // a workbook with an active sheet is open
    bool inTextField = false;  // focus in a text field, text area or list box
    bool editing = false;      // a cell edit is open
};

enum class KeyAction {
    None,           // no row matched: the key keeps its default action
    Stop,           // the key goes to the focused control
    Menu,           // the same operation as the menu id in `menuId`
    SelectRows,     // whole rows of the last range
    SelectColumns,  // whole columns of the last range
    Copy, Cut, Paste,
    Move,           // arrows and Page Up/Down: by (dr, dc), to the edge with cmd
    Home, End,
    Tab,            // one column by dc, always a single cell
    OpenEdit,       // edit the active cell's content
    Clear,          // clear the contents of the last range
    TypeChar,       // start an edit holding `text`
};

struct KeyResult {
    KeyAction action = KeyAction::None;
    QString menuId;
    int dr = 0, dc = 0;
    bool cmd = false, shift = false;
    QString text;
    bool operator==(const KeyResult&) const = default;
    // Whether the key's own default action is suppressed.
    bool handled() const { return action != KeyAction::None && action != KeyAction::Stop; }
};

inline constexpr int kPageRows = 20;

KeyResult mapKey(const KeyPress& key, const KeyContext& context);

}  // namespace qz
