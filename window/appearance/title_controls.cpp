/*
 * Builds the title bar's appearance controls, both driven by one Appearance object.
 * AppearanceSwitch is a three-button segmented control: its clicks call setAppearance, and its
 * checked state follows Appearance::changed. PalettePicker is a button that shows the current
 * palette's sample and label. Clicking it opens a PopupList of palettes, and the chosen palette is
 * applied through setPalette, which in turn updates the button through changed.
 */
#include "window/appearance/title_controls.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>

#include "window/appearance/popup_list.h"

namespace qz {

AppearanceSwitch::AppearanceSwitch(Appearance* appearance, QWidget* parent) : QFrame(parent), appearance_(appearance) {
    setObjectName(QStringLiteral("appearanceSwitch"));
    setAccessibleName(QStringLiteral("Appearance"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // Builds one checkable button per choice; its object name is "appearance-" followed by the
    // choice, for example "appearance-dark".
    auto make = [&](const QString& label, const QString& choice) {
        auto* b = new QPushButton(label, this);
        b->setObjectName(QStringLiteral("appearance-") + choice);
        b->setCheckable(true);
        b->setFocusPolicy(Qt::TabFocus);
        group->addButton(b);
        layout->addWidget(b);
        // With appearance_ as the context object, the connection ends if the Appearance is
        // destroyed first.
        connect(b, &QPushButton::clicked, appearance_, [this, choice] { appearance_->setAppearance(choice); });
        return b;
    };
    light_ = make(QStringLiteral("Light"), QStringLiteral("light"));
    dark_ = make(QStringLiteral("Dark"), QStringLiteral("dark"));
    system_ = make(QStringLiteral("System"), QStringLiteral("system"));
    connect(appearance_, &Appearance::changed, this, &AppearanceSwitch::refresh);
    refresh();
}

QPushButton* AppearanceSwitch::button(const QString& choice) const {
    if (choice == QLatin1String("light")) return light_;
    if (choice == QLatin1String("dark")) return dark_;
    // Any choice other than light or dark maps to the System button.
    return system_;
}

void AppearanceSwitch::refresh() {
    for (QPushButton* b : {light_, dark_, system_}) b->setChecked(false);
    // Checks the button that matches the current choice, so the switch also follows changes made
    // elsewhere.
    button(appearance_->appearance())->setChecked(true);
}

QIcon paletteSample(const PaletteInfo& palette, int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const int half = size / 2;
    // Quarters the square: swatch 0 goes top-left, 1 top-right, 2 bottom-left and 3 bottom-right.
    // At size 16 each quarter is 8 by 8; an odd size such as 15 leaves the last row and column
    // transparent.
    for (int k = 0; k < 4; ++k) p.fillRect((k % 2) * half, (k / 2) * half, half, half, palette.swatches[k]);
    // Painting is ended before the pixmap is handed to the icon.
    p.end();
    return QIcon(pm);
}

PalettePicker::PalettePicker(Appearance* appearance, QWidget* parent) : QPushButton(parent), appearance_(appearance) {
    setObjectName(QStringLiteral("palettePicker"));
    setToolTip(QStringLiteral("Color theme"));
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, &PalettePicker::toggleList);
    connect(appearance_, &Appearance::changed, this, &PalettePicker::refresh);
    refresh();
}

void PalettePicker::refresh() {
    const PaletteInfo* info = findPalette(appearance_->palette());
    // An unknown palette id leaves the button's icon and text as they were.
    if (!info) return;
    setIcon(paletteSample(*info));
    setText(info->label);
    setAccessibleName(QStringLiteral("Theme: ") + info->label);
    // Rethemes the list only once it exists.
    if (list_) list_->setTheme(appearance_->vars());
}

void PalettePicker::toggleList() {
    // The list is created on first use and kept for later openings.
    if (!list_) {
        list_ = new PopupList(this, /*alignEnd=*/true, QStringLiteral("Color theme"));
        list_->setObjectName(QStringLiteral("paletteList"));
        connect(list_, &PopupList::chosen, this, [this](int index) {
            appearance_->setPalette(palettes()[static_cast<std::size_t>(index)].id);
        });
    }
    // A second click while the list is open closes it instead of rebuilding it.
    if (list_->isOpen()) return list_->close();
    std::vector<PopupItem> items;
    int current = 0;
    for (const PaletteInfo& p : palettes()) {
        // When no palette id matches, the first item stays marked as current.
        if (p.id == appearance_->palette()) current = static_cast<int>(items.size());
        items.push_back({p.label, p.swatches});
    }
    // Theme and items are rebuilt on every opening, so the list reflects the palette in force at
    // that moment.
    list_->setTheme(appearance_->vars());
    list_->setItems(std::move(items), current);
    list_->open();
}

}  // namespace qz
