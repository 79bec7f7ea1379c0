/*
 * Assembles a window's content: the title bar, a holder for change banners, and a stack that
 * switches between the start screen and the document page. The document page holds the ribbon,
 * links banner, formula bar, grid and status row. The ribbon, formula bar and grid slots start
 * hidden and empty until their setters fill and show them. refresh runs on the controller's
 * document, selection, status and view signals and picks the page by whether a sheet exists.
 * applyAppearance pushes the theme into the top-level window and into each child that draws its
 * own colours.
 */
#include "window/shell/workbook_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "window/appearance/popup_list.h"
#include "window/appearance/stylesheet.h"
#include "window/appearance/title_controls.h"
#include "window/shell/start_screen.h"
#include "window/shell/status_row.h"
#include "window/shell/title_bar.h"

namespace qz {

namespace {

// The zero-margin layout lets the content fill the slot. Starting hidden means an unfilled slot
// takes no space.
QWidget* emptySlot(QWidget* parent, const char* name) {
    auto* slot = new QWidget(parent);
    slot->setObjectName(QString::fromLatin1(name));
    auto* l = new QVBoxLayout(slot);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    slot->hide();
    return slot;
}

// Each call appends to the slot's layout, so a second call adds a widget below the first rather
// than replacing it.
void fillSlot(QWidget* slot, QWidget* content) {
    slot->layout()->addWidget(content);
    slot->show();
}

QString platformMark() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QStringLiteral("windows");  // inside the desktop host on any other system
#endif
}

}  // namespace

WorkbookView::WorkbookView(DocumentController* controller, Appearance* appearance, QWidget* parent)
    : QWidget(parent), controller_(controller), appearance_(appearance) {
    setObjectName(QStringLiteral("workbookRoot"));
    setAttribute(Qt::WA_StyledBackground);
    // These are dynamic properties, which stylesheet attribute selectors can match.
    setProperty("app", QStringLiteral("cellvane"));
    setProperty("platform", platformMark());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    titleBar_ = new TitleBar(controller_, appearance_, this);
    layout->addWidget(titleBar_);
    auto* changeHolder = new QWidget(this);
    // This holder is never hidden. setChangeBanner appends to its layout, so banners pile up in
    // call order.
    changeSlot_ = new QVBoxLayout(changeHolder);
    changeSlot_->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(changeHolder);

    stack_ = new QStackedWidget(this);
    layout->addWidget(stack_, 1);
    start_ = new StartScreen(controller_, stack_);
    stack_->addWidget(start_);

    document_ = new QWidget(stack_);
    documentLayout_ = new QVBoxLayout(document_);
    documentLayout_->setContentsMargins(0, 0, 0, 0);
    documentLayout_->setSpacing(0);
    ribbonSlot_ = emptySlot(document_, "ribbonSlot");
    documentLayout_->addWidget(ribbonSlot_);

    linksBanner_ = new QFrame(document_);
    linksBanner_->setObjectName(QStringLiteral("linksBanner"));
    auto* linksLayout = new QHBoxLayout(linksBanner_);
    linksLayout->setContentsMargins(12, 6, 12, 6);
    linksText_ = new QLabel(linksBanner_);
    linksLayout->addWidget(linksText_, 1);
    auto* update = new QPushButton(QStringLiteral("Update"), linksBanner_);
    auto* dismiss = new QPushButton(QStringLiteral("Don't update"), linksBanner_);
    auto* editLinks = new QPushButton(QStringLiteral("Edit Links…"), linksBanner_);
    update->setProperty("primary", true);
    for (QPushButton* b : {update, dismiss, editLinks}) linksLayout->addWidget(b);
    // Update and Don't update run their commands directly, while Edit Links goes through the menu
    // handler.
    connect(update, &QPushButton::clicked, controller_, [this] { controller_->commands().run(QStringLiteral("links-update-all")); });
    connect(dismiss, &QPushButton::clicked, controller_, [this] { controller_->commands().run(QStringLiteral("links-dont-update")); });
    connect(editLinks, &QPushButton::clicked, controller_, [this] { controller_->handleMenu(QStringLiteral("data-edit-links")); });
    // The banner stays hidden until refreshLinksBanner finds links and the controller's flag is
    // set.
    linksBanner_->hide();
    documentLayout_->addWidget(linksBanner_);

    formulaSlot_ = emptySlot(document_, "formulaBarSlot");
    documentLayout_->addWidget(formulaSlot_);
    gridSlot_ = emptySlot(document_, "gridSlot");
    documentLayout_->addWidget(gridSlot_, 1);
    statusRow_ = new StatusRow(controller_, document_);
    documentLayout_->addWidget(statusRow_);
    stack_->addWidget(document_);

    connect(controller_, &DocumentController::documentChanged, this, &WorkbookView::refresh);
    connect(controller_, &DocumentController::selectionChanged, this, &WorkbookView::refresh);
    connect(controller_, &DocumentController::statusChanged, this, &WorkbookView::refresh);
    connect(controller_, &DocumentController::viewChanged, this, &WorkbookView::refresh);
    connect(appearance_, &Appearance::changed, this, &WorkbookView::applyAppearance);
    applyAppearance();
    refresh();
}

