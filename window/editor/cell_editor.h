// The in-cell editor: a formula field laid over the cell being edited, in the
// cell's font and readable colours, with function suggestions below it. It
// reports every change and key to the controller through GridRequests.
#pragma once

#include <optional>
#include <string>

#include "window/appearance/palettes.h"
#include "window/editor/formula_field.h"
#include "window/editor/function_catalogue.h"
#include "window/grid/grid_requests.h"

namespace qz {

class SuggestionList;

struct CellEditorLook {
    std::string fontName = "Calibri";
    double fontSize = 11;  // points, already zoomed and at least 11
    std::optional<std::string> fontColor;
    std::optional<std::string> background;  // the cell's fill or scale colour
    bool bold = false, italic = false;
};

class CellEditor : public FormulaField {
    Q_OBJECT
public:
    CellEditor(GridRequests& requests, QWidget* parent);
    ~CellEditor() override;

    void setLook(const CellEditorLook& look, const ThemeColors& theme, bool dark);
    void setTheme(const ThemeVars& vars);
    // Places the editor over the cell box (parent coordinates).
    void placeOver(const QRect& cell);
    // The edit opened: the suggestion highlight starts at the first entry.
    void opened();

    SuggestionList* suggestionList() const { return list_; }
    const Suggestions& suggestions() const { return suggestions_; }
    int highlight() const { return highlight_; }
    // Accepts the entry as a press on it would.
    void acceptEntry(int index);

protected:
    bool event(QEvent* e) override;  // Tab reaches the editor before focus navigation
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool handleKey(QKeyEvent* e);
    void refreshSuggestions();

    GridRequests& requests_;
    SuggestionList* list_;
    Suggestions suggestions_;
    int highlight_ = 0;
    QRect cell_;
};

}  // namespace qz
