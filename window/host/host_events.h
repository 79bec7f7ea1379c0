// The one in-process channel on which the host broadcasts its events to every
// open window. Every window receives every event; `target` names the window
// the user acted in (its label), so a menu choice or a desktop open request is
// carried out once, by that window, instead of once per open window.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace qz {

class HostEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Whether a window labelled `label` should act on an event for `target`.
    static bool addressedTo(const QString& target, const QString& label) {
        return target.isEmpty() || target == label;
    }

signals:
    void appMenu(const QString& id, const QString& target);          // `app-menu`
    void appOpenPath(const QStringList& paths, const QString& target);  // `app-open-path`
    void appExitRequested();                                          // `app-exit-requested`
    // `qz-account-callback`: `port`, and `code`, `state`, `error` when the
    // redirect carried them (`error` "timeout" when none came).
    void accountCallback(const QVariantMap& payload);
};

}  // namespace qz
