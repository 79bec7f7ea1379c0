/*
 * Wires one window's document tools: it builds the file, bot, link and format commands on the
 * window's controller, installs the unsaved-changes hooks, registers command ids and routes
 * context menus, drag and drop, dialogs and printing. The helper objects are parented to this
 * object, itself a child of the window. Dialogs are created on each request and shown through
 * present, which drops a new dialog when a visible one with the same object name exists. Printing
 * runs queued after the page setup dialog, through a printer question held as a member.
 */
#include "window/documents/window_tools.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTimer>
#include <QUrl>

#include "files/templates/templates.h"
#include "engine/model/selection.h"
#include "window/dialogs/csv_import_dialog.h"
#include "window/dialogs/data_commands.h"
#include "window/dialogs/data_dialogs.h"
#include "window/dialogs/find_dialog.h"
#include "window/dialogs/info_dialogs.h"
#include "window/dialogs/links_dialog.h"
#include "window/dialogs/list_dialogs.h"
#include "window/dialogs/search_commands.h"
#include "window/dialogs/page_setup_dialog.h"
#include "window/dialogs/unsaved_dialog.h"
#include "window/documents/document_files.h"
#include "window/documents/link_commands.h"
#include "window/documents/loading_indicator.h"
#include "window/shell/brand.h"
#include "window/shell/start_screen.h"
#include "window/grid/controller_requests.h"
#include "window/menus/context_menus.h"
#include "window/ribbon/ribbon_widget.h"
#include "window/shell/status_row.h"
#include "window/ribbon/format_commands.h"
#include "window/shell/workbook_view.h"
#include "window/shell/workbook_window.h"
#include "window/print/print_layout.h"
#include "window/print/sheet_printer.h"

