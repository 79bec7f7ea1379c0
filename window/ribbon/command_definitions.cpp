// The formatting commands under their ids in the window's command registry,
// as the native menu, the ribbon, the keys and the context menus run them.
#include "window/ribbon/format_commands.h"
#include "window/ribbon/vocabulary.h"

namespace qz {

void FormatCommands::defineCommands() {
    // Every one of them acts on the active sheet and does nothing without one.
    CommandRegistry& r = c_.commands();
    // Registers one command under an ASCII id with its menu text. The text is read as UTF-8 so
    // labels such as "Column Width…" keep their ellipsis. Every command registered here passes
    // needsSheet as true, so the registry knows each one wants an active sheet.
    auto on = [&r](const char* id, const char* text, std::function<void()> fn) {
        r.define(QString::fromLatin1(id), std::move(fn), QString::fromUtf8(text), /*needsSheet=*/true);
    };
    // An empty text leaves these ids with no label of their own in the registry. The ribbon still
    // labels their buttons from its layout table.
    on("format-bold", "", [this] { toggleBold(); });
    on("format-italic", "", [this] { toggleItalic(); });
    on("format-underline", "", [this] { toggleUnderline(); });
    on("strike", "Strikethrough", [this] { toggleStrike(); });
    // The argument is the number of colour stops. 2 and 3 pick the scale, and 0 clears the
    // view-level scale.
    on("format-scale-2", "", [this] { setColorScale(2); });
    on("format-scale-3", "", [this] { setColorScale(3); });
    on("format-scale-clear", "", [this] { setColorScale(0); });
    // The strings "panes", "row", "col" and "off" are the only modes freeze() is documented to
    // take.
    on("view-freeze", "", [this] { freeze(QStringLiteral("panes")); });
    on("view-freeze-row", "", [this] { freeze(QStringLiteral("row")); });
    on("view-freeze-col", "", [this] { freeze(QStringLiteral("col")); });
    on("view-unfreeze", "", [this] { freeze(QStringLiteral("off")); });
    on("gridlines", "Gridlines", [this] { toggleGridlines(); });
    on("edit-copy", "", [this] { copy(); });
    on("edit-cut", "", [this] { cut(); });
    on("edit-paste", "", [this] { paste(); });
    // Select All spans from row 1, column 1 to the sheet's viewMaxRow and viewMaxCol rather than
    // to the largest possible address.
    on("edit-select-all", "", [this] {
        const Sheet* sheet = c_.activeSheet();
        Selection all = selectRange({1, 1}, {sheet->viewMaxRow, sheet->viewMaxCol});
        // Keeps the active cell where it was, so selecting everything does not move the cursor to
        // A1.
        all.active = c_.selection().active;
        c_.setSelection(all);
    });
    // Toggling the painter is what the ribbon's "painter" button shows as pressed, through the
    // controller's painterStyle().
    on("painter", "Format Painter", [this] { togglePainter(); });
    on("font-grow", "Increase Font Size", [this] { stepFontSize(1); });
    on("font-shrink", "Decrease Font Size", [this] { stepFontSize(-1); });
    on("align-left", "Align Left", [this] { setHAlign(HorizontalAlign::Left); });
    on("align-center", "Align Center", [this] { setHAlign(HorizontalAlign::Center); });
    on("align-right", "Align Right", [this] { setHAlign(HorizontalAlign::Right); });
    on("align-top", "Align Top", [this] { setVAlign(VerticalAlign::Top); });
    on("align-middle", "Align Middle", [this] { setVAlign(VerticalAlign::Center); });
    on("align-bottom", "Align Bottom", [this] { setVAlign(VerticalAlign::Bottom); });
    on("wrap", "Wrap Text", [this] { toggleWrap(); });
    on("merge", "Merge & Center", [this] { mergeAndCenter(); });
    on("currency", "Currency", [this] { setNumberFormat(QStringLiteral("currency")); });
    on("percent", "Percent", [this] { setNumberFormat(QStringLiteral("percent")); });
    on("comma", "Comma Style", [this] { setNumberFormat(QStringLiteral("comma")); });
    on("decimals-up", "Increase Decimals", [this] { stepDecimals(1); });
    on("decimals-down", "Decrease Decimals", [this] { stepDecimals(-1); });
    on("insert-row", "Insert Row", [this] { insertRows(); });
    on("insert-col", "Insert Column", [this] { insertColumns(); });
    on("delete-row", "Delete Row", [this] { deleteRows(); });
    on("delete-col", "Delete Column", [this] { deleteColumns(); });
    on("col-width", "Column Width…", [this] { promptColumnWidth(); });
    on("row-height", "Row Height…", [this] { promptRowHeight(); });
    on("fit-col", "AutoFit Column", [this] { autoFitColumns(); });
    on("fit-row", "AutoFit Row", [this] { autoFitRows(); });
    on("autosum", "AutoSum", [this] { autoSum(); });
    on("sort-asc", "Sort A to Z", [this] { sortAroundActive(true); });
    on("sort-desc", "Sort Z to A", [this] { sortAroundActive(false); });
    // Filter only reports a status message. It changes neither the sheet nor the selection.
    on("filter", "Filter", [this] { c_.setStatus(QStringLiteral("AutoFilter is not available yet.")); });
    // One command per function in ribbonFunctions(), each with the id "fn:" plus the name. These
    // are the same ids the Formulas tab's library buttons carry, and the function name serves as
    // the command's text.
    for (const QString& fn : ribbonFunctions()) r.define("fn:" + fn, [this, fn] { startFunction(fn); }, fn, true);
}

}  // namespace qz
