// The context menus of cells and headers and of sheet tabs: their items,
// shortcut texts and enabled rules, each item bound to its command.
#pragma once

#include <vector>

#include "window/appearance/context_menu.h"
#include "window/controller/document_controller.h"
#include "window/grid/grid_requests.h"
#include "window/ribbon/format_commands.h"

namespace qz {

// The right click does not change the selection: the commands act on it.
std::vector<ContextMenuEntry> cellMenuEntries(ContextKind kind, DocumentController& c, FormatCommands& f);
// The clicked sheet is made active before the menu opens.
std::vector<ContextMenuEntry> sheetTabMenuEntries(int index, DocumentController& c, FormatCommands& f);

}  // namespace qz
