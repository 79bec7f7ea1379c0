// The list of function suggestions shown below the cell being edited: each
// entry's name in bold with its hint below. It never takes the focus, so the
// editor keeps the caret while the list is used.
#pragma once

#include <QWidget>
#include <vector>

#include "window/appearance/palettes.h"
#include "window/editor/function_catalogue.h"

namespace qz {

class SuggestionList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEntryHeight = 30;
    static constexpr int kMinWidth = 220, kMaxHeight = 240;

    explicit SuggestionList(QWidget* parent);
    void setEntries(std::vector<CatalogueEntry> entries, int highlight);
    void setTheme(const ThemeVars& vars);
    const std::vector<CatalogueEntry>& entries() const { return entries_; }
    int highlight() const { return highlight_; }
    // Places the list below a cell box given in the parent's coordinates.
    void placeBelow(const QRect& cell);

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    std::vector<CatalogueEntry> entries_;
    int highlight_ = 0;
    ThemeVars vars_;
};

}  // namespace qz
