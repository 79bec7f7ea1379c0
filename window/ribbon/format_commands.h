// The commands of the ribbon and the context menus, each one edit through
// the controller's edit primitive (or a view change that is no edit). Plain
// class: tests drive it without any widget; prompts go through a PromptFn.
#pragma once

#include <climits>

#include <QObject>
#include <QString>
#include <optional>
#include <string>

#include "engine/edits/layout.h"
#include "window/controller/document_controller.h"
#include "window/dialogs/prompt_dialog.h"
#include "window/grid/grid_requests.h"

namespace qz {

class FormatCommands : public QObject {
    Q_OBJECT
public:
    explicit FormatCommands(DocumentController& controller, QObject* parent = nullptr);
    void setPrompter(PromptFn prompter) { prompt_ = std::move(prompter); }
    // How auto-fit measures text (defaults to counting characters).
    void setTextMeasure(TextWidthFn measure) { measure_ = std::move(measure); }

    // The active cell's effective style (conditional formats included); the default style without a sheet.
    CellStyle activeStyle() const;

    // ---- style (style_commands.cpp) -------------------------------------
    void applyPatch(const StylePatch& patch);
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void toggleStrike();
    void toggleWrap();
    void setFontName(const QString& name);
    void setFontSize(double size);
    void stepFontSize(int direction);  // A+ / A-
    void setFontColor(const QString& color);
    void setFill(const QString& color);  // empty: no fill
    void setHAlign(HorizontalAlign align);
    void setVAlign(VerticalAlign align);
    void applyBorder(const QString& id);
    void mergeAndCenter();
    void setNumberFormat(const QString& id);
    void stepDecimals(int direction);
    void applyCellStyle(const QString& name);
    void conditionalFormat(const QString& id);
    void togglePainter();

    // ---- cells, rows and columns (cell_commands.cpp) ------------------------
    void insertRows();
    void insertColumns();
    void deleteRows();
    void deleteColumns();
    // "right", "down" (shift cells) or "row", "column" (whole).
    void insertCells(const QString& how);
    // "left", "up" or "row", "column".
    void deleteCells(const QString& how);
    void promptColumnWidth();  // the ribbon's prompt
    void promptRowHeight();
    void menuColumnWidth();    // the context menu's prompt
    void menuRowHeight();
    void autoFitColumns();
    void autoFitRows();
    void autoFitBoth();  // columns and rows of the last range, one edit
    void hide(ContextKind kind);
    void unhide();
    void autoSum();
    void startFunction(const QString& name);
    void sortAroundActive(bool ascending);  // the ribbon
    void sortLastRange(bool ascending);     // the context menu
    void toggleFilter();
    void clear(const std::string& mode);
    void freeze(const QString& how);  // "panes", "row", "col", "off"
    void toggleGridlines();
    void setColorScale(int stops);  // 0 clears

    // ---- clipboard (clipboard_commands.cpp) ----------------------------------
    void copy();
    void cut();
    void paste();
    void pasteSpecial(const std::string& mode);

    // ---- sheet tabs (sheet_commands.cpp) ------------------------------------
    void renameSheet(int index);
    void insertSheet(int index);
    void duplicateSheet(int index);
    void deleteSheet(int index);
    // Moves the sheet at `from` to position `to` as one edit; it stays active.
    void moveSheet(int from, int to);
    void tabColor(int index);

signals:
    void painterChanged(bool active);

private:
    void defineCommands();  // command_definitions.cpp
    std::size_t sheetIndex() const { return static_cast<std::size_t>(c_.activeSheetIndex()); }
    CellRange lastRange() const;
    void copyOrCut(bool cut);
    bool refuseInsert(bool rows, int at, int count, int acrossLo = 1, int acrossHi = INT_MAX);
    void ask(PromptRequest request, std::function<void(const QString&)> then);
    // A prompt whose answer must be a finite number above (or from) `minimum`.
    void askNumber(PromptRequest request, bool allowZero, std::function<void(double)> then);

    DocumentController& c_;
    PromptFn prompt_;
    TextWidthFn measure_ = countTextWidth;
    QString clipboardText_;  // what the last copy put on the system clipboard
};

}  // namespace qz
