/*
 * Holds the widget-free rules shared by the in-cell editor and the formula bar: which action a key
 * takes given the shown list, the editor's colours and its font size. editorKey returns a default
 * EditorKey (None) for any key it leaves alone.
 */
#include "window/editor/editor_rules.h"

#include <Qt>
#include <algorithm>

namespace qz {

EditorKey editorKey(int key, bool shift, int listSize, int highlight) {
    // Enter and Tab accept only when the highlight lies on a shown entry. With listSize 0, as the
    // formula bar passes it, they always commit.
    const bool onEntry = listSize > 0 && highlight >= 0 && highlight < listSize;
    switch (key) {
        case Qt::Key_Down:
            if (listSize > 0) return {EditorKeyAction::MoveHighlight, std::clamp(highlight + 1, 0, listSize - 1)};
            return {};
        case Qt::Key_Up:
            if (listSize > 0) return {EditorKeyAction::MoveHighlight, std::clamp(highlight - 1, 0, listSize - 1)};
            return {};
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (onEntry) return {EditorKeyAction::Accept, highlight};
            // The move is given as rows, columns: Enter gives (1, 0), Shift+Enter gives (-1, 0).
            return {EditorKeyAction::Commit, highlight, std::pair{shift ? -1 : 1, 0}};
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (onEntry) return {EditorKeyAction::Accept, highlight};
            // Tab gives (0, 1); Shift+Tab or Backtab gives (0, -1).
            return {EditorKeyAction::Commit, highlight, std::pair{0, (shift || key == Qt::Key_Backtab) ? -1 : 1}};
        case Qt::Key_Escape: return {EditorKeyAction::Cancel, highlight};
        default: return {};
    }
}

std::string editorTextColor(const std::optional<std::string>& fontColor, const ThemeColors& theme, bool dark) {
    const auto color = fontColor ? std::optional<std::string_view>(*fontColor) : std::nullopt;
    // In the dark appearance only the default font colour is swapped; an explicit colour is kept
    // and left to the contrast rule.
    if (dark && isDefaultTextColor(color, theme)) return kDarkEditText;
    // A missing font colour means black.
    return fontColor.value_or("#000000");
}

ReadableColors editorColors(const std::optional<std::string>& fontColor, const std::optional<std::string>& background,
                            const ThemeColors& theme, bool dark) {
    const std::string text = editorTextColor(fontColor, theme, dark);
    return readableColors(std::string_view(text),
                          background ? std::optional<std::string_view>(*background) : std::nullopt, 4.5);
}

// Example: 10 pt at zoom 0.8 is 8, which is raised to 11; at zoom 1.5 it is 15.
double editorFontSize(double cellFontSize, double zoom) { return std::max(cellFontSize * zoom, 11.0); }

}  // namespace qz
