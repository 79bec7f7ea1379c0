/*
 * Runs the window's file flows against one DocumentController: opening from a dialog, the recent
 * list, the desktop or a drop, plus reloading, starting from a template and saving. Opening flows
 * ask the controller to confirm leaving the current document, read the bytes through the host,
 * then hand them to load(), which parses in the background and publishes the result. loading_
 * allows one load at a time, and the controller stays busy for its length. Saving writes a clone
 * and swaps it in only after the write succeeds.
 */
#include "window/documents/document_files.h"

#include <exception>

#include "engine/recalc/recalc.h"
#include "files/save.h"
#include "files/templates/templates.h"
#include "files/xlsx/reader.h"
#include "window/documents/file_rules.h"
#include "window/documents/workbook_loader.h"

namespace qz {

// host may be null; readFile, recentFiles, open and saveAs check for that and then end early or
// report failure.
DocumentFiles::DocumentFiles(DocumentController& controller, HostApi* host, QObject* parent)
    : QObject(parent), c_(controller), host_(host) {}

// ---- loading -------------------------------------------------------------------

void DocumentFiles::load(QByteArray bytes, QString name, std::optional<QString> path, bool keepView, Done done) {
    if (loading_) {
        // One load at a time: a second would race the first for the document.
        if (done) done(false);
        return;
    }
    loading_ = true;
    c_.setBusy(true);
    c_.setStatus(kOpeningStatus);
    // Listeners get loadingChanged(true) before the work starts and loadingChanged(false) in the
    // callback, before the workbook is published.
    emit loadingChanged(true, name);
    loadInBackground(this, std::move(bytes), name, path,
                     [this, name, path, keepView, done = std::move(done)](LoadOutcome outcome) {
                         // The flag and busy state are cleared before publishing, so a completion
                         // callback may start another load.
                         loading_ = false;
                         c_.setBusy(false);
                         emit loadingChanged(false, name);
                         // On failure the current document stays, and the status shows the
                         // loader's error, or kOpenFailedStatus when it gave none.
                         const bool ok = outcome.workbook.has_value();
                         if (ok) publish(std::move(*outcome.workbook), path, keepView);
                         else c_.setStatus(outcome.error.isEmpty() ? kOpenFailedStatus : outcome.error);
                         if (done) done(ok);
                     });
}

void DocumentFiles::publish(Workbook wb, std::optional<QString> path, bool keepView) {
    // These are read before replaceDocument takes the workbook and changes the active sheet.
    const int previousSheet = c_.activeSheetIndex();
    const std::size_t sheetCount = wb.sheetCount();
    const int fileActive = wb.activeIndex;
    const int initial = initialSheetIndex(wb);
    const bool hasLinks = wb.externalLinks && !wb.externalLinks->empty();
    c_.replaceDocument(std::move(wb), std::move(path), keepView);
    if (keepView) {
        // A reload keeps the view, but when the old sheet index no longer exists (sheet 4 of a
        // file that now holds 3), it falls back to the sheet the file marks active.
        if (previousSheet < 0 || static_cast<std::size_t>(previousSheet) >= sheetCount) c_.selectSheet(fileActive);
    } else if (initial != c_.activeSheetIndex()) {
        // A fresh open moves to the sheet initialSheetIndex picks, but only when the controller
        // did not already land there.
        c_.selectSheet(initial);
    }
    // The banner is shown when the new workbook has external links and cleared otherwise.
    c_.setLinksBanner(hasLinks);
    c_.setStatus(openedStatus(*c_.workbook()));
    emit synced(c_.currentPath().value_or(QString()));
}

std::optional<QByteArray> DocumentFiles::readFile(const QString& path) {
    if (!host_) return std::nullopt;
    try {
        return host_->read_file_bytes(path);
    } catch (const HostError&) {
        return std::nullopt;  // the open is abandoned and nothing changes
    }
}

void DocumentFiles::guardThenLoadPath(const QString& path, QString name, std::optional<QString> keptPath, Done done) {
    // A request made while a load runs is dropped without calling done.
    if (loading_) return;
    // done is called only from load, so a refused confirm or an unreadable file never calls it.
    // keptPath sets where the document later saves; a dropped file gets none, so Save asks for a
    // path.
    c_.confirmLeave([this, path, name = std::move(name), keptPath = std::move(keptPath), done = std::move(done)](bool yes) {
        if (!yes) return;
        auto bytes = readFile(path);
        if (!bytes) return;
        load(std::move(*bytes), name, keptPath, false, done);
    });
}

// ---- the open flows ----------------------------------------------------------------

void DocumentFiles::open() {
    if (loading_) return;
    // The file dialog opens only after the leave is confirmed, so declining asks nothing further.
    c_.confirmLeave([this](bool yes) {
        if (!yes || !host_) return;
        const std::optional<QString> path = host_->openWorkbookDialog();
        if (!path) return;
        auto bytes = readFile(*path);
        if (!bytes) return;
        // The path is added to the recent list once load finishes, whatever the outcome, because
        // the callback ignores its result.
        load(std::move(*bytes), fileBaseName(*path), *path, false, [this, chosen = *path](bool) {
            try {
                host_->add_recent_file(chosen);
            } catch (const HostError&) {
                // the recent list is a convenience; the workbook is open either way
            }
        });
    });
}

QList<RecentFile> DocumentFiles::recentFiles() {
    if (!host_) return {};
    try {
        return host_->get_recent_files();
    } catch (const HostError&) {
        return {};
    }
}

void DocumentFiles::openRecent(const RecentFile& entry, Done done) {
    guardThenLoadPath(entry.path, entry.name, entry.path, std::move(done));
}

void DocumentFiles::openFromDesktop(const QStringList& paths) {
    if (paths.isEmpty()) return;
    // Only the first path is opened; the rest are ignored.
    const QString& path = paths.first();
    guardThenLoadPath(path, fileBaseName(path), path, {});
}

void DocumentFiles::openDropped(const QString& localPath) {
    guardThenLoadPath(localPath, fileBaseName(localPath), std::nullopt, {});
}

// ---- saving ---------------------------------------------------------------------------

void DocumentFiles::save(Done done) {
    // A missing callback becomes a no-op so every exit can call done.
    if (!done) done = [](bool) {};
    if (!c_.workbook()) return done(false);
    // A document with a path is written in place; one without goes through Save As.
    if (const auto path = c_.currentPath()) return done(writeToPath(*path));
    saveAs(std::move(done));
}

void DocumentFiles::saveAs(Done done) {
    if (!done) done = [](bool) {};
    const Workbook* wb = c_.workbook();
    if (!wb || !host_) return done(false);
    // The dialog starts at the current path, or at a name derived from the workbook's name.
    const QString defaultPath = c_.currentPath().value_or(defaultSaveName(wb->name));
    // Whether the file is macro-enabled is judged from the workbook's name and passed to the
    // dialog.
    const bool macroEnabled = isMacroEnabledName(QString::fromStdString(wb->name));
    const std::optional<QString> path = host_->saveWorkbookDialog(defaultPath, macroEnabled);
    if (!path) return done(false);
    done(writeToPath(*path));
}

bool DocumentFiles::writeToPath(const QString& path) {
    const Workbook* current = c_.workbook();
    if (!current) return false;
    // Writing a clone leaves the live workbook untouched if the write throws; on success the clone
    // that went through saveWorkbook becomes the document.
    Workbook saved = cloneWorkbook(*current);
    if (const auto failure = writeWorkbookTo(saved, path)) {
        // Unlike the other flows a failed write must be seen: the user believes
        // the work is on disk until told otherwise.
        c_.setStatus(*failure);
        emit saveFailed(*failure);
        return false;
    }
    // The path is set before the workbook is replaced, so both refer to the new file when the
    // status and synced follow.
    c_.setCurrentPath(path);
    c_.replaceWorkbook(std::move(saved));
    c_.setStatus(QStringLiteral("Saved %1").arg(fileBaseName(path)));
    emit synced(path);
    return true;
}

std::optional<QString> DocumentFiles::writeWorkbookTo(Workbook& wb, const QString& path) {
    SaveOptions options;
    // Every byte write goes through the host; with no host it throws, so the save fails like any
    // other write error.
    options.write = [this](const std::string& target, std::string_view bytes) {
        if (!host_) throw HostError(QString());
        host_->write_file_bytes(QString::fromStdString(target), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    };
    try {
        saveWorkbook(wb, path.toStdString(), options);
    } catch (const std::exception& e) {
        const QString failure = QString::fromUtf8(e.what());
        // An exception with an empty message still yields a readable status.
        return failure.isEmpty() ? kSaveFailedStatus : failure;
    }
    return std::nullopt;
}

// ---- templates and reload --------------------------------------------------------------

void DocumentFiles::newFromTemplate(const std::string& templateId, Done done) {
    const TemplateSpec* spec = findTemplate(templateId);
    if (!spec) {
        if (done) done(false);
        return;
    }
    // The lambda keeps spec as a pointer until the leave question is answered, which may be later.
    auto make = [this, spec, done](bool yes) {
        if (!yes) {
            if (done) done(false);
            return;
        }
        Workbook wb = spec->build();
        // commitEdit runs on the built workbook before it becomes the document; it has no path, so
        // its first save asks for one.
        commitEdit(wb);
        c_.replaceDocument(std::move(wb), std::nullopt);
        c_.setLinksBanner(false);
        c_.setStatus(QStringLiteral("%1 template. Example names are invented.").arg(QString::fromStdString(spec->name)));
        if (done) done(true);
    };
    // With no workbook open there is nothing to lose, so the template is built right away.
    if (c_.workbook()) c_.confirmLeave(std::move(make));
    else make(true);
}

void DocumentFiles::reload(Done done) {
    const std::optional<QString> path = c_.currentPath();
    // A document that was never saved has nothing to reload, and done is not called in this case.
    if (!path) return;
    auto bytes = readFile(*path);
    if (!bytes) {
        if (done) done(false);
        return;
    }
    // keepView is true here, so publish keeps the current sheet when it still exists.
    load(std::move(*bytes), fileBaseName(*path), *path, true, std::move(done));
}

}  // namespace qz
