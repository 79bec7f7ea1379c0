// The application icon and the "QZ Rare" wordmark ("QZ" in the accent colour).
#pragma once

#include <QIcon>
#include <QLabel>

#include "window/appearance/palettes.h"

namespace qz {

QIcon appIcon();

class Wordmark : public QLabel {
    Q_OBJECT
public:
    explicit Wordmark(int pixelSize, QWidget* parent = nullptr);
    void setTheme(const ThemeVars& vars);

private:
    int pixelSize_;
};

}  // namespace qz
