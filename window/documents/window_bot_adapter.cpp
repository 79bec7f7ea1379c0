/*
 * Bridges the bot tools to one window. Calls that read or change the window go through
 * onWindowThread, which runs them on the controller's thread while the caller blocks, carrying the
 * result or exception back; file calls go straight to the host on the caller's thread. applyLive
 * saves at once only for a clean document with a path, writing a backup and the new file before
 * the window changes, then installs the change and reports the file as synced.
 */
#include "window/documents/window_bot_adapter.h"

#include <QMetaObject>
#include <QThread>
#include <exception>
#include <stdexcept>

#include "engine/recalc/recalc.h"
#include "window/documents/document_files.h"
#include "window/documents/file_rules.h"

namespace qz {

namespace {

const char* kNoHostText = "QZ Rare cannot reach files from this window.";

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

template <class F>
auto WindowBotAdapter::onWindowThread(F f) -> decltype(f()) {
    // On the controller's own thread f runs directly, since a blocking queued call to the current
    // thread would deadlock.
    if (QThread::currentThread() == c_.thread()) return f();
    // Optional, so a result type needs no default constructor and a missing result can be told
    // from a real one.
    std::optional<decltype(f())> result;
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        &c_,
        [&] {
            try {
                result.emplace(f());
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure) std::rethrow_exception(failure);
    // Neither a result nor an exception means the queued lambda never ran, which is reported as
    // the window having closed.
    if (!result) throw std::runtime_error("The QZ Rare window closed before it answered.");
    return std::move(*result);
}

WindowBotAdapter::WindowBotAdapter(DocumentController& controller, DocumentFiles& files, HostApi* host,
                                   std::shared_ptr<PrefStore> prefs, Clock now)
    : c_(controller), files_(files), host_(host), prefs_(std::move(prefs)), now_(std::move(now)) {}

std::optional<OpenWorkbook> WindowBotAdapter::open() {
    return onWindowThread([this]() -> std::optional<OpenWorkbook> {
        const Workbook* wb = c_.workbook();
        if (!wb) return std::nullopt;
        // A nameless workbook is reported as "Untitled.xlsx". The bot gets a clone, so changing it
        // never changes the window's document.
        OpenWorkbook out{cloneWorkbook(*wb), std::nullopt, wb->name.empty() ? std::string("Untitled.xlsx") : wb->name,
                         c_.isDirty(), c_.activeSheetIndex()};
        if (const auto path = c_.currentPath()) out.path = path->toStdString();
        return out;
    });
}

bool WindowBotAdapter::held() {
    // Held only when the preference reads exactly "1" and the document has a path.
    return onWindowThread(
        [this] { return prefs_->get(kHoldKey) == QStringLiteral("1") && c_.currentPath().has_value(); });
}

bool WindowBotAdapter::applyLive(Workbook wb, const std::string& description) {
    // Capturing by reference is sound here: the caller waits until the lambda has finished.
    return onWindowThread([&] { return applyLiveHere(std::move(wb), description); });
}

bool WindowBotAdapter::applyLiveHere(Workbook wb, const std::string& description) {
    if (!c_.workbook()) throw std::runtime_error("No workbook is open in QZ Rare. Pass a path, or use grid_create_file.");
    const std::optional<QString> path = c_.currentPath();
    // Only a document with a path and no unsaved changes is written at once; a dirty one is left
    // unsaved, since writing it would also write the user's pending edits.
    const bool saveNow = path && !c_.isDirty();
    commitEdit(wb);
    std::optional<Workbook> saved;
    if (saveNow) {
        // Written before the window changes: a failed save leaves the window as it was.
        backupBeforeWrite(path->toStdString(), hostFiles());
        // The clone is written and takes the saved state, while wb itself goes into the edit.
        saved = cloneWorkbook(wb);
        if (const auto failure = files_.writeWorkbookTo(*saved, *path)) throw std::runtime_error(failure->toStdString());
    }
    // The edit installs the bot's workbook as one step; when it was saved, the saved-state clone
    // then replaces it so the window reads as clean.
    c_.edit([&wb](Workbook& current) { current = std::move(wb); });
    const QString what = QStringLiteral("A bot ") + q(description);
    if (!saved) {
        c_.setStatus(what + QStringLiteral(". Not saved yet."));
        // False tells the bot that the change is live in the window but not on disk.
        return false;
    }
    c_.replaceWorkbook(std::move(*saved));
    c_.setStatus(what + QStringLiteral(" and saved ") + fileBaseName(*path));
    // The disk now holds what the window shows: the change watcher must not take it for someone else's.
    emit files_.synced(*path);
    return true;
}

bool WindowBotAdapter::openUnsaved(Workbook wb) {
    return onWindowThread([&] {
        // Refuses when the window has unsaved changes, so they are never replaced. The new
        // workbook is marked dirty and given no path, so a later Save asks for a place.
        if (c_.isDirty()) return false;
        wb.dirty = true;
        c_.replaceDocument(std::move(wb), std::nullopt);
        c_.setLinksBanner(false);
        c_.setStatus(QStringLiteral("A bot opened a new workbook. Not saved yet."));
        return true;
    });
}

std::vector<std::string> WindowBotAdapter::roots() {
    std::vector<std::string> out;
    if (!host_) return out;
    try {
        for (const QString& root : host_->qz_apps_default_roots()) out.push_back(root.toStdString());
    } catch (const HostError&) {
        out.clear();  // no shared folder is as good as an unreadable one
    }
    return out;
}

std::vector<std::string> WindowBotAdapter::listFiles(const std::string& root, const std::string& ext, bool recursive,
                                                     std::uint64_t limit) {
    std::vector<std::string> out;
    if (!host_) return out;
    try {
        for (const QString& path : host_->list_files_ext(q(root), q(ext), recursive, limit)) out.push_back(path.toStdString());
    } catch (const HostError&) {
        // A host error answers an empty list, as roots does.
        out.clear();
    }
    return out;
}

Workbook WindowBotAdapter::readWorkbook(const std::string& path) {
    if (!host_) throw std::runtime_error(kNoHostText);
    const QByteArray bytes = host_->read_file_bytes(q(path));
    return workbookFromFileBytes(path, bytes.toStdString());
}

void WindowBotAdapter::writeWorkbook(const std::string& path, Workbook wb) {
    if (!host_) throw std::runtime_error(kNoHostText);
    writeWorkbookFile(path, std::move(wb), hostFiles(), roots());
}

bool WindowBotAdapter::exists(const std::string& path) {
    if (!host_) return false;
    try {
        return host_->file_stat(q(path)).has_value();
    } catch (const HostError&) {
        return false;
    }
}

BotFileAccess WindowBotAdapter::hostFiles() {
    // The closures copy the host pointer; the existence check still goes through exists, which
    // turns host errors into false.
    HostApi* host = host_;
    if (!host) throw std::runtime_error(kNoHostText);
    return {[this](const std::string& p) { return exists(p); },
            [host](const std::string& p) { return host->read_file_bytes(q(p)).toStdString(); },
            [host](const std::string& p, std::string_view bytes) {
                host->write_file_bytes(q(p), QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
            },
            now_};
}

}  // namespace qz