void WorkbookView::setChangeBanner(QWidget* banner) { changeSlot_->addWidget(banner); }
void WorkbookView::setRibbon(QWidget* ribbon) { fillSlot(ribbonSlot_, ribbon); }
void WorkbookView::setFormulaBar(QWidget* bar) { fillSlot(formulaSlot_, bar); }

void WorkbookView::setGrid(QWidget* grid) {
    fillSlot(gridSlot_, grid);
    // grid_ keeps only the most recent grid passed in.
    grid_ = grid;
}

bool WorkbookView::showsStartScreen() const { return stack_->currentWidget() == start_; }

void WorkbookView::refresh() {
    const bool hasSheet = controller_->hasSheet();
    // With no sheet, the start screen is shown even if a workbook object exists.
    stack_->setCurrentWidget(hasSheet ? document_ : start_);
    titleBar_->refresh();
    start_->refresh();
    // The status row is refreshed only while the document page, which contains it, is the one
    // shown.
    if (hasSheet) statusRow_->refresh();
    refreshLinksBanner();
}

void WorkbookView::refreshLinksBanner() {
    const Workbook* wb = controller_->workbook();
    // A missing workbook or link list counts as zero links.
    const std::size_t links = wb && wb->externalLinks ? wb->externalLinks->size() : 0;
    linksBanner_->setVisible(controller_->linksBanner() && links > 0);
    // Exactly one link gives the singular sentence. Any other count, such as 3, gives "links to 3
    // files".
    linksText_->setText(links == 1 ? QStringLiteral("This workbook links to 1 file.")
                                   : QStringLiteral("This workbook links to %1 files.").arg(links));
}

void WorkbookView::applyAppearance() {
    const ThemeVars vars = appearance_->vars();
    // These properties are set on the view itself, while the palette, stylesheet and font below go
    // on the top-level window.
    setProperty("appearance", appearance_->appearance());
    setProperty("theme", appearance_->themeName());
    setProperty("colorScheme", appearance_->themeName());
    setProperty("paletteId", appearance_->palette());  // "palette" is QWidget's own property
    // window() is the top-level ancestor, or the view itself when it has no parent.
    QWidget* top = window();
    top->setPalette(paletteFor(vars));
    top->setStyleSheet(styleSheetFor(vars));
    top->setFont(interfaceFont());
    titleBar_->setTheme(vars);
    start_->setTheme(vars);
    statusRow_->setTheme(vars);
    // The palette picker's list is themed only if it currently exists.
    if (PopupList* list = titleBar_->palettePicker()->list()) list->setTheme(vars);
}

}  // namespace qz
