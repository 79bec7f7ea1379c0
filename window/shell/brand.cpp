/*
 * Builds the application icon from three bundled PNG sizes and a rich-text label that draws "QZ"
 * in the theme's accent colour and "Rare" in its text colour.
 */
#include "window/shell/brand.h"

// The resources sit in a static library: naming them keeps the linker from dropping them.
static void initAssets() { Q_INIT_RESOURCE(assets); }

namespace qz {

QIcon appIcon() {
    // The static initialiser runs initAssets once, on the first call, so the resources are
    // registered before any icon file is looked up.
    static const bool loaded = (initAssets(), true);
    (void)loaded;
    QIcon icon;
    for (int size : {20, 48, 256}) icon.addFile(QStringLiteral(":/qz/icon-%1.png").arg(size), QSize(size, size));
    return icon;
}

Wordmark::Wordmark(int pixelSize, QWidget* parent) : QLabel(parent), pixelSize_(pixelSize) {
    setTextFormat(Qt::RichText);
    setAccessibleName(QStringLiteral("QZ Rare"));
    // The label gets the light default palette so it has text before any theme is applied.
    setTheme(themeVars(kDefaultPalette, Theme::Light));
}

void Wordmark::setTheme(const ThemeVars& vars) {
    setText(QStringLiteral("<span style=\"font-size:%1px; font-weight:600;\"><span style=\"color:%2\">QZ</span> "
                           "<span style=\"color:%3\">Rare</span></span>")
                .arg(pixelSize_)
                .arg(vars.accent.name(), vars.text.name()));
}

}  // namespace qz
