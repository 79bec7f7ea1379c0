// The key table: which row a key press meets first, and under which conditions.
#include <gtest/gtest.h>

#include "tests/window/qt_app.h"
#include "window/controller/key_table.h"

namespace qz {
namespace {

// Four contexts, listed in order: sheet, no sheet, a text field, and an open edit. The tests go by
// each context's fields as they are set here.
constexpr KeyContext kSheet{true, false, false};
constexpr KeyContext kNoSheet{false, false, false};
constexpr KeyContext kTextField{true, true, false};
constexpr KeyContext kEditing{true, false, true};

// Sets the third field, which the tests use as Cmd, leaves the text empty, and can add Shift.
KeyPress cmd(int key, bool shift = false) { return {key, {}, true, shift, false}; }
// The expected result for a key that runs the menu command with this id.
KeyResult menu(const char* id) { return {KeyAction::Menu, id}; }

TEST(KeyTable, GlobalRowsActEverywhere) {
    struct Case {
        KeyPress key;
        KeyResult result;
    };
    // Shifted variants of some keys keep the same row: Cmd+Shift+S still saves, and Cmd+Shift+Plus
    // still zooms in. Cmd+Shift+Z, however, redoes.
    const Case cases[] = {
        {cmd(Qt::Key_S), menu("file-save")},
        {cmd(Qt::Key_S, true), menu("file-save")},
        {cmd(Qt::Key_Z), menu("edit-undo")},
        {cmd(Qt::Key_Z, true), menu("edit-redo")},
        {cmd(Qt::Key_Y), menu("edit-redo")},
        {cmd(Qt::Key_F), menu("edit-find")},
        {cmd(Qt::Key_G), menu("edit-goto")},
        {cmd(Qt::Key_P), menu("file-page-setup")},
        {cmd(Qt::Key_N), menu("file-new")},
        {cmd(Qt::Key_O), menu("file-open")},
        {cmd(Qt::Key_Equal), menu("view-zoom-in")},
        {cmd(Qt::Key_Plus, true), menu("view-zoom-in")},
        {cmd(Qt::Key_Minus), menu("view-zoom-out")},
        {cmd(Qt::Key_0), menu("view-zoom-0")},
    };
    // Each global row must give the same result in all four contexts. The menu id is printed when
    // a row fails.
    for (const Case& c : cases)
        for (const KeyContext& ctx : {kSheet, kNoSheet, kTextField, kEditing})
            EXPECT_EQ(mapKey(c.key, ctx), c.result) << c.result.menuId.toStdString();
}

TEST(KeyTable, WithoutASheetOrInATextFieldTheRestGoesToTheControl) {
    // With no sheet, or with focus in a text field, sheet shortcuts and moves return Stop, while a
    // plain letter is not handled at all.
    for (const KeyContext& ctx : {kNoSheet, kTextField}) {
        EXPECT_EQ(mapKey(cmd(Qt::Key_B), ctx).action, KeyAction::Stop);
        EXPECT_EQ(mapKey(cmd(Qt::Key_C), ctx).action, KeyAction::Stop);
        EXPECT_EQ(mapKey({Qt::Key_Left}, ctx).action, KeyAction::Stop);
        // Here Shift+Space is Stop; on a sheet it would select rows.
        EXPECT_EQ(mapKey({Qt::Key_Space, " ", false, true}, ctx).action, KeyAction::Stop);  // a Shift+Space stays a space
        EXPECT_FALSE(mapKey({Qt::Key_A, "a"}, ctx).handled());
    }
}

TEST(KeyTable, FormattingAndClipboardKeysActEvenWhileEditingButMovesDoNot) {
    EXPECT_EQ(mapKey(cmd(Qt::Key_B), kEditing), menu("format-bold"));
    EXPECT_EQ(mapKey(cmd(Qt::Key_I), kSheet), menu("format-italic"));
    EXPECT_EQ(mapKey(cmd(Qt::Key_U), kSheet), menu("format-underline"));
    // Formatting and clipboard keys map in the editing context as well. Arrows, letters and
    // Shift+Space return Stop there.
    EXPECT_EQ(mapKey(cmd(Qt::Key_V), kEditing).action, KeyAction::Paste);
    EXPECT_EQ(mapKey(cmd(Qt::Key_X), kSheet).action, KeyAction::Cut);
    EXPECT_EQ(mapKey({Qt::Key_Down}, kEditing).action, KeyAction::Stop);
    EXPECT_EQ(mapKey({Qt::Key_A, "a"}, kEditing).action, KeyAction::Stop);
    EXPECT_EQ(mapKey({Qt::Key_Space, " ", false, true}, kEditing).action, KeyAction::Stop);
}

TEST(KeyTable, SheetKeys) {
    struct Case {
        KeyPress key;
        KeyAction action;
        int dr, dc;
    };
    const Case cases[] = {
        {{Qt::Key_Space, " ", false, true}, KeyAction::SelectRows, 0, 0},
        {{Qt::Key_Space, " ", true, true}, KeyAction::SelectColumns, 0, 0},
        {cmd(Qt::Key_Space), KeyAction::SelectColumns, 0, 0},
        {{Qt::Key_Up}, KeyAction::Move, -1, 0},
        {{Qt::Key_Right, "", true}, KeyAction::Move, 0, 1},
        {{Qt::Key_PageDown}, KeyAction::Move, 20, 0},
        {{Qt::Key_PageUp}, KeyAction::Move, -20, 0},
        {{Qt::Key_Home}, KeyAction::Home, 0, 0},
        {{Qt::Key_End}, KeyAction::End, 0, 0},
        {{Qt::Key_Tab}, KeyAction::Tab, 0, 1},
        {{Qt::Key_Backtab, "", false, true}, KeyAction::Tab, 0, -1},
        {{Qt::Key_Return}, KeyAction::OpenEdit, 0, 0},
        {{Qt::Key_F2}, KeyAction::OpenEdit, 0, 0},
        {{Qt::Key_Backspace}, KeyAction::Clear, 0, 0},
        {{Qt::Key_Delete}, KeyAction::Clear, 0, 0},
        {{Qt::Key_Space, " "}, KeyAction::TypeChar, 0, 0},
        {{Qt::Key_Eacute, "é"}, KeyAction::TypeChar, 0, 0},
    };
    for (const Case& c : cases) {
        const KeyResult r = mapKey(c.key, kSheet);
        EXPECT_EQ(r.action, c.action) << c.key.key;
        EXPECT_EQ(r.dr, c.dr) << c.key.key;
        EXPECT_EQ(r.dc, c.dc) << c.key.key;
    }
    EXPECT_EQ(mapKey({Qt::Key_X, "x"}, kSheet).text, "x");
    // The Shift state of a plain arrow is carried in the result.
    EXPECT_TRUE(mapKey({Qt::Key_Up, "", false, true}, kSheet).shift);
}

TEST(KeyTable, CmdPageKeysSwitchSheetsOnlyOutsideEditsAndFields) {
    // Cmd with the page keys switches sheets, with or without Shift. In the other three contexts
    // it returns Stop.
    EXPECT_EQ(mapKey(cmd(Qt::Key_PageDown), kSheet), menu("sheet-next"));
    EXPECT_EQ(mapKey(cmd(Qt::Key_PageUp), kSheet), menu("sheet-previous"));
    EXPECT_EQ(mapKey(cmd(Qt::Key_PageDown, true), kSheet), menu("sheet-next"));
    for (const KeyContext& ctx : {kEditing, kTextField, kNoSheet})
        EXPECT_EQ(mapKey(cmd(Qt::Key_PageUp), ctx).action, KeyAction::Stop);
}

TEST(KeyTable, CharactersWithCmdOrAltOrControlCodesTypeNothing) {
    // Alt+letter, a Cmd key with no row (K), Escape with its control-code text, and text of two
    // characters are all left unhandled.
    EXPECT_FALSE(mapKey({Qt::Key_A, "a", false, false, true}, kSheet).handled());
    EXPECT_FALSE(mapKey(cmd(Qt::Key_K), kSheet).handled());
    EXPECT_FALSE(mapKey({Qt::Key_Escape, "\x1b"}, kSheet).handled());
    EXPECT_FALSE(mapKey({Qt::Key_A, "ab"}, kSheet).handled());
}

}  // namespace
}  // namespace qz
