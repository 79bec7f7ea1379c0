// The title bar's appearance switch (Light, Dark, System) and palette picker.
#pragma once

#include <QFrame>
#include <QPushButton>

#include "window/appearance/appearance.h"

namespace qz {

class PopupList;

class AppearanceSwitch : public QFrame {
    Q_OBJECT
public:
    AppearanceSwitch(Appearance* appearance, QWidget* parent = nullptr);
    QPushButton* button(const QString& choice) const;

private:
    void refresh();
    Appearance* appearance_;
    QPushButton* light_;
    QPushButton* dark_;
    QPushButton* system_;
};

class PalettePicker : public QPushButton {
    Q_OBJECT
public:
    PalettePicker(Appearance* appearance, QWidget* parent = nullptr);
    PopupList* list() const { return list_; }

private:
    void refresh();
    void toggleList();
    Appearance* appearance_;
    PopupList* list_ = nullptr;
};

// The 2 × 2 swatch sample of a palette.
QIcon paletteSample(const PaletteInfo& palette, int size = 14);

}  // namespace qz
