// The root of one window's view: the workbook it shows, the active sheet, the
// selection, the cell edit, the history, the status line and the view state.
// Every change to the workbook goes through edit(). No widgets here: the
// window's widgets read this state, forward input, and redraw on its signals.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/document/document.h"
#include "engine/edits/clipboard.h"
#include "engine/model/selection.h"
#include "engine/model/workbook.h"
#include "window/commands/command_registry.h"
#include "window/controller/key_table.h"
#include "window/host/host_api.h"
#include "window/prefs/pref_store.h"

namespace qz {

enum class EditOrigin { Grid, Bar };

struct CellEditState {
    bool editing = false;
    QString value;  // the text being edited
    int caret = 0;  // offset in `value` (UTF-16 units, as text widgets count)
    EditOrigin origin = EditOrigin::Grid;
    int row = 1, col = 1;        // the cell being edited
    bool pointInserted = false;  // a reference was inserted by pointing
};

// A 2- or 3-colour scale over one rectangle, shown but never saved.
struct ViewColorScale {
    int stops = 2;
    CellRange range;
    bool operator==(const ViewColorScale&) const = default;
};

enum class UnsavedAnswer { Save, DontSave, Cancel };

inline const QString kInitialStatus = QStringLiteral("Open a workbook to get started.");

class DocumentController : public QObject {
    Q_OBJECT
public:
    // Asks the "Unsaved changes" question with its text; answers through the callback.
    using AskUnsavedFn = std::function<void(const QString& question, std::function<void(UnsavedAnswer)>)>;
    // Save (document files): answers whether the workbook was written.
    using SaveFn = std::function<void(std::function<void(bool)>)>;

    // `host` may be null: the view then runs outside the desktop host.
    DocumentController(std::shared_ptr<PrefStore> prefs, HostApi* host, QObject* parent = nullptr);
    ~DocumentController() override;

    // Reports the initial dirty state to the host; call once the window is wired.
    void start();

    // ---- state ------------------------------------------------------------
    const Workbook* workbook() const { return doc_.workbook(); }
    bool hasSheet() const { return activeSheet() != nullptr; }
    // Whether the active sheet takes cell input: a chart or dialog sheet read
    // from a package keeps its part as written, so typing there would be lost.
    // When not, the status says why.
    bool cellsEditable();
    const Sheet* activeSheet() const;
    int activeSheetIndex() const { return activeSheet_; }
    const Selection& selection() const { return selection_; }
    const CellEditState& cellEdit() const { return edit_; }
    bool isEditing() const { return edit_.editing; }
    bool isDirty() const { return doc_.isDirty(); }
    QString status() const { return status_; }
    bool busy() const { return busy_; }
    std::optional<QString> currentPath() const { return currentPath_; }
    std::optional<double> zoomOverride() const { return zoomOverride_; }
    double effectiveZoom() const;
    bool bandedRows() const { return bandedRows_; }
    std::optional<ViewColorScale> viewColorScale() const { return colorScale_; }
    std::optional<std::string> selectedChart() const { return selectedChart_; }
    std::optional<CellStyle> painterStyle() const { return painterStyle_; }
    bool linksBanner() const { return linksBanner_; }
    const std::optional<Clipboard>& internalClipboard() const { return clipboard_; }
    QString windowId() const { return windowId_; }
    bool canUndo() const { return doc_.canUndo(); }
    bool canRedo() const { return doc_.canRedo(); }
    std::size_t undoDepth() const { return doc_.undoCount(); }

    QString windowTitle() const;    // "{name} - QZ Rare"
    QString documentTitle() const;  // the name shown in the title bar
    QString selectionSummaryText() const;

    // ---- setters for the other parts of the window -----------------------
    void setStatus(const QString& text);
    void setBusy(bool busy);
    void setCurrentPath(std::optional<QString> path);
    void setSelection(const Selection& sel);
    // Widens the active sheet's view extent to at least rows × cols (view
    // state: no history step, not dirty). Answers whether it grew.
    bool growExtent(int rows, int cols);
    void setSelectedChart(std::optional<std::string> id);
    void setViewColorScale(std::optional<ViewColorScale> scale);
    void setPainterStyle(std::optional<CellStyle> style);
    void setLinksBanner(bool shown);
    void setInternalClipboard(std::optional<Clipboard> clipboard);
    void setHooks(AskUnsavedFn askUnsaved, SaveFn save);
    // The window's commands by id: the controller defines its own; the
    // window's other parts define theirs. Ids without a handler do nothing.
    CommandRegistry& commands() const { return *commands_; }

