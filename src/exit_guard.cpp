/*
 * Keeps per-window dirty, released and agreed sets; interceptExit stops an exit while any window
 * is dirty and starts a fresh round, and allowAppExit permits it once every dirty window has
 * agreed.
 */
#include "src/exit_guard.h"

namespace qz::host {

void ExitGuard::setDocumentDirty(const QString& label, bool dirty) {
    if (released_.contains(label)) return;
    if (dirty) dirty_.insert(label);
    else dirty_.remove(label);
}

void ExitGuard::permitExit(const QString& label) {
    released_.insert(label);
    dirty_.remove(label);
}

void ExitGuard::windowClosed(const QString& label) {
    dirty_.remove(label);
    agreed_.remove(label);
}

bool ExitGuard::documentDirty() const { return !dirty_.isEmpty(); }

bool ExitGuard::interceptExit() {
    // Once set, exitPermitted_ is never cleared here, so later requests pass.
    if (exitPermitted_ || dirty_.isEmpty()) return false;
    agreed_.clear();
    return true;
}

bool ExitGuard::allowAppExit(const QString& label) {
    agreed_.insert(label);
    for (const QString& window : dirty_)
        if (!agreed_.contains(window)) return false;
    exitPermitted_ = true;
    return true;
}

}  // namespace qz::host
