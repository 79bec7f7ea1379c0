// Rules of the in-cell editor that need no widget: what a key does with the
// suggestion list shown or not, and the colours the editor is drawn in.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "engine/format/display_colors.h"
#include "engine/model/workbook.h"

namespace qz {

enum class EditorKeyAction { None, MoveHighlight, Accept, Commit, Cancel };

struct EditorKey {
    EditorKeyAction action = EditorKeyAction::None;
    int highlight = 0;                         // MoveHighlight: the new position
    std::optional<std::pair<int, int>> move;   // Commit: rows, columns
    bool operator==(const EditorKey&) const = default;
};

// `listSize` entries shown (0: no list), `highlight` the highlighted position.
EditorKey editorKey(int qtKey, bool shift, int listSize, int highlight);

// The edit's text colour before the contrast rule: a light colour for an
// automatic-black font in the dark appearance, else the font colour.
inline constexpr const char* kDarkEditText = "#f3ebe0";
std::string editorTextColor(const std::optional<std::string>& fontColor, const ThemeColors& theme, bool dark);
// Text and background of the editor after the contrast rule (ratio 4.5).
// `background` is the cell's fill or its view colour-scale colour.
ReadableColors editorColors(const std::optional<std::string>& fontColor, const std::optional<std::string>& background,
                            const ThemeColors& theme, bool dark);

// The editor's font size in points: the cell's at the zoom, at least 11.
double editorFontSize(double cellFontSize, double zoom);

}  // namespace qz
