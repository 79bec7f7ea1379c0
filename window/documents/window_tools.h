// Everything a window offers on top of its controller: the file flows, the
// links commands, the dialogs, the ribbon, the context menus and the
// clipboard commands. Created once per window; registers its handlers for
// the menu ids and keys the controller routes out.
#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include "window/appearance/context_menu.h"
#include "window/dialogs/prompt_dialog.h"
#include "window/documents/window_bot_adapter.h"
#include "window/host/host_api.h"
#include "window/prefs/pref_store.h"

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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void registerCommands();
    void popupMenu(std::vector<ContextMenuEntry> entries, QPoint globalPos);
    // Keeps at most one dialog of each kind: shows `dialog` unless one of its kind is open.
    bool present(DialogFrame* dialog);

    WorkbookWindow& window_;
    HostApi* host_;
    std::shared_ptr<PrefStore> prefs_;
    DocumentFiles* files_;
    LinkCommands* links_;
    FormatCommands* format_;
    std::unique_ptr<WindowBotAdapter> bot_;
    LoadingIndicator* indicator_;
    PromptFn prompt_;
};

// Opens the tips over `window` unless they were seen (the host calls it once a window is shown).
void showTipsIfDue(WorkbookWindow& window);

}  // namespace qz
