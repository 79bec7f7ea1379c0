// The anchored pop-up list (palette list, and later font and colour lists):
// a panel floating inside the window next to its anchor control, placed by
// placePopupList, re-placed when the window resizes or anything scrolls, and
// closed by Escape or a press outside both the list and its anchor.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "window/appearance/palettes.h"

namespace qz {

struct PopupItem {
    QString label;
    std::optional<std::array<QColor, 4>> swatches;  // a 2 × 2 sample before the label
};

class PopupList : public QWidget {
    Q_OBJECT
public:
    // Lives inside `anchor`'s window; `alignEnd` ends it at the anchor's right edge.
    PopupList(QWidget* anchor, bool alignEnd, const QString& accessibleLabel);
    ~PopupList() override;

    void setItems(std::vector<PopupItem> items, int current);
    void setTheme(const ThemeVars& vars);
    void open();
    void close();
    bool isOpen() const { return open_; }
    int current() const { return current_; }
    // Chooses the item as a click would.
    void choose(int index);

signals:
    void chosen(int index);
    void closed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    QSize sizeHint() const override;

private:
    void place();
    int rowAt(QPoint pos) const;

    QWidget* anchor_;
    bool alignEnd_;
    std::vector<PopupItem> items_;
    int current_ = -1;
    int hover_ = -1;
    bool open_ = false;
    ThemeVars vars_;
};

}  // namespace qz
