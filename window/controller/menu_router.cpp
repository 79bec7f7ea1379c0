/*
 * Resolves a menu id to a MenuRoute. It first looks the id up in a fixed static table; failing
 * that, it accepts view-palette-X only when findPalette knows X. Any other id gets the default
 * route with action None. The needsSheet flag and the argument travel with the route, so the
 * caller decides whether and how to run it.
 */
#include "window/controller/menu_router.h"

#include <QHash>

#include "window/appearance/palettes.h"

namespace qz {

MenuRoute routeMenu(const QString& id) {
    // Built once, on the first call. Fields are action, needsSheet and arg; entries that give only
    // the action leave needsSheet false, so file-save routes without an open sheet while
    // format-bold needs one.
    static const QHash<QString, MenuRoute> table = {
        {"file-new", {MenuAction::New}},
        {"file-new-template", {MenuAction::Handler}},
        {"file-open", {MenuAction::Handler}},
        {"file-open-recent", {MenuAction::Handler}},
        {"file-save", {MenuAction::Handler}},
        {"file-save-as", {MenuAction::Handler}},
        {"file-print", {MenuAction::Handler}},
        {"file-page-setup", {MenuAction::Handler}},
        {"edit-undo", {MenuAction::Undo}},
        {"edit-redo", {MenuAction::Redo}},
        {"edit-find", {MenuAction::Handler}},
        {"edit-replace", {MenuAction::Handler}},
        {"edit-goto", {MenuAction::Handler}},
        {"format-bold", {MenuAction::Handler, true}},
        {"format-italic", {MenuAction::Handler, true}},
        {"format-underline", {MenuAction::Handler, true}},
        {"format-scale-2", {MenuAction::Handler, true}},
        {"format-scale-3", {MenuAction::Handler, true}},
        {"format-scale-clear", {MenuAction::Handler, true}},
        {"view-zoom-in", {MenuAction::ZoomIn}},
        {"view-zoom-out", {MenuAction::ZoomOut}},
        {"view-zoom-0", {MenuAction::ZoomReset}},
        {"view-freeze", {MenuAction::Handler, true}},
        {"view-freeze-row", {MenuAction::Handler, true}},
        {"view-freeze-col", {MenuAction::Handler, true}},
        {"view-unfreeze", {MenuAction::Handler, true}},
        {"view-banded", {MenuAction::Banded, true}},
        {"view-appearance-light", {MenuAction::Appearance, false, "light"}},
        {"view-appearance-dark", {MenuAction::Appearance, false, "dark"}},
        {"view-appearance-system", {MenuAction::Appearance, false, "system"}},
        {"data-edit-links", {MenuAction::Handler}},
        {"data-import-csv", {MenuAction::Handler, true}},
        {"data-pivot", {MenuAction::Handler, true}},
        {"data-validation", {MenuAction::Handler, true}},
        {"insert-quick-chart", {MenuAction::Handler, true}},
        {"window-new", {MenuAction::NewWindow}},
        {"help-tips", {MenuAction::Handler}},
        {"help-account", {MenuAction::Handler}},
        {"help-about", {MenuAction::Handler}},
    };
    // Exact ids are tried first, so a listed id never reaches the palette prefix test.
    if (auto it = table.constFind(id); it != table.constEnd()) return *it;
    static const QString palettePrefix = QStringLiteral("view-palette-");
    if (id.startsWith(palettePrefix)) {
        // For view-palette-X the argument is X. An X that findPalette does not know falls through
        // to None rather than giving a Palette route with a bad id.
        const QString palette = id.mid(palettePrefix.size());
        if (findPalette(palette)) return {MenuAction::Palette, false, palette};
    }
    return {};
}

}  // namespace qz
