/*
 * Paints function suggestions as fixed-height rows and reports clicks by row index. The owner
 * supplies the entries, the highlighted index, the theme and the position. setEntries shows the
 * widget only when there are entries.
 */
#include "window/editor/suggestion_list.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace qz {

// Uses the default light theme until setTheme is called, and stays hidden until entries arrive.
SuggestionList::SuggestionList(QWidget* parent) : QWidget(parent), vars_(themeVars(kDefaultPalette, Theme::Light)) {
    setFocusPolicy(Qt::NoFocus);
    // Together with NoFocus, showing the list leaves keyboard focus in the editor.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAccessibleName(QStringLiteral("Function suggestions"));
    hide();
}

void SuggestionList::setEntries(std::vector<CatalogueEntry> entries, int highlight) {
    entries_ = std::move(entries);
    highlight_ = highlight;
    setVisible(!entries_.empty());
    update();
}

void SuggestionList::setTheme(const ThemeVars& vars) {
    vars_ = vars;
    update();
}

void SuggestionList::placeBelow(const QRect& cell) {
    // Rows plus two border pixels, capped: 8 entries give 242, cut to 240, and rows past the cap
    // are clipped.
    const int height = std::min(kMaxHeight, static_cast<int>(entries_.size()) * kEntryHeight + 2);
    // At least kMinWidth wide, even below a narrow cell.
    setGeometry(cell.x(), cell.bottom() + 1, std::max(kMinWidth, cell.width()), height);
    raise();
}

void SuggestionList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), vars_.bgRaised);
    p.setPen(vars_.border);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    QFont nameFont = font(), hintFont = font();
    nameFont.setBold(true);
    nameFont.setPixelSize(12);
    hintFont.setPixelSize(10);
    for (int i = 0; i < static_cast<int>(entries_.size()); ++i) {
        const QRect row(1, 1 + i * kEntryHeight, width() - 2, kEntryHeight);
        if (i == highlight_) p.fillRect(row, vars_.selectionFill);
        p.setFont(nameFont);
        p.setPen(vars_.text);
        // Each row splits in half: the name in the top half, the hint in the bottom half.
        p.drawText(row.adjusted(8, 2, -4, -kEntryHeight / 2), Qt::AlignLeft | Qt::AlignVCenter, entries_[static_cast<std::size_t>(i)].name);
        p.setFont(hintFont);
        p.setPen(vars_.textMuted);
        p.drawText(row.adjusted(8, kEntryHeight / 2, -4, -2), Qt::AlignLeft | Qt::AlignVCenter, entries_[static_cast<std::size_t>(i)].hint);
    }
}

void SuggestionList::mousePressEvent(QMouseEvent* e) {
    // Subtracting the one-pixel border maps y = 31 to row 1; the bounds check drops clicks below
    // the last row.
    const int index = (static_cast<int>(e->position().y()) - 1) / kEntryHeight;
    if (index >= 0 && index < static_cast<int>(entries_.size())) emit chosen(index);
    // Accepting the press keeps it from reaching the parent widget.
    e->accept();
}

}  // namespace qz
