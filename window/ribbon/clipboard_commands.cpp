// Copy, Cut, Paste and Paste Special with the window's internal clipboard
// and the system clipboard.
#include <QApplication>
#include <QClipboard>
#include <QMimeData>

#include "engine/edits/clipboard.h"
#include "window/ribbon/format_commands.h"

namespace qz {

void FormatCommands::copy() { copyOrCut(false); }

void FormatCommands::cut() { copyOrCut(true); }

void FormatCommands::copyOrCut(bool cut) {
    const Sheet* sheet = c_.activeSheet();
    if (!sheet) return;
    const Selection sel = c_.selection();
    CopyResult result;
    if (cut) {
        const std::size_t index = sheetIndex();
        c_.edit([&](Workbook& wb) { result = copyCells(wb.mutSheet(index), sel, true); });
    } else {
        Sheet scratch = *sheet;  // copying never changes the sheet; the copy shares its cells
        result = copyCells(scratch, sel, false);
    }
    c_.setInternalClipboard(result.clipboard);
    clipboardText_ = QString::fromStdString(result.text);
    if (QClipboard* system = QApplication::clipboard()) system->setText(clipboardText_);
    c_.setStatus(cut ? QStringLiteral("Cut") : QStringLiteral("Copied"));
}

void FormatCommands::paste() {
    if (!c_.cellsEditable()) return;
    const QMimeData* data = QApplication::clipboard() ? QApplication::clipboard()->mimeData() : nullptr;
    const QString systemText = data ? data->text() : QString();
    // Text copied in another program since our last copy is the newer
    // clipboard: pasting the older cells over it would surprise the user.
    const bool systemIsNewer = data && (data->hasText() || data->hasHtml()) && systemText != clipboardText_;
    const auto& internal = c_.internalClipboard();
    if (internal && !internal->empty() && !systemIsNewer) {
        const Clipboard block = *internal;
        const CellAddress at = c_.selection().active;
        const std::size_t index = sheetIndex();
        c_.edit([&](Workbook& wb) { pasteCells(wb.mutSheet(index), at, block); });
        c_.setStatus(QStringLiteral("Pasted"));
        return;
    }
    if (!data) return;
    std::optional<std::string> html;
    if (data->hasHtml()) html = data->html().toStdString();
    c_.pasteFromSystem(html, systemText.toStdString());
}

void FormatCommands::pasteSpecial(const std::string& mode) {
    const auto& internal = c_.internalClipboard();
    if (!internal || internal->empty() || !c_.cellsEditable()) return;
    const Clipboard block = *internal;
    const CellAddress at = c_.selection().active;
    const std::size_t index = sheetIndex();
    c_.edit([&](Workbook& wb) { qz::pasteSpecial(wb.mutSheet(index), at.row, at.col, block, mode); });
    c_.setStatus(QStringLiteral("Pasted"));
}

}  // namespace qz
