/*
 * Checks an update server for a newer release and installs it only after its signature verifies.
 * check fetches the manifest from the origin's URL. offerFrom parses it and, for a newer version
 * that has a package for this platform, creates a PackageInstaller and emits offered before
 * checked. When asked, the installer downloads the package, verifies its minisign signature with
 * the built-in public key, and only then passes the bytes to installProgram. Any failure along the
 * way is sent out through failed.
 */
#include "src/updater.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "files/updates/minisign.h"
#include "files/updates/version.h"
#include "src/program_install.h"
#include "window/host/app_config.h"

#ifndef QZ_UPDATE_ORIGIN
// A build that defines no origin leaves it empty, which turns checks off unless a preference
// supplies one.
#define QZ_UPDATE_ORIGIN ""
#endif
#ifndef QZ_UPDATE_PUBLIC_KEY
#define QZ_UPDATE_PUBLIC_KEY ""
#endif

namespace qz::host {

namespace {

// The manifest is capped at 1 MiB and a package at 1 GiB. The transfer timeout of 60 s drops a
// transfer that stays without data for that long.
constexpr qint64 kManifestLimit = 1 << 20;
constexpr qint64 kPackageLimit = qint64(1) << 30;
constexpr int kTransferTimeoutMs = 60'000;

QNetworkRequest requestFor(const QUrl& url) {
    QNetworkRequest request(url);
    // Redirects are followed except those that lower security, such as HTTPS to HTTP.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    return request;
}

// Stops a download that grows past `limit`, whatever its header said.
void capDownload(QNetworkReply* reply, qint64 limit) {
    // total is -1 when the size is unknown, so then only the received count can trip the limit. A
    // declared oversize aborts at the first progress signal, and the reply then finishes with an
    // error.
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, limit](qint64 received, qint64 total) {
        if (received > limit || total > limit) reply->abort();
    });
}

}  // namespace

UpdateSettings updateSettings(const PrefStore& prefs) {
    UpdateSettings s;
    // A stored preference replaces the build's origin. It is trimmed, so a blank preference turns
    // checks off.
    s.origin = prefs.get(kUpdatesOriginKey).value_or(QStringLiteral(QZ_UPDATE_ORIGIN)).trimmed();
    s.publicKey = QStringLiteral(QZ_UPDATE_PUBLIC_KEY);
    s.programPath = QCoreApplication::applicationFilePath();
    s.currentVersion = QString::fromLatin1(app::kVersion);
    s.platform = QString::fromStdString(updates::currentPlatform());
    return s;
}

QUrl updateManifestUrl(const QString& origin) {
    QString base = origin.trimmed();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return QUrl(base + QStringLiteral("/updates/cellvane/latest.json"));
}

bool updateUrlAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    if (url.host() == QLatin1String("localhost")) return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

Updater::Updater(UpdateSettings settings, std::function<void()> relaunch, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), relaunch_(std::move(relaunch)) {}

void Updater::check() {
    const QUrl url = updateManifestUrl(settings_.origin);
    // checked is still emitted when no request is made, so listeners always see the check end.
    if (settings_.origin.isEmpty() || settings_.publicKey.isEmpty() || !updateUrlAllowed(url)) {
        emit checked();
        return;
    }
    QNetworkReply* reply = net_.get(requestFor(url));
    capDownload(reply, kManifestLimit);
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onManifest(reply); });
}

void Updater::onManifest(QNetworkReply* reply) {
    // deleteLater keeps the reply alive while offerFrom reads it.
    reply->deleteLater();
    offerFrom(reply);
    emit checked();
}

void Updater::offerFrom(QNetworkReply* reply) {
    if (reply->error() != QNetworkReply::NoError) return;
    const QByteArray body = reply->readAll();
    try {
        const updates::Manifest manifest = updates::parseManifest(std::string_view(body.constData(), body.size()));
        const auto newer = updates::compareVersions(manifest.version, settings_.currentVersion.toStdString());
        // compareVersions yields nothing for versions it cannot compare, and then nothing is
        // offered. With manifest "1.3.0" and current "1.2.0" the result is positive and an offer
        // follows; equal versions give 0 and stop here.
        if (!newer || *newer <= 0) return;
        const auto package = manifest.platforms.find(settings_.platform.toStdString());
        if (package == manifest.platforms.end()) return;
        UpdateOffer offer{QString::fromStdString(manifest.version), settings_.currentVersion,
                          QString::fromStdString(manifest.date), QString::fromStdString(manifest.notes),
                          QString::fromUtf8(body)};
        // The installer is the Updater's child and uses its network manager.
        auto* installer = new PackageInstaller(&net_, settings_, package->second, relaunch_, this);
        emit offered(offer, installer);
    } catch (const updates::ManifestError&) {
        // A check that fails says nothing.
    }
}

PackageInstaller::PackageInstaller(QNetworkAccessManager* net, UpdateSettings settings,
                                   updates::ReleasePackage package, std::function<void()> relaunch, QObject* parent)
    : UpdateInstaller(parent),
      net_(net),
      settings_(std::move(settings)),
      package_(std::move(package)),
      relaunch_(std::move(relaunch)) {}

bool PackageInstaller::managed() const { return programIsManaged(settings_.programPath.toStdString()); }

void PackageInstaller::fail(const QString& message) { emit failed({message, {}}); }

void PackageInstaller::downloadAndInstall() {
    // While a download is running, further calls do nothing.
    if (reply_) return;
    // The managed check comes before any download, so nothing is fetched for a program that cannot
    // be replaced. The package URL must pass the same rule as the manifest URL.
    if (managed()) return fail(QString::fromLatin1(kManagedInstallText));
    const QUrl url(QString::fromStdString(package_.url));
    if (!updateUrlAllowed(url))
        return fail(QStringLiteral("The update's download address is not secure (%1).").arg(url.toDisplayString()));
    reply_ = net_->get(requestFor(url));
    capDownload(reply_, kPackageLimit);
    emit downloadStarted();
    connect(reply_, &QNetworkReply::downloadProgress, this, &PackageInstaller::downloadProgress);
    // The lambda keeps its own copy of the pointer, because reply_ is cleared in onDownloaded.
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onDownloaded(reply); });
}

void PackageInstaller::onDownloaded(QNetworkReply* reply) {
    reply->deleteLater();
    // Clearing reply_ first lets downloadAndInstall start again after a failure.
    reply_ = nullptr;
    if (reply->error() != QNetworkReply::NoError)
        return fail(QStringLiteral("The update could not be downloaded: %1").arg(reply->errorString()));
    const QByteArray bytes = reply->readAll();
    emit downloadFinished();
    // Nothing is written before the package proves to be ours.
    const updates::SignatureCheck check = updates::verifyMinisign(
        std::string_view(bytes.constData(), bytes.size()), package_.signature, settings_.publicKey.toStdString());
    // A signature that does not verify stops the install before installProgram, so the program
    // file is not touched.
    if (!check.ok) return fail(QString::fromStdString(check.error));
    try {
        installProgram(settings_.programPath.toStdString(), std::string_view(bytes.constData(), bytes.size()));
    } catch (const InstallError& e) {
        return fail(QString::fromUtf8(e.what()));
    }
    emit installed();
}

void PackageInstaller::restart() {
    // Without a relaunch function, restart does nothing.
    if (relaunch_) relaunch_();
}

}  // namespace qz::host
