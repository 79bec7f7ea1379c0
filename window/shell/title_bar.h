// The title bar: brand button, document title with the unsaved-changes dot,
// "Open" and "Save", the match badge, the status message, a slot for the bots
// indicator, the appearance switch and the palette picker.
#pragma once

#include <QFrame>

#include "window/appearance/appearance.h"
#include "window/controller/document_controller.h"

class QLabel;
class QPushButton;
class QHBoxLayout;

namespace qz {

class AppearanceSwitch;
class PalettePicker;
class Wordmark;

class TitleBar : public QFrame {
    Q_OBJECT
public:
    TitleBar(DocumentController* controller, Appearance* appearance, QWidget* parent = nullptr);
    void refresh();
    void setTheme(const ThemeVars& vars);
    // Where the bots indicator goes when it exists.
    void setBotsIndicator(QWidget* indicator);

    QPushButton* brandButton() const { return brand_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* saveButton() const { return save_; }
    QLabel* documentTitle() const { return title_; }
    QWidget* dirtyDot() const { return dot_; }
    QLabel* matchBadge() const { return badge_; }
    QLabel* statusLabel() const { return status_; }
    AppearanceSwitch* appearanceSwitch() const { return switch_; }
    PalettePicker* palettePicker() const { return picker_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    DocumentController* controller_;
    QHBoxLayout* layout_;
    QPushButton* brand_;
    Wordmark* wordmark_;
    QLabel* title_;
    QWidget* dot_;
    QPushButton* open_;
    QPushButton* save_;
    QLabel* badge_;
    QLabel* status_;
    QWidget* botsSlot_;
    AppearanceSwitch* switch_;
    PalettePicker* picker_;
    QString fullTitle_;
};

}  // namespace qz
