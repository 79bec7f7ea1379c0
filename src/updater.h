// The host's updater: asks the update server for the release manifest once
// per window start, and installs a newer release only after its minisign
// signature checks out against the public key built into the program.
#pragma once

#include <QNetworkAccessManager>
#include <QPointer>
#include <QUrl>
#include <functional>

#include "files/updates/manifest.h"
#include "window/host/updates.h"
#include "window/prefs/pref_store.h"

class QNetworkReply;

namespace qz::host {

inline const QString kUpdatesOriginKey = QStringLiteral("qz.updates.origin");

struct UpdateSettings {
    QString origin;       // the update server; empty turns checks off
    QString publicKey;    // minisign public key; empty turns checks off
    QString programPath;  // the file an install replaces
    QString currentVersion;
    QString platform;     // the manifest's name for this build's platform
};

// The build settings, with the origin taken from the view preference
// `qz.updates.origin` when one is stored.
UpdateSettings updateSettings(const PrefStore& prefs);
QUrl updateManifestUrl(const QString& origin);
// Updates travel over HTTPS; plain HTTP only to this machine (a local service).
bool updateUrlAllowed(const QUrl& url);

class Updater : public QObject {
    Q_OBJECT
public:
    // `relaunch` starts the installed version in place of this process.
    Updater(UpdateSettings settings, std::function<void()> relaunch, QObject* parent = nullptr);
    // Asks once; `offered` follows when a newer release for this platform is
    // published. Every failure is silent.
    void check();

signals:
    void offered(const qz::UpdateOffer& offer, qz::UpdateInstaller* installer);
    // Every check ends with this, after `offered` when there was an offer.
    void checked();

private:
    void onManifest(QNetworkReply* reply);
    void offerFrom(QNetworkReply* reply);

    UpdateSettings settings_;
    std::function<void()> relaunch_;
    QNetworkAccessManager net_;
};

class PackageInstaller : public UpdateInstaller {
    Q_OBJECT
public:
    PackageInstaller(QNetworkAccessManager* net, UpdateSettings settings, updates::ReleasePackage package,
                     std::function<void()> relaunch, QObject* parent = nullptr);
    bool managed() const override;
    void downloadAndInstall() override;
    void restart() override;

private:
    void onDownloaded(QNetworkReply* reply);
    void fail(const QString& message);

    QNetworkAccessManager* net_;
    UpdateSettings settings_;
    updates::ReleasePackage package_;
    std::function<void()> relaunch_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace qz::host
