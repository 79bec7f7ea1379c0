// Colour choices as grids of swatches: named rows (the workbook's theme
// colours, the standard palette) and "More colours…", which opens the system
// colour dialog. An empty colour text is the "none" swatch (no fill, no colour).
#pragma once

#include <QStringList>
#include <QWidget>
#include <vector>

#include "engine/model/workbook.h"

class QAbstractButton;

namespace qz {

struct SwatchRow {
    QString title;
    QStringList colors;  // "#RRGGBB", or empty for none
};

// dk1, lt1, dk2, lt2 and accent1…6 of a workbook theme.
QStringList themeSwatches(const ThemeColors& theme);

class SwatchGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kColumns = 10;

    SwatchGrid(const std::vector<SwatchRow>& rows, QWidget* parent = nullptr);
    // The swatch buttons in order (tests).
    const QList<QAbstractButton*>& swatches() const { return swatches_; }
    QAbstractButton* moreButton() const { return more_; }

signals:
    void chosen(const QString& color);

private:
    QList<QAbstractButton*> swatches_;
    QAbstractButton* more_;
};

}  // namespace qz
