// What Go To and Find & Replace do to the window's document; each answers
// the text its dialog shows.
#pragma once

#include <QString>

#include "window/controller/document_controller.h"

namespace qz {

inline const QString kGoToHint = QStringLiteral("Enter a cell such as F30.");

// Selects the cell or rectangle the text names; otherwise sets kGoToHint as the status.
void goToText(DocumentController& c, const QString& text);

// "Found at {A1}" or "No matches".
QString findNextCommand(DocumentController& c, const QString& text, bool matchCase);
// "Replaced at {A1}" or "No matches"; the active cell itself is tried first.
QString replaceCommand(DocumentController& c, const QString& text, const QString& replacement, bool matchCase);
// "Replaced {n} time(s)"; one edit even when nothing changes.
QString replaceAllCommand(DocumentController& c, const QString& text, const QString& replacement, bool matchCase);

}  // namespace qz
