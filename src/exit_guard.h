// The exit guard: keeps the process from quitting while a window holds
// unsaved changes, until that window has asked its user.
//
// Each window reports its own dirty state, and the process counts as dirty
// while any window does. A single process-wide flag would let a clean window's
// report hide another window's unsaved work, and one window's "Don't Save"
// would quit over another window whose user has not answered yet.
#pragma once

#include <QSet>
#include <QString>

namespace qz::host {

class ExitGuard {
public:
    // `set_document_dirty` from window `label`.
    void setDocumentDirty(const QString& label, bool dirty);
    // `permit_exit`: the window confirmed it may close; its unsaved state no
    // longer holds the process (later reports from it are ignored).
    void permitExit(const QString& label);
    // The window is gone.
    void windowClosed(const QString& label);

    // An exit request: true when it must be stopped (the caller then
    // broadcasts `app-exit-requested`). Each stopped request starts a new
    // round of answers.
    bool interceptExit();
    // `allow_app_exit` from window `label`: true when every dirty window has
    // now agreed, so the process may exit.
    bool allowAppExit(const QString& label);

    bool documentDirty() const;
    bool exitPermitted() const { return exitPermitted_; }

private:
    QSet<QString> dirty_;      // windows whose last report was dirty
    QSet<QString> released_;   // windows that confirmed closing
    QSet<QString> agreed_;     // windows that agreed to the current exit request
    bool exitPermitted_ = false;
};

}  // namespace qz::host
