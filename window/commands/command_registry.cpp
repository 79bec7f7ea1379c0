/*
 * Holds one entry per command id, seeded from the catalogue in its order: handler, enabled check,
 * unavailable reason, shortcut and a QAction made on first request. define, defineUnavailable and
 * setEnabledWhen change an entry and then sync copies its state onto the action; refresh re-runs
 * the enabled checks. run is the single way in for actions: an unavailable command reports its
 * reason, and a command needing a sheet needs sheetOpen_ to say one is open. An enabled check,
 * when set, must also pass.
 */
#include "window/commands/command_registry.h"

#include "window/commands/command_catalogue.h"

namespace qz {

CommandRegistry::CommandRegistry(std::function<bool()> sheetOpen, std::function<void(const QString&)> report,
                                 QObject* parent)
    : QObject(parent), sheetOpen_(std::move(sheetOpen)), report_(std::move(report)) {
    setObjectName(QStringLiteral("commands"));
    // Every catalogue id exists before anything is defined, so actions and texts are available for
    // commands without handlers yet.
    for (const CommandInfo& info : commandCatalogue()) ensure(info.id, info.text);
}

CommandRegistry::Entry& CommandRegistry::ensure(const QString& id, const QString& text) {
    auto it = entries_.find(id);
    if (it != entries_.end()) return *it;
    Entry e;
    // An empty text falls back to the id. An id not in the catalogue gets no shortcut and does not
    // need a sheet.
    e.text = text.isEmpty() ? id : text;
    if (const CommandInfo* info = findCommandInfo(id)) {
        e.needsSheet = info->needsSheet;
        if (auto keys = parseAccelerator(info->accelerator)) e.shortcut = *keys;
    }
    // order_ records the order in which ids were first seen.
    order_ << id;
    return *entries_.insert(id, std::move(e));
}

void CommandRegistry::sync(const Entry& e) {
    if (!e.action) return;
    // An action is enabled only when it has no unavailable reason and its check is missing or
    // true; its tooltip shows the reason instead of the text when there is one.
    e.action->setEnabled(e.unavailable.isEmpty() && (!e.enabled || e.enabled()));
    e.action->setToolTip(e.unavailable.isEmpty() ? e.text : e.unavailable);
    e.action->setStatusTip(e.unavailable);
}

void CommandRegistry::define(const QString& id, std::function<void()> run, const QString& text, bool needsSheet) {
    Entry& e = ensure(id, text);
    e.run = std::move(run);
    // Defining can turn needsSheet on but never off, so a catalogue flag always stays.
    e.needsSheet = e.needsSheet || needsSheet;
    e.unavailable.clear();
    sync(e);
}

void CommandRegistry::defineUnavailable(const QString& id, const QString& reason) {
    Entry& e = ensure(id, {});
    // Making a command unavailable drops its handler and check; a later define clears the reason
    // again.
    e.run = nullptr;
    e.enabled = nullptr;
    e.unavailable = reason;
    sync(e);
}

void CommandRegistry::setEnabledWhen(const QString& id, std::function<bool()> enabled) {
    auto it = entries_.find(id);
    // Unknown ids are ignored, unlike define, which creates the entry.
    if (it == entries_.end()) return;
    it->enabled = std::move(enabled);
    sync(*it);
}

void CommandRegistry::refresh() {
    // Only entries with an enabled check can change state, so the others are skipped.
    for (const Entry& e : std::as_const(entries_))
        if (e.enabled) sync(e);
}

QAction* CommandRegistry::action(const QString& id) {
    auto it = entries_.find(id);
    if (it == entries_.end()) return nullptr;
    if (!it->action) {
        // The action is owned by the registry, carries its id as data, and takes the shortcut
        // parsed from the catalogue.
        auto* a = new QAction(it->text, this);
        a->setData(id);
        a->setShortcut(it->shortcut);
        // No Quit or About of the platform's own: keep macOS from moving items.
        a->setMenuRole(QAction::NoRole);
        connect(a, &QAction::triggered, this, [this, id] { run(id); });
        it->action = a;
        sync(*it);
    }
    return it->action;
}

bool CommandRegistry::run(const QString& id) {
    auto it = entries_.constFind(id);
    if (it == entries_.constEnd()) return false;
    if (!it->unavailable.isEmpty()) {
        if (report_) report_(it->unavailable);
        return false;
    }
    // A missing handler, or a needed sheet that is not open, fails without a report; when no
    // sheetOpen_ was given, needsSheet is not checked.
    if (!it->run || (it->needsSheet && sheetOpen_ && !sheetOpen_())) return false;
    if (it->enabled && !it->enabled()) return false;
    const auto handler = it->run;  // the handler may redefine commands
    handler();
    return true;
}

bool CommandRegistry::reachesHandler(const QString& id) const {
    auto it = entries_.constFind(id);
    // An unavailable command counts as reaching its handler because run answers it with its
    // reason.
    return it != entries_.constEnd() && (it->run || !it->unavailable.isEmpty());
}

bool CommandRegistry::isEnabled(const QString& id) const {
    auto it = entries_.constFind(id);
    if (it == entries_.constEnd() || !it->unavailable.isEmpty()) return false;
    return !it->enabled || it->enabled();
}

bool CommandRegistry::needsSheet(const QString& id) const {
    auto it = entries_.constFind(id);
    return it != entries_.constEnd() && it->needsSheet;
}

QString CommandRegistry::unavailableReason(const QString& id) const {
    auto it = entries_.constFind(id);
    return it == entries_.constEnd() ? QString() : it->unavailable;
}

QString CommandRegistry::text(const QString& id) const {
    auto it = entries_.constFind(id);
    return it == entries_.constEnd() ? QString() : it->text;
}

QString CommandRegistry::shortcutText(const QString& id) const {
    auto it = entries_.constFind(id);
    return it == entries_.constEnd() ? QString() : qz::shortcutText(it->shortcut);
}

}  // namespace qz
