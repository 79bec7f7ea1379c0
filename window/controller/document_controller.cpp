/*
 * Runs one window's controller: it owns the Document with its history, the active sheet, the
 * selection, the cell edit and the view state, and turns each change into signals the widgets
 * redraw on. Workbook changes go through edit(), undo(), redo() and the replace methods, which end
 * in afterDocumentChange. That step clamps the active sheet, grows the view extent, emits the
 * change signals, reports the dirty flag to the host and updates the title. Leaving the document
 * passes the unsaved-changes guard, which queues callers and answers them together.
 */
#include "window/controller/document_controller.h"

#include <QDateTime>
#include <QUuid>
#include <algorithm>

#include "engine/edits/query.h"
#include "engine/recalc/recalc.h"
#include "window/controller/labels.h"
#include "window/commands/controller_commands.h"
#include "window/host/app_config.h"
#include "window/prefs/view_prefs.h"

namespace qz {

DocumentController::DocumentController(std::shared_ptr<PrefStore> prefs, HostApi* host, QObject* parent)
    : QObject(parent), prefs_(std::move(prefs)), host_(host) {
    zoomOverride_ = prefs::readZoom(*prefs_);
    bandedRows_ = prefs::readBandedRows(*prefs_);
    windowId_ = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Seeding the last title means titleChanged fires only on a real change.
    lastTitle_ = windowTitle();
    // The registry has the controller as its Qt parent, so it is deleted with it. Unavailable
    // commands report to the status line.
    commands_ = new CommandRegistry([this] { return hasSheet(); }, [this](const QString& why) { setStatus(why); }, this);
    defineControllerCommands(*this, *commands_);
    // Each document change refreshes enabled states, so undo and redo follow the history.
    connect(this, &DocumentController::documentChanged, commands_, &CommandRegistry::refresh);
}

DocumentController::~DocumentController() = default;

// reportedDirty_ starts empty, so only a forced report emits dirtyChanged here.
void DocumentController::start() { reportDirty(true); }

// ---- state -----------------------------------------------------------------

const Sheet* DocumentController::activeSheet() const {
    // A negative or too-large index gives null, as does having no workbook.
    if (!workbook() || activeSheet_ < 0 || static_cast<std::size_t>(activeSheet_) >= workbook()->sheetCount())
        return nullptr;
    return &workbook()->sheet(static_cast<std::size_t>(activeSheet_));
}

double DocumentController::effectiveZoom() const {
    if (zoomOverride_) return *zoomOverride_;
    const Sheet* sheet = activeSheet();
    // The sheet's zoom is a percentage, so 150 gives 1.5; a missing or non-positive zoom gives
    // 1.0.
    const double zoom = sheet && sheet->zoom > 0 ? sheet->zoom : 100;
    return zoom / 100;
}

QString DocumentController::windowTitle() const {
    return windowTitleFor(workbook() ? std::optional<std::string>(workbook()->name) : std::nullopt);
}

QString DocumentController::documentTitle() const {
    return documentName(workbook() ? std::optional<std::string>(workbook()->name) : std::nullopt);
}

QString DocumentController::selectionSummaryText() const {
    const Sheet* sheet = activeSheet();
    if (!sheet) return {};
    const SelectionStats stats = selectionStats(*sheet, selection_);
    return selectionSummary(stats.sum, stats.average, stats.count, stats.numericCount);
}

void DocumentController::setStatus(const QString& text) {
    // Setting the same text again emits nothing.
    if (text == status_) return;
    status_ = text;
    emit statusChanged(status_);
}

void DocumentController::setBusy(bool busy) {
    if (busy == busy_) return;
    busy_ = busy;
    emit viewChanged();
}

void DocumentController::setCurrentPath(std::optional<QString> path) {
    currentPath_ = std::move(path);
    emit documentChanged();
}

void DocumentController::setSelection(const Selection& sel) {
    selection_ = sel;
    // The extent belongs to the sheet, so documentChanged is emitted only when it grew.
    if (growExtentToActive()) emit documentChanged();
    emit selectionChanged();
}

bool DocumentController::growExtentToActive() { return growExtent(selection_.active.row, selection_.active.col); }

bool DocumentController::growExtent(int rows, int cols) {
    const Sheet* sheet = activeSheet();
    // It grows only past the current extent. For example, with viewMaxRow 100, selecting row 150
    // makes it 150 and leaves the column extent alone.
    if (!sheet || (rows <= sheet->viewMaxRow && cols <= sheet->viewMaxCol)) return false;
    // Written through the view state, outside the history: no undo step and no dirty flag.
    Sheet& grown = doc_.viewState()->mutSheet(static_cast<std::size_t>(activeSheet_));
    grown.viewMaxRow = std::max(grown.viewMaxRow, rows);
    grown.viewMaxCol = std::max(grown.viewMaxCol, cols);
    return true;
}

void DocumentController::setSelectedChart(std::optional<std::string> id) {
    selectedChart_ = std::move(id);
    emit viewChanged();
}

void DocumentController::setViewColorScale(std::optional<ViewColorScale> scale) {
    colorScale_ = std::move(scale);
    emit viewChanged();
}

// No signal is emitted: nothing redraws for the painter style.
void DocumentController::setPainterStyle(std::optional<CellStyle> style) { painterStyle_ = std::move(style); }

void DocumentController::setLinksBanner(bool shown) {
    if (shown == linksBanner_) return;
    linksBanner_ = shown;
    emit viewChanged();
}

void DocumentController::setInternalClipboard(std::optional<Clipboard> clipboard) { clipboard_ = std::move(clipboard); }

void DocumentController::setHooks(AskUnsavedFn askUnsaved, SaveFn save) {
    askUnsaved_ = std::move(askUnsaved);
    save_ = std::move(save);
}

// ---- edit primitive and history --------------------------------------------

void DocumentController::edit(const std::function<void(Workbook&)>& mutator) {
    if (!workbook()) return;
    doc_.edit(mutator);
    // The status told of the last action ("Undo", "Saved …"); a new edit makes it stale.
    setStatus(QString());
    afterDocumentChange();
}

void DocumentController::undo() {
    // With nothing to undo, nothing changes and the status stays as it was.
    if (!doc_.undo()) return;
    // An open cell edit is dropped, since its cell may no longer hold what it showed.
    if (edit_.editing) cancelCellEdit();
    setStatus(QStringLiteral("Undo"));
    afterDocumentChange();
}

void DocumentController::redo() {
    if (!doc_.redo()) return;
    if (edit_.editing) cancelCellEdit();
    setStatus(QStringLiteral("Redo"));
    afterDocumentChange();
}

void DocumentController::replaceDocument(Workbook wb, std::optional<QString> path, bool keepView) {
    if (edit_.editing) cancelCellEdit();
    doc_.replace(std::move(wb));
    currentPath_ = std::move(path);
    // With keepView, the old sheet index is kept; afterDocumentChange clamps it if the new
    // workbook has fewer sheets.
    if (!keepView) resetView();
    afterDocumentChange();
    emit selectionChanged();
}

void DocumentController::replaceWorkbook(Workbook wb) {
    if (!workbook()) return;
    doc_.replaceWorkbook(std::move(wb));
    afterDocumentChange();
}

void DocumentController::resetView() {
    activeSheet_ = 0;
    // Rows and columns count from 1, so (1, 1) is A1.
    selection_ = singleCellSelection(1, 1);
    selectedChart_.reset();
    colorScale_.reset();
    zoomOverride_.reset();
    emit viewChanged();
}

void DocumentController::afterDocumentChange() {
    // A snapshot may have fewer sheets than the workbook it replaced.
    if (workbook() && workbook()->sheetCount() > 0 && static_cast<std::size_t>(activeSheet_) >= workbook()->sheetCount())
        activeSheet_ = static_cast<int>(workbook()->sheetCount()) - 1;
    // A restored snapshot may predate a grown extent: keep the active cell reachable.
    growExtentToActive();
    emit documentChanged();
    emit selectionChanged();  // the summary reads the cells
    // Not forced: the host hears only a change of the dirty flag.
    reportDirty(false);
    const QString title = windowTitle();
    if (title != lastTitle_) {
        lastTitle_ = title;
        emit titleChanged(title);
    }
}

void DocumentController::reportDirty(bool force) {
    const bool dirty = isDirty();
    if (!force && reportedDirty_ == dirty) return;
    // Changed only when an earlier report exists and differs. After start(), the first edit goes
    // from false to true and emits.
    const bool changed = reportedDirty_ && *reportedDirty_ != dirty;
    reportedDirty_ = dirty;
    if (host_) {
        try {
            host_->set_document_dirty(dirty);
        } catch (const HostError&) {
            // the host's dirty flag is advisory for the exit guard; a failed report is not the user's concern
        }
    }
    if (changed || force) emit dirtyChanged(dirty);
}

// ---- commands ----------------------------------------------------------------

void DocumentController::newWorkbook() {
    confirmLeave([this](bool yes) {
        if (!yes) return;
        // Runs only after the guard said yes.
        replaceDocument(qz::newWorkbook(), std::nullopt);
        linksBanner_ = false;
        setStatus(QStringLiteral("New workbook."));
    });
}

void DocumentController::newWindow() {
    // The millisecond timestamp gives each new window a distinct label.
    const QString label = QString::fromLatin1(app::kWindowLabelPrefix) + QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString fallback = QStringLiteral("Could not open a new window.");
    // Without a host, no window can be made, so only the status tells of it.
    if (!host_) return setStatus(fallback);
    try {
        host_->createWindow(label, QString::fromLatin1(app::kWindowTitle), app::kExtraWidth, app::kExtraHeight);
    } catch (const HostError& e) {
        setStatus(e.text().isEmpty() ? fallback : e.text());
    }
}

void DocumentController::handleMenu(const QString& id) {
    // Saving while a cell is being edited saves what was typed, as it stands.
    if (edit_.editing && id.startsWith(QLatin1String("file-save"))) commitCellEdit();
    commands_->run(id);
}

void DocumentController::openPaths(const QStringList& paths) {
    if (!paths.isEmpty()) emit openPathsRequested(paths);
}

void DocumentController::selectSheet(int index) {
    if (!workbook() || index < 0 || static_cast<std::size_t>(index) >= workbook()->sheetCount()) return;
    // The edit is committed while activeSheet_ still names its own sheet.
    if (edit_.editing) commitCellEdit();
    activeSheet_ = index;
    // The new sheet starts at A1 with no chart selected. The zoom override is dropped without
    // touching the stored preference.
    selection_ = singleCellSelection(1, 1);
    selectedChart_.reset();
    zoomOverride_.reset();
    emit documentChanged();
    emit selectionChanged();
    emit viewChanged();
}

// Steps of 0.1 in the factor, for example 1.0 to 1.1, capped at kMaxZoom.
void DocumentController::zoomIn() { setZoomOverride(std::min(prefs::kMaxZoom, effectiveZoom() + 0.1)); }

void DocumentController::zoomOut() { setZoomOverride(std::max(prefs::kMinZoom, effectiveZoom() - 0.1)); }

void DocumentController::setZoomOverride(double zoom) {
    zoomOverride_ = std::clamp(zoom, prefs::kMinZoom, prefs::kMaxZoom);
    // Stored, so later windows start from this zoom.
    prefs::storeZoom(*prefs_, *zoomOverride_);
    emit viewChanged();
}

void DocumentController::clearZoomOverride() {
    zoomOverride_.reset();
    emit viewChanged();
}

void DocumentController::toggleBandedRows() { setBandedRows(!bandedRows_); }

void DocumentController::setBandedRows(bool on) {
    // An unchanged value writes no preference and emits nothing.
    if (on == bandedRows_) return;
    bandedRows_ = on;
    prefs::storeBandedRows(*prefs_, bandedRows_);
    emit bandedRowsChanged(on);
    emit viewChanged();
}

// ---- guard and exit -----------------------------------------------------------

void DocumentController::confirmLeave(std::function<void(bool)> done) {
    // Nothing unsaved: done runs at once, synchronously.
    if (!isDirty()) return done(true);
    guardWaiters_.push_back(std::move(done));
    // Later callers only queue, and they get the open question's answer.
    if (guardWaiters_.size() > 1) return;  // the question is already open
    // With no way to ask, the answer is no and the document is kept.
    if (!askUnsaved_) return answerGuard(false);
    askUnsaved_(unsavedQuestion(std::optional<std::string>(workbook()->name)), [this](UnsavedAnswer answer) {
        switch (answer) {
            case UnsavedAnswer::Cancel: return answerGuard(false);
            case UnsavedAnswer::DontSave: return answerGuard(true);
            case UnsavedAnswer::Save:
                // Without a Save to run, keep the document: leaving would lose it.
                if (!save_) return answerGuard(false);
                // The save's outcome becomes the answer, so a save that fails or is cancelled
                // keeps the document.
                return save_([this](bool saved) { answerGuard(saved); });
        }
    });
}

void DocumentController::answerGuard(bool yes) {
    // Waiters are moved out first, so a callback that calls confirmLeave starts a new question
    // instead of joining this list.
    auto waiters = std::move(guardWaiters_);
    guardWaiters_.clear();
    for (auto& done : waiters) done(yes);
}

bool DocumentController::requestClose() {
    // Once approved, later close requests pass at once.
    if (closeConfirmed_) return true;
    confirmLeave([this](bool yes) {
        // Several pending requests share one yes; the flag keeps permit_exit and closeApproved to
        // a single time.
        if (!yes || closeConfirmed_) return;
        closeConfirmed_ = true;
        if (host_) host_->permit_exit();
        emit closeApproved();
    });
    // It answers false even when the guard said yes at once; closeApproved has then already been
    // emitted.
    return false;
}

void DocumentController::beforeRelaunch(std::function<void(bool)> done) {
    confirmLeave([this, done = std::move(done)](bool yes) {
        // The exit is permitted only on yes; done gets the answer either way.
        if (yes && host_) host_->permit_exit();
        done(yes);
    });
}

void DocumentController::onAppExitRequested() {
    confirmLeave([this](bool yes) {
        // On no, nothing is sent and the app stays open.
        if (yes && host_) host_->allow_app_exit();
    });
}

}  // namespace qz
