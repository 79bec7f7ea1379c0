// The sheet tab menu: rename, insert, duplicate, delete, move and tab colour.
#include "engine/edits/sheets.h"
#include "window/ribbon/format_commands.h"
#include "window/ribbon/vocabulary.h"

namespace qz {

namespace {
// True only when a workbook is loaded and the index lies in [0, sheetCount). The negative test
// runs before the cast to size_t, where -1 would otherwise wrap to a huge value that the bound
// could not catch. With three sheets, indices 0 to 2 pass, while 3 and -1 fail.
bool validSheet(const DocumentController& c, int index) {
    return c.workbook() && index >= 0 && static_cast<std::size_t>(index) < c.workbook()->sheetCount();
}
}  // namespace

void FormatCommands::renameSheet(int index) {
    if (!validSheet(c_, index)) return;
    const QString name = QString::fromStdString(c_.workbook()->sheet(static_cast<std::size_t>(index)).name);
    // The bounds check is repeated inside the edit because the new name comes through the prompt's
    // callback, and the workbook may have lost sheets since the prompt opened.
    ask({QStringLiteral("Rename Sheet"), QStringLiteral("Name"), name}, [this, index](const QString& text) {
        const std::string wanted = text.toStdString();
        c_.edit([&](Workbook& wb) {
            if (static_cast<std::size_t>(index) < wb.sheetCount()) qz::renameSheet(wb, static_cast<std::size_t>(index), wanted);
        });
    });
}

void FormatCommands::insertSheet(int index) {
    if (!validSheet(c_, index)) return;
    c_.edit([&](Workbook& wb) { qz::insertSheet(wb, static_cast<std::size_t>(index)); });
}

void FormatCommands::duplicateSheet(int index) {
    if (!validSheet(c_, index)) return;
    c_.edit([&](Workbook& wb) { qz::duplicateSheet(wb, static_cast<std::size_t>(index)); });
}

void FormatCommands::deleteSheet(int index) {
    // Deleting needs at least two sheets, so the workbook always keeps one.
    if (!validSheet(c_, index) || c_.workbook()->sheetCount() < 2) return;
    // The controller moves the active index back when it lies past the end.
    c_.edit([&](Workbook& wb) { qz::deleteSheet(wb, static_cast<std::size_t>(index)); });
}

void FormatCommands::moveSheet(int from, int to) {
    // Both ends must name existing sheets, and a move onto itself is ignored, so no edit is
    // recorded for it.
    if (!validSheet(c_, from) || !validSheet(c_, to) || from == to) return;
    c_.edit([&](Workbook& wb) { qz::moveSheet(wb, static_cast<std::size_t>(from), static_cast<std::size_t>(to)); });
    c_.selectSheet(to);  // the moved sheet stays the one shown
}

void FormatCommands::tabColor(int index) {
    if (!validSheet(c_, index)) return;
    const auto& current = c_.workbook()->sheet(static_cast<std::size_t>(index)).tabColor;
    // With no tab colour stored, the prompt opens on a fixed hex value instead of an empty field.
    const QString initial = current ? QString::fromStdString(*current) : QStringLiteral("#d9822b");
    PromptRequest request{QStringLiteral("Tab Color"), QStringLiteral("Or type a colour (hex)"), initial};
    request.swatches = {{QStringLiteral("Theme colours"), themeSwatches(c_.workbook()->theme)},
                        {QStringLiteral("Standard colours"), fillColors()}};
    ask(request, [this, index](const QString& text) {
        // A blank or all-space answer, including the empty first swatch of fillColors, becomes
        // nullopt and is passed to setTabColor in place of a colour string.
        const QString trimmed = text.trimmed();
        const std::optional<std::string> color =
            trimmed.isEmpty() ? std::nullopt : std::optional<std::string>(trimmed.toStdString());
        c_.edit([&](Workbook& wb) {
            if (static_cast<std::size_t>(index) < wb.sheetCount()) setTabColor(wb, static_cast<std::size_t>(index), color);
        });
    });
}

}  // namespace qz
