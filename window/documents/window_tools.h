// Everything a window offers on top of its controller: the file flows, the
// links commands, the dialogs, the ribbon, the context menus and the
// clipboard commands. Created once per window; registers its handlers for
// the menu ids and keys the controller routes out.
#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "engine/model/workbook.h"
#include "window/appearance/context_menu.h"
#include "window/dialogs/prompt_dialog.h"
#include "window/documents/window_bot_adapter.h"
#include "window/host/host_api.h"
#include "window/prefs/pref_store.h"

class QPrinter;

namespace qz {

class WorkbookWindow;
class ControllerRequests;
class DocumentFiles;
class LinkCommands;
class FormatCommands;
class LoadingIndicator;
class FindReplaceDialog;
class DialogFrame;

class WindowTools : public QObject {
    Q_OBJECT
public:
    // `requests` (may be null) receives the grid's context-menu handler.
    WindowTools(WorkbookWindow& window, HostApi* host, std::shared_ptr<PrefStore> prefs, ControllerRequests* requests);

    DocumentFiles& files() const { return *files_; }
    LinkCommands& links() const { return *links_; }
    FormatCommands& format() const { return *format_; }
    // What the bot tools reach this window through.
    WindowBotAdapter& botAdapter() const { return *bot_; }
    // Replaces how prompts are asked (tests answer them directly).
    void setPrompter(PromptFn prompter);
    // The open dialog of a kind (by object name), if any.
    DialogFrame* openDialog(const QString& objectName) const;
    const std::shared_ptr<PrefStore>& prefsStore() const { return prefs_; }

    void showOpenRecent();
    void showTemplates();
    void showFindReplace();
    void showGoTo();
    void showEditLinks();
    void showTips();
    void showAbout();
    // The data dialogs: only over a sheet that takes cell input.
    void showImportCsv();
    void showPivot();
    void showValidation();
    // Page setup, then Print: with a sheet the setup is stored (one edit) and
    // the sheet printed; without one, the window as it stands.
    void showPageSetup();
    void print(const PageSetup& setup);

    // Asks which printer to use (the system print dialog); false cancels.
    using AskPrinterFn = std::function<bool(QPrinter& printer, QWidget* parent)>;
    void setPrinterDialog(AskPrinterFn ask) { askPrinter_ = std::move(ask); }
    // Replaces the file dialog of Import CSV (tests choose files directly).
    using ChooseFileFn = std::function<std::optional<QString>(QWidget* parent)>;
    void setCsvFileChooser(ChooseFileFn choose) { chooseCsv_ = std::move(choose); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerCommands();
    void popupMenu(std::vector<ContextMenuEntry> entries, QPoint globalPos);
    // Keeps at most one dialog of each kind: shows `dialog` unless one of its kind is open.
    bool present(DialogFrame* dialog);
    bool cellsEditable() const;

    WorkbookWindow& window_;
    HostApi* host_;
    std::shared_ptr<PrefStore> prefs_;
    DocumentFiles* files_;
    LinkCommands* links_;
    FormatCommands* format_;
    std::unique_ptr<WindowBotAdapter> bot_;
    LoadingIndicator* indicator_;
    PromptFn prompt_;
    AskPrinterFn askPrinter_;
    ChooseFileFn chooseCsv_;
};

// Opens the tips over `window` unless they were seen (the host calls it once a window is shown).
void showTipsIfDue(WorkbookWindow& window);

}  // namespace qz
