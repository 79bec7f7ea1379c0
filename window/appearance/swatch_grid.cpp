/*
 * Builds colour pickers made of swatch buttons. themeSwatches flattens a workbook theme's ten
 * colours into upper-case text in a fixed order. SwatchGrid lays out each SwatchRow as a muted
 * title above a grid of 22-pixel buttons, then adds a More colours button that opens QColorDialog.
 * Every choice, from a swatch or from the dialog, leaves through the one chosen signal as text,
 * which is empty for the none swatch.
 */
#include "window/appearance/swatch_grid.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qz {

namespace {

// A square of the colour with a thin outline; "none" is white with a red slash.
QIcon swatchIcon(const QString& color) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The empty string selects the white "none" face; any other text is parsed by QColor.
    p.fillRect(QRect(0, 0, 16, 16), color.isEmpty() ? QColor(Qt::white) : QColor(color));
    if (color.isEmpty()) {
        p.setPen(QPen(QColor(0xC5, 0x30, 0x30), 1.5));
        p.drawLine(QPointF(2, 14), QPointF(14, 2));
    }
    p.setPen(QColor(0, 0, 0, 70));
    p.drawRect(QRectF(0.5, 0.5, 15, 15));
    return QIcon(pm);
}

}  // namespace

QStringList themeSwatches(const ThemeColors& t) {
    QStringList out;
    for (const std::string* c : {&t.dk1, &t.lt1, &t.dk2, &t.lt2, &t.accent1, &t.accent2, &t.accent3, &t.accent4,
                                 &t.accent5, &t.accent6})
        out << QString::fromStdString(*c).toUpper();
    return out;
}

SwatchGrid::SwatchGrid(const std::vector<SwatchRow>& rows, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("swatchGrid"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(4);
    for (const SwatchRow& row : rows) {
        auto* title = new QLabel(row.title, this);
        title->setObjectName(QStringLiteral("mutedSmall"));
        layout->addWidget(title);
        auto* grid = new QGridLayout;
        grid->setSpacing(3);
        for (int i = 0; i < row.colors.size(); ++i) {
            const QString color = row.colors[i];
            auto* b = new QToolButton(this);
            b->setObjectName(QStringLiteral("swatch"));
            b->setIcon(swatchIcon(color));
            b->setIconSize(QSize(16, 16));
            b->setAutoRaise(true);
            b->setFixedSize(22, 22);
            const QString name = color.isEmpty() ? QStringLiteral("None") : color;
            b->setToolTip(name);
            b->setAccessibleName(name);
            // The colour is captured by value, so each button emits its own text, including the
            // empty value of the none swatch.
            connect(b, &QToolButton::clicked, this, [this, color] { emit chosen(color); });
            // Rows wrap at kColumns: the colour at index 12 goes to grid row 1, column 2.
            grid->addWidget(b, i / kColumns, i % kColumns);
            swatches_ << b;
        }
        layout->addLayout(grid);
    }
    auto* more = new QPushButton(QStringLiteral("More colours…"), this);
    more->setProperty("flat-text", true);
    more_ = more;
    connect(more, &QPushButton::clicked, this, [this] {
        // The dialog starts at white with the top-level window as parent; cancelling returns an
        // invalid colour, and nothing is emitted.
        const QColor picked = QColorDialog::getColor(Qt::white, window(), QStringLiteral("More colours"));
        // name() gives "#rrggbb", which is upper-cased to "#RRGGBB".
        if (picked.isValid()) emit chosen(picked.name().toUpper());
    });
    layout->addWidget(more, 0, Qt::AlignLeft);
}

}  // namespace qz