    // ---- the edit primitive and history -----------------------------------
    // Document::edit on the window's document, then the view follows.
    // Nothing happens without a workbook.
    void edit(const std::function<void(Workbook&)>& mutator);
    void undo();
    void redo();
    // Makes `wb` the document (open, template, bot): both stacks emptied, any
    // cell edit closed, the view reset to its first sheet and A1 unless
    // `keepView`.
    void replaceDocument(Workbook wb, std::optional<QString> path, bool keepView = false);
    // Makes `wb` current without a history step (a save's written copy, a
    // link update): history, view and any cell edit stay as they are.
    void replaceWorkbook(Workbook wb);

    // ---- commands ---------------------------------------------------------
    void newWorkbook();
    void newWindow();
    // Runs the command `id` (a menu id, as the host's `app-menu` event carries it).
    void handleMenu(const QString& id);
    // Files the desktop asked to open (`app-open-path`); the document files
    // part acts on openPathsRequested.
    void openPaths(const QStringList& paths);
    // One key press; answers whether the key's default action is suppressed.
    bool handleKey(const KeyPress& key, bool inTextField);
    void selectSheet(int index);
    void zoomIn();
    void zoomOut();
    void setZoomOverride(double zoom);  // kept within 0.25…2 and stored
    void clearZoomOverride();           // not stored
    void toggleBandedRows();
    void setBandedRows(bool on);
    // The system's paste outside text fields: an HTML table when there is one, else tab-separated text.
    void pasteFromSystem(const std::optional<std::string>& html, const std::string& text);

    // ---- the unsaved-changes guard and the exit protocol ------------------
    // Answers yes at once when nothing is unsaved; otherwise asks (one
    // question at a time: callers arriving meanwhile share its answer).
    void confirmLeave(std::function<void(bool)> done);
    // The window's close request: true when it may close now; otherwise the
    // guard runs and closeApproved() follows a yes.
    bool requestClose();
    // Before the program restarts into an installed update: the guard, then
    // this window no longer holds the process.
    void beforeRelaunch(std::function<void(bool)> done);
    void onAppExitRequested();

    // ---- cell editing -----------------------------------------------------
    // The edit value is `initial` when given, else the cell's content.
    void openEdit(int row, int col, std::optional<QString> initial, EditOrigin origin);
    void setEditText(const QString& value, int caret);
    // Stores the text as one edit, closes the edit, then selects active + move.
    void commitCellEdit(std::optional<std::pair<int, int>> move = std::nullopt);
    void cancelCellEdit();
    void insertReference(const QString& text);
    // Forgets that a reference was inserted by pointing (the formula bar's note).
    void clearPointInserted() { edit_.pointInserted = false; }
    void acceptFunction(const QString& name, int start, int end);

signals:
    void documentChanged();   // workbook, active sheet, history, dirty flag or name
    void selectionChanged();
    void cellEditChanged();
    void statusChanged(const QString& status);
    void viewChanged();       // zoom, banded rows, colour scale, busy, links banner, chart selection
    void dirtyChanged(bool dirty);
    void titleChanged(const QString& title);
    void appearanceRequested(const QString& choice);
    void bandedRowsChanged(bool on);
    void paletteRequested(const QString& id);
    void closeApproved();     // the window may now be destroyed
    void openPathsRequested(const QStringList& paths);

private:
    void afterDocumentChange();
    void reportDirty(bool force);
    void performKey(const KeyResult& key);
    void answerGuard(bool yes);
    void resetView();
    // Grows the active sheet's view extent to hold the active cell (view
    // state: no history step, not dirty). Answers whether it grew.
    bool growExtentToActive();

    std::shared_ptr<PrefStore> prefs_;
    HostApi* host_;
    AskUnsavedFn askUnsaved_;
    SaveFn save_;
    CommandRegistry* commands_;

    Document doc_;
    int activeSheet_ = 0;
    Selection selection_;
    std::optional<std::string> selectedChart_;
    CellEditState edit_;
    QString status_ = kInitialStatus;
    bool busy_ = false;
    std::optional<QString> currentPath_;
    std::optional<double> zoomOverride_;
    std::optional<ViewColorScale> colorScale_;
    bool bandedRows_ = false;
    std::optional<CellStyle> painterStyle_;
    bool linksBanner_ = false;
    std::optional<Clipboard> clipboard_;
    QString windowId_;

    std::optional<bool> reportedDirty_;
    QString lastTitle_;
    std::vector<std::function<void(bool)>> guardWaiters_;  // non-empty while the question is open
    bool closeConfirmed_ = false;
};

}  // namespace qz
