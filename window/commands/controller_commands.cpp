#include "window/commands/controller_commands.h"

#include "window/appearance/palettes.h"
#include "window/controller/document_controller.h"

namespace qz {

void defineControllerCommands(DocumentController& controller, CommandRegistry& commands) {
    DocumentController* c = &controller;
    commands.define("file-new", [c] { c->newWorkbook(); });
    commands.define("edit-undo", [c] { c->undo(); });
    commands.define("edit-redo", [c] { c->redo(); });
    commands.setEnabledWhen("edit-undo", [c] { return c->canUndo(); });
    commands.setEnabledWhen("edit-redo", [c] { return c->canRedo(); });
    commands.define("view-zoom-in", [c] { c->zoomIn(); });
    commands.define("view-zoom-out", [c] { c->zoomOut(); });
    commands.define("view-zoom-0", [c] { c->setZoomOverride(1); });
    commands.define("view-banded", [c] { c->toggleBandedRows(); });
    for (const char* choice : {"light", "dark", "system"}) {
        const QString arg = QString::fromLatin1(choice);
        commands.define("view-appearance-" + arg, [c, arg] { emit c->appearanceRequested(arg); });
    }
    for (const PaletteInfo& p : palettes()) {
        const QString id = p.id;
        commands.define("view-palette-" + id, [c, id] { emit c->paletteRequested(id); });
    }
    commands.define("window-new", [c] { c->newWindow(); });
    commands.define("sheet-next", [c] { c->selectSheet(c->activeSheetIndex() + 1); });
    commands.define("sheet-previous", [c] { c->selectSheet(c->activeSheetIndex() - 1); });
}

}  // namespace qz
