// The seven colour palettes and the theme variables every window Part draws
// with: one record per palette × theme.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace qz {

enum class Theme { Light, Dark };

struct PaletteInfo {
    QString id;
    QString label;
    std::array<QColor, 4> swatches;  // the 2 × 2 sample, row by row
};

// In menu order.
const std::vector<PaletteInfo>& palettes();
const PaletteInfo* findPalette(const QString& id);
inline const QString kDefaultPalette = QStringLiteral("valtrix");

// The theme variables, named as the other Parts name them without the dashes
// (`--accent-fill` is accentFill, looked up as "accent-fill").
struct ThemeVars {
    QColor bgPaper, textOnPaper, gridBg, gridLine, gridBand, overlayScrim, selectionFill, chromeTranslucent;
    QColor bgChrome, bgRaised, bgSunken, bgControl, bgControlHover, bgControlActive, border, text, textMuted,
        textOnAccent, accent, accentFill, danger, gridHeaderBg, gridHeaderText;

    // By variable name, with or without the leading dashes; nothing for an unknown name.
    std::optional<QColor> get(QStringView name) const;
    static QStringList names();
};

// Unknown palette ids fall back to the default palette.
ThemeVars themeVars(const QString& paletteId, Theme theme);

// "#rgb", "#rrggbb" or "#rrggbbaa" (the last two digits are the opacity).
QColor cssColor(const QString& text);
// "#rrggbb", or "rgba(r, g, b, a)" when translucent, for style sheets.
QString qssColor(const QColor& c);

}  // namespace qz
