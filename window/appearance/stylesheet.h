// The window's look from one palette record: a generated style sheet for the
// standard widgets, a QPalette so built-in controls follow the theme, and the
// interface font.
#pragma once

#include <QFont>
#include <QPalette>
#include <QString>

#include "window/appearance/palettes.h"

class QWidget;

namespace qz {

QString styleSheetFor(const ThemeVars& vars);
QPalette paletteFor(const ThemeVars& vars);
// "Avenir Next", "Segoe UI", "Helvetica Neue", then the system's sans-serif.
QFont interfaceFont(int pixelSize = 13);

inline constexpr int kTitleBarMinHeight = 52;

}  // namespace qz
