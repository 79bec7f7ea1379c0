// Menu ids (the `app-menu` payload) to what the controller does with them.
// Ids whose features belong to later parts of the window route to `Handler`:
// the controller runs whatever handler has been registered for the id, and
// nothing while none has.
#pragma once

#include <QString>

namespace qz {

enum class MenuAction {
    None,  // unknown id, or a palette id that is not one of the seven
    New, Undo, Redo,
    ZoomIn, ZoomOut, ZoomReset,
    Banded,
    Appearance,  // arg: light, dark or system
    Palette,     // arg: the palette id
    NewWindow,
    Handler,     // a registered handler for the id
};

struct MenuRoute {
    MenuAction action = MenuAction::None;
    bool needsSheet = false;  // does nothing unless a workbook with an active sheet is open
    QString arg;
    bool operator==(const MenuRoute&) const = default;
};

MenuRoute routeMenu(const QString& id);

}  // namespace qz
