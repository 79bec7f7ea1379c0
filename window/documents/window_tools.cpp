#include "window/documents/window_tools.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include "files/templates/templates.h"
#include "window/dialogs/find_dialog.h"
#include "window/dialogs/info_dialogs.h"
#include "window/dialogs/links_dialog.h"
#include "window/dialogs/list_dialogs.h"
#include "window/dialogs/search_commands.h"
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

namespace qz {

WindowTools::WindowTools(WorkbookWindow& window, HostApi* host, std::shared_ptr<PrefStore> prefs,
                         ControllerRequests* requests)
    : QObject(&window), window_(window), host_(host), prefs_(std::move(prefs)) {
    setObjectName(QStringLiteral("windowTools"));
    DocumentController& c = *window_.controller();
    files_ = new DocumentFiles(c, host_, this);
    bot_ = std::make_unique<WindowBotAdapter>(c, *files_, host_, prefs_);
    links_ = new LinkCommands(c, host_, this);
    format_ = new FormatCommands(c, this);
    prompt_ = dialogPrompter(&window_);
    format_->setPrompter(prompt_);
    indicator_ = new LoadingIndicator(window_.view());
    connect(files_, &DocumentFiles::loadingChanged, this, [this](bool loading, const QString& name) {
        // Without a sheet the start screen itself shows what is opening; over a sheet a floating note does.
        const bool onStart = window_.view()->showsStartScreen();
        window_.view()->startScreen()->setLoading(loading && onStart, name);
        indicator_->setLoading(loading && !onStart, name);
    });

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
            if (!dc.hasSheet()) return;
            popupMenu(cellMenuEntries(kind, dc, *format_), globalPos);
        });
    connect(window_.view()->statusRow(), &StatusRow::tabContextMenu, this, [this](int index, QPoint globalPos) {
        DocumentController& dc = *window_.controller();
        dc.selectSheet(index);
        popupMenu(sheetTabMenuEntries(index, dc, *format_), globalPos);
    });
    connect(window_.view()->statusRow(), &StatusRow::tabMoved, format_, &FormatCommands::moveSheet);

    window_.setAcceptDrops(true);
    window_.installEventFilter(this);
}

void WindowTools::setPrompter(PromptFn prompter) {
    prompt_ = prompter;
    format_->setPrompter(std::move(prompter));
}

void WindowTools::registerCommands() {
    CommandRegistry& r = window_.controller()->commands();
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
    r.define(QStringLiteral("links-update-all"), [this] { links_->updateAll(); }, QStringLiteral("Update Links"));
    r.define(QStringLiteral("links-dont-update"), [this] { links_->dontUpdate(); }, QStringLiteral("Don't Update Links"));
    // Features this window does not offer yet: shown disabled, saying so.
    const struct {
        const char* id;
        const char* reason;
    } unavailable[] = {
        {"file-print", "Printing is not available yet."},
        {"file-page-setup", "Page setup is not available yet."},
        {"data-import-csv", "Import CSV is not available yet."},
        {"data-pivot", "Pivot summary is not available yet."},
        {"data-validation", "Data validation is not available yet."},
        {"help-account", "Accounts are not available yet."},
    };
    for (const auto& u : unavailable) r.defineUnavailable(QString::fromLatin1(u.id), QString::fromLatin1(u.reason));
}

void WindowTools::popupMenu(std::vector<ContextMenuEntry> entries, QPoint globalPos) {
    ContextMenuPanel::popup(&window_, std::move(entries), window_.mapFromGlobal(globalPos), window_.appearance()->vars());
}

DialogFrame* WindowTools::openDialog(const QString& objectName) const {
    for (auto* d : window_.findChildren<DialogFrame*>())
        if (d->objectName() == objectName && d->isVisible()) return d;
    return nullptr;
}

bool WindowTools::present(DialogFrame* dialog) {
    if (openDialog(dialog->objectName())) {
        delete dialog;
        return false;
    }
    dialog->present();
    return true;
}

void WindowTools::showOpenRecent() {
    auto* dialog = new OpenRecentDialog(&window_, files_->recentFiles());
    QPointer<OpenRecentDialog> guard(dialog);
    connect(dialog, &OpenRecentDialog::chosen, this, [this, guard](const RecentFile& file) {
        files_->openRecent(file, [guard](bool) {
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
    auto theme = [this, mark] { mark->setTheme(window_.appearance()->vars()); };
    theme();
    connect(window_.appearance(), &Appearance::changed, mark, theme);
    present(about);
}

bool WindowTools::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDropEvent*>(event);
        if (drag->mimeData()->hasUrls()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QList<QUrl> urls = drop->mimeData()->urls();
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
    auto* tools = window.findChild<WindowTools*>(QStringLiteral("windowTools"));
    if (tools && window.controller() && tipsDue(*tools->prefsStore())) tools->showTips();
}

}  // namespace qz
