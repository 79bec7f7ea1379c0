/*
 * Binds the document controller's own operations to command ids in the registry, each handler
 * holding a pointer to the controller. Undo and redo also get enabled-state predicates, which the
 * registry re-reads on refresh. The appearance and palette commands only emit request signals
 * carrying their choice. The quick chart command plans and inserts its chart inside one edit and
 * reports the plan's status.
 */
#include "window/commands/controller_commands.h"

#include "engine/edits/charts.h"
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
    // Zoom is a factor, so 1 is 100 percent; it goes through setZoomOverride, so it is clamped and
    // stored like any other zoom.
    commands.define("view-zoom-0", [c] { c->setZoomOverride(1); });
    commands.define("view-banded", [c] { c->toggleBandedRows(); });
    // This gives the ids view-appearance-light, view-appearance-dark and view-appearance-system,
    // each capturing its own copy of the choice.
    for (const char* choice : {"light", "dark", "system"}) {
        const QString arg = QString::fromLatin1(choice);
        commands.define("view-appearance-" + arg, [c, arg] { emit c->appearanceRequested(arg); });
    }
    // Each palette gets one command, named "view-palette-" plus the palette's id.
    for (const PaletteInfo& p : palettes()) {
        const QString id = p.id;
        commands.define("view-palette-" + id, [c, id] { emit c->paletteRequested(id); });
    }
    commands.define("window-new", [c] { c->newWindow(); });
    // One edit even when the selection gives no chart.
    commands.define("insert-quick-chart", [c] {
        // Without a workbook nothing runs, and the status is left as it was.
        if (!c->workbook()) return;
        const auto sheet = static_cast<std::size_t>(c->activeSheetIndex());
        const CellRange range = c->selection().ranges.back();
        std::string status;
        // Planning happens inside the mutator, so it reads the workbook being edited, and the
        // plan's status is carried out by reference.
        c->edit([&](Workbook& wb) {
            QuickChartPlan plan = planQuickChart(wb.sheet(sheet), range);
            status = plan.status;
            if (!plan.chart) return;
            Sheet& s = wb.mutSheet(sheet);
            s.charts.mut().push_back(std::move(*plan.chart));
            s.dirtyDrawings = true;
        });
        c->setStatus(QString::fromStdString(status));
    });
    // selectSheet ignores indexes out of range, so "next" on the last sheet and "previous" on the
    // first do nothing.
    commands.define("sheet-next", [c] { c->selectSheet(c->activeSheetIndex() + 1); });
    commands.define("sheet-previous", [c] { c->selectSheet(c->activeSheetIndex() - 1); });
}

}  // namespace qz
