// What the host's updater offers a window, and the installer the window's
// update dialog drives. The host makes both; the view never talks to the
// network or replaces the program itself.
#pragma once

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <optional>

namespace qz {

struct UpdateOffer {
    QString version;
    QString currentVersion;
    QString date;
    QString body;  // release notes, may be empty
    QString rawJson;
};

// Why an install failed: an error's own message, or whatever the updater
// answered (text, an object with a message, nothing).
struct UpdateFailure {
    std::optional<QString> errorMessage;
    QJsonValue value;
};

// The text the update dialog shows for a failure.
QString updateFailureText(const UpdateFailure& failure);

class UpdateInstaller : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // A copy the user cannot replace (installed by a system package).
    virtual bool managed() const = 0;
    // Downloads, verifies and installs; reports through the signals.
    virtual void downloadAndInstall() = 0;
    // Starts the installed version in place of this process.
    virtual void restart() = 0;

signals:
    void downloadStarted();
    void downloadProgress(qint64 received, qint64 total);  // total -1 when unknown
    void downloadFinished();
    void installed();
    void failed(const qz::UpdateFailure& failure);
};

}  // namespace qz
