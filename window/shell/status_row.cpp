/*
 * Lays out the bottom row and keeps it in step with the controller. refresh rebuilds the sheet
 * tabs, the summary text and the zoom slider and label from the controller's state. Tab clicks
 * select a sheet, and slider moves set a zoom override. Tab context-menu and move requests are
 * re-emitted as this row's own signals for its owner to handle.
 */
#include "window/shell/status_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <cmath>

#include "window/appearance/palettes.h"
#include "window/appearance/sheet_tabs.h"
#include "window/controller/labels.h"

namespace qz {

StatusRow::StatusRow(DocumentController* controller, QWidget* parent) : QFrame(parent), controller_(controller) {
    setObjectName(QStringLiteral("bottomRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(12);
    tabs_ = new SheetTabStrip(this);
    layout->addWidget(tabs_, 1);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("summaryLabel"));
    layout->addWidget(summary_);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName(QStringLiteral("zoomSlider"));
    slider_->setRange(25, 200);
    slider_->setSingleStep(5);
    slider_->setPageStep(5);
    slider_->setFixedWidth(120);
    slider_->setAccessibleName(QStringLiteral("Zoom"));
    layout->addWidget(slider_);
    zoomLabel_ = new QLabel(this);
    zoomLabel_->setObjectName(QStringLiteral("zoomLabel"));
    zoomLabel_->setMinimumWidth(40);
    layout->addWidget(zoomLabel_);

    connect(tabs_, &SheetTabStrip::tabClicked, controller_, &DocumentController::selectSheet);
    connect(tabs_, &SheetTabStrip::tabContextMenu, this, &StatusRow::tabContextMenu);
    connect(tabs_, &SheetTabStrip::tabMoved, this, &StatusRow::tabMoved);
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        // refresh calls setValue, which emits valueChanged. Without this guard, every refresh
        // would write the current zoom back as an override.
        if (refreshing_) return;
        // For example, a drag that stops at 87 gives lround(17.4) * 5 = 85, so the zoom becomes
        // 0.85.
        const int stepped = static_cast<int>(std::lround(value / 5.0) * 5);  // dragging lands between steps
        controller_->setZoomOverride(stepped / 100.0);
    });
    refresh();
}

void StatusRow::refresh() {
    refreshing_ = true;
    std::vector<SheetTab> tabs;
    if (const Workbook* wb = controller_->workbook()) {
        for (std::size_t i = 0; i < wb->sheetCount(); ++i) {
            const Sheet& sheet = wb->sheet(i);
            SheetTab tab{QString::fromStdString(sheet.name), std::nullopt};
            if (sheet.tabColor) {
                const QColor c = cssColor(QString::fromStdString(*sheet.tabColor));
                // A tab colour that cssColor cannot parse leaves the tab with no colour.
                if (c.isValid()) tab.color = c;
            }
            tabs.push_back(std::move(tab));
        }
    }
    tabs_->setTabs(std::move(tabs), controller_->activeSheetIndex());
    summary_->setText(controller_->selectionSummaryText());
    const double zoom = controller_->effectiveZoom();
    // For example, zoom 0.85 sets the slider to 85.
    slider_->setValue(static_cast<int>(std::lround(zoom * 100)));
    zoomLabel_->setText(qz::zoomLabel(zoom));
    refreshing_ = false;
}

void StatusRow::setTheme(const ThemeVars& vars) { tabs_->setTheme(vars); }

}  // namespace qz