namespace qz {

namespace {

bool askSystemPrinter(QPrinter& printer, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    // Only an accepted dialog counts; cancelling ends the print.
    return dialog.exec() == QDialog::Accepted;
}

// The window as it stands, shrunk to the page: what prints without a sheet.
void printWidget(QPrinter& printer, QWidget& widget) {
    QPainter p;
    // When painting cannot begin on the printer, nothing is drawn.
    if (!p.begin(&printer)) return;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    // One uniform scale that fits both sides: a 1000×500 widget on a 4000×6000 page scales by 4.
    // The max with 1 keeps a zero-sized widget from dividing by zero.
    const double scale = std::min(double(page.width()) / std::max(1, widget.width()),
                                  double(page.height()) / std::max(1, widget.height()));
    p.scale(scale, scale);
    widget.render(&p);
}

}  // namespace

WindowTools::WindowTools(WorkbookWindow& window, HostApi* host, std::shared_ptr<PrefStore> prefs,
                         ControllerRequests* requests)
    : QObject(&window), window_(window), host_(host), prefs_(std::move(prefs)), askPrinter_(askSystemPrinter) {
    setObjectName(QStringLiteral("windowTools"));
    DocumentController& c = *window_.controller();
    files_ = new DocumentFiles(c, host_, this);
    // The bot adapter shares this files_ object, so its saves use the same writer and emit the
    // same synced signal.
    bot_ = std::make_unique<WindowBotAdapter>(c, *files_, host_, prefs_);
    links_ = new LinkCommands(c, host_, this);
    format_ = new FormatCommands(c, this);
    prompt_ = dialogPrompter(&window_);
    format_->setPrompter(prompt_);
    // The indicator floats over the view rather than the whole window.
    indicator_ = new LoadingIndicator(window_.view());
    connect(files_, &DocumentFiles::loadingChanged, this, [this](bool loading, const QString& name) {
        // Without a sheet the start screen itself shows what is opening; over a sheet a floating note does.
        const bool onStart = window_.view()->showsStartScreen();
        window_.view()->startScreen()->setLoading(loading && onStart, name);
        indicator_->setLoading(loading && !onStart, name);
    });

    // The controller calls these hooks: the first asks the unsaved-changes question with the
    // dialog, the second saves through the file commands and passes on whether it saved.
    c.setHooks(
        [this](const QString& question, std::function<void(UnsavedAnswer)> done) {
            UnsavedDialog::ask(&window_, question, std::move(done));
        },
        [this](std::function<void(bool)> done) { files_->save(std::move(done)); });
    connect(&c, &DocumentController::openPathsRequested, files_, &DocumentFiles::openFromDesktop);
    registerCommands();

    auto* ribbon = new RibbonWidget(c, *format_);
    window_.view()->setRibbon(ribbon);
    if (requests)
        requests->setContextMenuHandler([this](ContextKind kind, int, int, QPoint globalPos) {
            DocumentController& dc = *window_.controller();
            // No cell menu appears while no sheet is shown.
            if (!dc.hasSheet()) return;
            popupMenu(cellMenuEntries(kind, dc, *format_), globalPos);
        });
    connect(window_.view()->statusRow(), &StatusRow::tabContextMenu, this, [this](int index, QPoint globalPos) {
        DocumentController& dc = *window_.controller();
        // The right-clicked tab is selected first, so the menu acts on that sheet.
        dc.selectSheet(index);
        popupMenu(sheetTabMenuEntries(index, dc, *format_), globalPos);
    });
    connect(window_.view()->statusRow(), &StatusRow::tabMoved, format_, &FormatCommands::moveSheet);

    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
}

void WindowTools::setPrompter(PromptFn prompter) {
    // Kept for Go To and also handed to the format commands.
    prompt_ = prompter;
    format_->setPrompter(std::move(prompter));
}

void WindowTools::registerCommands() {
    CommandRegistry& r = window_.controller()->commands();
    // Plain ids get a handler only; the two link commands below also carry a label.
    auto on = [&r](const char* id, std::function<void()> fn) { r.define(QString::fromLatin1(id), std::move(fn)); };
    on("file-open", [this] { files_->open(); });
    on("file-save", [this] { files_->save(); });
    on("file-save-as", [this] { files_->saveAs(); });
    on("file-open-recent", [this] { showOpenRecent(); });
    on("file-new-template", [this] { showTemplates(); });
    on("edit-find", [this] { showFindReplace(); });
    on("edit-replace", [this] { showFindReplace(); });
    on("edit-goto", [this] { showGoTo(); });
    on("data-edit-links", [this] { showEditLinks(); });
    on("help-tips", [this] { showTips(); });
    on("help-about", [this] { showAbout(); });
    on("data-import-csv", [this] { showImportCsv(); });
    on("data-pivot", [this] { showPivot(); });
    on("data-validation", [this] { showValidation(); });
    on("file-print", [this] { showPageSetup(); });
    on("file-page-setup", [this] { showPageSetup(); });
    r.define(QStringLiteral("links-update-all"), [this] { links_->updateAll(); }, QStringLiteral("Update Links"));
    r.define(QStringLiteral("links-dont-update"), [this] { links_->dontUpdate(); }, QStringLiteral("Don't Update Links"));
    // Features this window does not offer yet: shown disabled, saying so.
    const struct {
        const char* id;
        const char* reason;
    } unavailable[] = {
        {"help-account", "Accounts are not available yet."},
    };
    // Each listed id is registered with its reason instead of a handler.
    for (const auto& u : unavailable) r.defineUnavailable(QString::fromLatin1(u.id), QString::fromLatin1(u.reason));
}

void WindowTools::popupMenu(std::vector<ContextMenuEntry> entries, QPoint globalPos) {
    // The global click position is mapped into window coordinates, and the menu takes the current
    // appearance colours.
    ContextMenuPanel::popup(&window_, std::move(entries), window_.mapFromGlobal(globalPos), window_.appearance()->vars());
}

DialogFrame* WindowTools::openDialog(const QString& objectName) const {
    // Only visible dialogs match, so a hidden one, such as the template dialog while the unsaved
    // question is up, does not block a new one.
    for (auto* d : window_.findChildren<DialogFrame*>())
        if (d->objectName() == objectName && d->isVisible()) return d;
    return nullptr;
}

bool WindowTools::present(DialogFrame* dialog) {
    // A duplicate is deleted instead of shown, and any connections made on it go with it.
    if (openDialog(dialog->objectName())) {
        delete dialog;
        return false;
    }
    dialog->present();
    return true;
}

void WindowTools::showOpenRecent() {
    auto* dialog = new OpenRecentDialog(&window_, files_->recentFiles());
    // The QPointer becomes null if the dialog object is destroyed before the load finishes, so the
    // callback never touches a freed dialog.
    QPointer<OpenRecentDialog> guard(dialog);
    connect(dialog, &OpenRecentDialog::chosen, this, [this, guard](const RecentFile& file) {
        files_->openRecent(file, [guard](bool) {
            // Closed whether or not the load succeeded; the result is ignored.
            if (guard) guard->close();
        });
    });
    present(dialog);
}

void WindowTools::showTemplates() {
    auto* dialog = new TemplateDialog(&window_, templateList());
    QPointer<TemplateDialog> guard(dialog);
    connect(dialog, &TemplateDialog::chosen, this, [this, guard](const QString& id) {
        if (guard) guard->hide();  // the unsaved-changes question may follow
        files_->newFromTemplate(id.toStdString(), [guard](bool made) {
            if (!guard) return;
            // Closed once a workbook was made, shown again when the guard declined or the template
            // failed.
            if (made) guard->close();
            else guard->show();
        });
    });
    present(dialog);
}

void WindowTools::showFindReplace() {
    if (!window_.controller()->hasSheet()) return;
    present(new FindReplaceDialog(&window_, *window_.controller()));
}

void WindowTools::showGoTo() {
    // Needs a sheet and a prompter; a cancelled prompt answers nullopt and does nothing.
    if (!window_.controller()->hasSheet() || !prompt_) return;
    prompt_({QStringLiteral("Go To"), QStringLiteral("Cell or range"), QString(), QStringLiteral("Go")},
            [this](std::optional<QString> text) {
                if (text) goToText(*window_.controller(), *text);
            });
}

void WindowTools::showEditLinks() { present(new EditLinksDialog(&window_, *window_.controller(), *links_)); }

void WindowTools::showTips() { present(new TipsDialog(&window_, prefs_)); }

void WindowTools::showAbout() {
    auto* about = new AboutDialog(&window_, aboutInfo(), host_);
    Wordmark* mark = about->wordmark();
    // Themed now and again on each appearance change; connecting with mark as context ends the
    // connection when the wordmark is destroyed.
    auto theme = [this, mark] { mark->setTheme(window_.appearance()->vars()); };
    theme();
    connect(window_.appearance(), &Appearance::changed, mark, theme);
    present(about);
}

bool WindowTools::cellsEditable() const {
    DocumentController& c = *window_.controller();
    return c.hasSheet() && c.cellsEditable();
}

void WindowTools::showImportCsv() {
    if (!cellsEditable()) return;
    auto* dialog = new CsvImportDialog(&window_, *window_.controller());
    // A custom CSV chooser, when set, replaces the dialog's own.
    if (chooseCsv_) dialog->setFileChooser(chooseCsv_);
    present(dialog);
}

void WindowTools::showPivot() {
    if (!cellsEditable()) return;
    const Selection& sel = window_.controller()->selection();
    // Pivot and validation both act on the last range of the selection; an empty selection opens
    // nothing.
    if (sel.ranges.empty()) return;
    present(new PivotDialog(&window_, *window_.controller(), sel.ranges.back()));
}

void WindowTools::showValidation() {
    if (!cellsEditable()) return;
    const Selection& sel = window_.controller()->selection();
    if (sel.ranges.empty()) return;
    present(new ValidationDialog(&window_, *window_.controller(), sel.ranges.back()));
}

void WindowTools::showPageSetup() {
    const Sheet* sheet = window_.controller()->activeSheet();
    // Without a sheet the dialog starts from a default PageSetup.
    auto* dialog = new PageSetupDialog(&window_, sheet ? effectivePageSetup(*sheet) : PageSetup{});
    connect(dialog, &PageSetupDialog::printRequested, this, &WindowTools::print);
    present(dialog);
}

void WindowTools::print(const PageSetup& setup) {
    DocumentController& c = *window_.controller();
    // The setup is stored on the sheet before printing, so it stays even when the printer dialog
    // is then cancelled.
    if (c.hasSheet()) storePageSetupCommand(c, setup);
    // Queued, so the window is drawn again without the dialog first.
    QTimer::singleShot(0, this, [this, setup] {
        DocumentController& dc = *window_.controller();
        QPrinter printer(QPrinter::HighResolution);
        preparePrinter(printer, setup);
        if (!askPrinter_(printer, &window_)) return;
        // With no sheet the window itself is printed, scaled to the page.
        if (!dc.hasSheet()) return printWidget(printer, window_);
        // Sheets always print with light theme colours, whatever the window's theme.
        const ThemeVars vars = themeVars(window_.appearance()->palette(), Theme::Light);
        if (auto error = printSheet(printer, *dc.workbook(), static_cast<std::size_t>(dc.activeSheetIndex()), setup, vars))
            dc.setStatus(*error);
    });
}

bool WindowTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // Both drag event types derive from QDropEvent. Any URL is accepted while hovering; the
        // drop itself checks for a local file.
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
        // Only the first URL is opened, and only when it is a local file; any other drop goes on
        // to the window.
        if (!urls.isEmpty() && urls.first().isLocalFile()) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            files_->openDropped(urls.first().toLocalFile());
            return true;
        }
    }
    return false;
}

void showTipsIfDue(WorkbookWindow& window) {
    // Finds the tools by the object name set in their constructor; the tips appear only when the
    // preferences say they are due.
    auto* tools = window.findChild<WindowTools*>(QStringLiteral("windowTools"));
    if (tools && window.controller() && tipsDue(*tools->prefsStore())) tools->showTips();
}

}  // namespace qz
