// The commands the document controller carries out itself: new workbook
// and window, history, zoom, banded rows, appearance and palette, sheet switching.
#pragma once

namespace qz {

class DocumentController;
class CommandRegistry;

void defineControllerCommands(DocumentController& controller, CommandRegistry& commands);

}  // namespace qz
