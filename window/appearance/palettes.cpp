/*
 * Turns a palette id and a light or dark theme into a full set of theme colours. Fifteen colours
 * per palette and theme come from a table of CSS hex texts; eight more are shared by all palettes
 * and vary only by theme, two of them taken from palette colours with a fixed opacity. The palette
 * list shown in menus, with four sample colours each, is built once on first use. A table of names
 * to member pointers lets ThemeVars look colours up by their CSS variable names, and cssColor and
 * qssColor convert between hex text and QColor.
 */
#include "window/appearance/palettes.h"

namespace qz {

namespace {

// One row per palette id and theme; c holds the hex texts in the order listed, and themeVars reads
// them by that index.
struct PaletteRow {
    const char* id;
    Theme theme;
    // bg-chrome, bg-raised, bg-sunken, bg-control, bg-control-hover, bg-control-active, border, text,
    // text-muted, text-on-accent, accent, accent-fill, danger, grid-header-bg, grid-header-text
    std::array<const char*, 15> c;
};

// Each of the seven palettes in palettes() has one Light and one Dark row here, which themeVars
// relies on.
const PaletteRow kRows[] = {
    {"valtrix", Theme::Light, {"#f4f6f8", "#fff", "#e8eef4", "#fff", "#eef2f6", "#fde8c4", "#c5ced8", "#1c2430", "#556477", "#0b1f3a", "#9a4a0c", "#d9822b", "#9f3a3a", "#e8eef4", "#1c2430"}},
    {"valtrix", Theme::Dark, {"#0b1524", "#132033", "#08101c", "#1a2c44", "#203450", "#1a365c", "#2c4563", "#e8eef6", "#a0b0c4", "#0b1f3a", "#e8a44a", "#d9822b", "#f0a0a0", "#132033", "#e8eef6"}},
    {"warm", Theme::Light, {"#efeae3", "#f7f3ee", "#e5dfd6", "#fff", "#f3f1ee", "#f3e6d6", "#c9c0b3", "#1c1916", "#4f4943", "#1c1916", "#9a4c0e", "#e08a3a", "#9b2f1a", "#e5dfd6", "#1c1916"}},
    {"warm", Theme::Dark, {"#1a1613", "#241e1a", "#12100e", "#2a241e", "#332c25", "#3a2a1d", "#4a423a", "#f3ebe0", "#c9b9a6", "#1c1916", "#f0a35a", "#e08a3a", "#f0a090", "#241e1a", "#f3ebe0"}},
    {"windows", Theme::Light, {"#f3f3f3", "#fff", "#e8e8e8", "#fff", "#f0f0f0", "#d6ebf8", "#c6c6c6", "#1a1a1a", "#5c5c5c", "#fff", "#005a9e", "#0078d4", "#c42b1c", "#e8e8e8", "#1a1a1a"}},
    {"windows", Theme::Dark, {"#202020", "#2d2d2d", "#161616", "#2d2d2d", "#3a3a3a", "#0d3a5c", "#3f3f3f", "#f3f3f3", "#c8c8c8", "#fff", "#60cdff", "#0078d4", "#ff8a80", "#2d2d2d", "#f3f3f3"}},
    {"mac", Theme::Light, {"#f5f5f7", "#fff", "#e8e8ed", "#fff", "#f0f0f2", "#d6e8fb", "#c7c7cc", "#1d1d1f", "#5c5c62", "#fff", "#0055c2", "#0071e3", "#d70015", "#e8e8ed", "#1d1d1f"}},
    {"mac", Theme::Dark, {"#1d1d1f", "#2c2c2e", "#000", "#2c2c2e", "#3a3a3c", "#0a3a6e", "#3a3a3c", "#f5f5f7", "#a1a1a6", "#fff", "#64d2ff", "#0071e3", "#ff6961", "#2c2c2e", "#f5f5f7"}},
    {"pineapple", Theme::Light, {"#f3f6ea", "#fffdf4", "#e4edd4", "#fff", "#eef3df", "#ffe9a3", "#c5d0a8", "#1c2410", "#4f5a38", "#1c2410", "#6a6f10", "#e0b000", "#9b2f1a", "#e4edd4", "#1c2410"}},
    {"pineapple", Theme::Dark, {"#142014", "#1c2a18", "#0c140c", "#243320", "#2c3c26", "#3d4a18", "#3a4a30", "#f3f0d8", "#c5cba0", "#142014", "#f0d060", "#d4a017", "#f0a090", "#1c2a18", "#f3f0d8"}},
    {"matrix", Theme::Light, {"#eef3ee", "#fff", "#dce8dc", "#fff", "#e4eee4", "#c8e8c8", "#b5cbb5", "#0c1f0c", "#2c562c", "#041004", "#0d5c0d", "#22a022", "#8a1f1f", "#dce8dc", "#0c1f0c"}},
    {"matrix", Theme::Dark, {"#050805", "#0b140b", "#000", "#0b140b", "#122012", "#0d2a0d", "#1c3a1c", "#b6ffb6", "#6ec86e", "#031003", "#39ff14", "#1aa31a", "#ff8a80", "#0b140b", "#b6ffb6"}},
    {"miami", Theme::Light, {"#f7eef4", "#fff", "#eee4ec", "#fff", "#f3e8f0", "#ffd4ec", "#d4c0ce", "#1a1220", "#5a4558", "#1a1220", "#b01060", "#ff3d9a", "#9f3a3a", "#eee4ec", "#1a1220"}},
    {"miami", Theme::Dark, {"#120818", "#1c1028", "#0a0510", "#1c1028", "#2a1838", "#3a1050", "#4a3060", "#ffe6f4", "#d0a8c8", "#1a0a18", "#ff7ac8", "#ff3d9a", "#ff8a9a", "#1c1028", "#ffe6f4"}},
};

// Picks the light or dark text and parses it; overload resolution sends the qualified call to the
// one-argument parser.
QColor cssColor(const QString& lightValue, const QString& darkValue, bool light) {
    return qz::cssColor(light ? lightValue : darkValue);
}

// Keeps the colour and replaces its opacity; 0.28 gives an alpha of about 71 out of 255.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

using Member = QColor ThemeVars::*;
// Pairs a variable name, without dashes, with the ThemeVars member it reads.
struct Named {
    const char* name;
    Member member;
};
// All 23 colours of ThemeVars are listed; get and names both walk this table, so a member missing
// here cannot be found by name.
const Named kNames[] = {
    {"bg-paper", &ThemeVars::bgPaper}, {"text-on-paper", &ThemeVars::textOnPaper}, {"grid-bg", &ThemeVars::gridBg},
    {"grid-line", &ThemeVars::gridLine}, {"grid-band", &ThemeVars::gridBand},
    {"overlay-scrim", &ThemeVars::overlayScrim}, {"selection-fill", &ThemeVars::selectionFill},
    {"chrome-translucent", &ThemeVars::chromeTranslucent}, {"bg-chrome", &ThemeVars::bgChrome},
    {"bg-raised", &ThemeVars::bgRaised}, {"bg-sunken", &ThemeVars::bgSunken}, {"bg-control", &ThemeVars::bgControl},
    {"bg-control-hover", &ThemeVars::bgControlHover}, {"bg-control-active", &ThemeVars::bgControlActive},
    {"border", &ThemeVars::border}, {"text", &ThemeVars::text}, {"text-muted", &ThemeVars::textMuted},
    {"text-on-accent", &ThemeVars::textOnAccent}, {"accent", &ThemeVars::accent},
    {"accent-fill", &ThemeVars::accentFill}, {"danger", &ThemeVars::danger},
    {"grid-header-bg", &ThemeVars::gridHeaderBg}, {"grid-header-text", &ThemeVars::gridHeaderText},
};

}  // namespace

const std::vector<PaletteInfo>& palettes() {
    // Built on the first call and reused afterwards; findPalette returns pointers into this list,
    // which last for the rest of the program.
    static const std::vector<PaletteInfo> list = [] {
        auto c = [](const char* t) { return cssColor(QString::fromLatin1(t)); };
        return std::vector<PaletteInfo>{
            {"valtrix", "Valtrix", {c("#0b1f3a"), c("#d9822b"), c("#ffb02e"), c("#1aa39a")}},
            {"warm", "Warm", {c("#1a1613"), c("#e08a3a"), c("#efeae3"), c("#9a4c0e")}},
            {"windows", "Windows", {c("#202020"), c("#0078d4"), c("#f3f3f3"), c("#60cdff")}},
            {"mac", "Mac", {c("#1d1d1f"), c("#0071e3"), c("#f5f5f7"), c("#0a84ff")}},
            {"pineapple", "Pineapple", {c("#142014"), c("#e0b000"), c("#3a7d50"), c("#f3f6ea")}},
            {"matrix", "Matrix", {c("#050805"), c("#39ff14"), c("#0b140b"), c("#b6ffb6")}},
            {"miami", "Miami", {c("#120818"), c("#ff3d9a"), c("#2ee9d0"), c("#0b64d4")}},
        };
    }();
    return list;
}

const PaletteInfo* findPalette(const QString& id) {
    for (const PaletteInfo& p : palettes())
        if (p.id == id) return &p;
    return nullptr;
}

QColor cssColor(const QString& text) {
    // Anything not starting with '#' gives an invalid QColor, as do lengths other than 3, 6 or 8
    // digits and any non-hex digit.
    if (!text.startsWith(QLatin1Char('#'))) return {};
    QString hex = text.mid(1);
    if (hex.size() == 3) {
        QString wide;
        // Each digit is doubled, so "#fff" becomes "ffffff" and reads as 255, 255, 255.
        for (QChar ch : hex) wide += QString(2, ch);
        hex = wide;
    }
    bool ok = false;
    if (hex.size() == 6) {
        const uint v = hex.toUInt(&ok, 16);
        // Example: "#1c2430" gives v = 0x1c2430, so red 28, green 36, blue 48.
        return ok ? QColor::fromRgb((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff) : QColor();
    }
    if (hex.size() == 8) {
        const uint v = hex.toUInt(&ok, 16);
        // Eight digits are read as red, green, blue and then alpha; "#10121873" has alpha 0x73 =
        // 115.
        return ok ? QColor::fromRgb((v >> 24) & 0xff, (v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff) : QColor();
    }
    return {};
}

QString qssColor(const QColor& c) {
    // Opaque colours become "#rrggbb"; translucent ones give alpha as an integer from 0 to 255, as
    // in "rgba(r, g, b, 71)".
    if (c.alpha() == 255) return c.name(QColor::HexRgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

std::optional<QColor> ThemeVars::get(QStringView name) const {
    // The dashes are dropped, so "--accent-fill" and "accent-fill" find the same member by a
    // case-sensitive scan.
    if (name.startsWith(QLatin1String("--"))) name = name.mid(2);
    for (const Named& n : kNames)
        if (name == QLatin1String(n.name)) return this->*(n.member);
    return std::nullopt;
}

QStringList ThemeVars::names() {
    QStringList out;
    for (const Named& n : kNames) out << QString::fromLatin1(n.name);
    return out;
}

ThemeVars themeVars(const QString& paletteId, Theme theme) {
    // Unknown ids fall back to the default before the table search, and every listed palette has
    // rows for both themes, so row is set before c reads it.
    const QString id = findPalette(paletteId) ? paletteId : kDefaultPalette;
    const PaletteRow* row = nullptr;
    for (const PaletteRow& r : kRows)
        if (id == QLatin1String(r.id) && r.theme == theme) row = &r;
    auto c = [&](int i) { return cssColor(QString::fromLatin1(row->c[i])); };
    const bool light = theme == Theme::Light;
    ThemeVars v;
    v.bgChrome = c(0), v.bgRaised = c(1), v.bgSunken = c(2), v.bgControl = c(3), v.bgControlHover = c(4);
    v.bgControlActive = c(5), v.border = c(6), v.text = c(7), v.textMuted = c(8), v.textOnAccent = c(9);
    v.accent = c(10), v.accentFill = c(11), v.danger = c(12), v.gridHeaderBg = c(13), v.gridHeaderText = c(14);
    // The same in every palette, by theme.
    v.bgPaper = cssColor(QStringLiteral("#fff"), QStringLiteral("#1c1e22"), light);
    v.textOnPaper = cssColor(QStringLiteral("#1c1713"), QStringLiteral("#f3f1ee"), light);
    v.gridBg = cssColor(QStringLiteral("#fff"), QStringLiteral("#1c1e22"), light);
    v.gridLine = cssColor(QStringLiteral("#c8c1b6"), QStringLiteral("#4a4e55"), light);
    v.gridBand = cssColor(QStringLiteral("#f4f5f7"), QStringLiteral("#26282e"), light);
    v.overlayScrim = cssColor(QStringLiteral("#10121873"), QStringLiteral("#06080c8c"), light);
    // The selection and translucent chrome reuse the palette's accent fill and raised background
    // at a fixed opacity that differs by theme.
    v.selectionFill = withAlpha(v.accentFill, light ? 0.28 : 0.32);
    v.chromeTranslucent = withAlpha(v.bgRaised, light ? 0.82 : 0.78);
    return v;
}

}  // namespace qz
