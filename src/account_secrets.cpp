/*
 * Keeps one secret per known app in the system keychain through QtKeychain, and names the computer
 * for the account service. Read, write and delete first check the request with secretRequestError,
 * and on a refusal they call done at once. Otherwise each starts a job from startJob and reports
 * through done when the job's finished signal fires. Jobs delete themselves after finishing.
 */
#include "src/account_secrets.h"

#include <QProcess>
#include <QSysInfo>
#include <qt6keychain/keychain.h>

namespace qz::host {

namespace {

template <typename Job>
Job* startJob(const QString& appId) {
    // Every job uses the one service name, with the app id as the entry key, so each app has
    // exactly one slot.
    auto* job = new Job(kKeychainService);
    job->setAutoDelete(true);
    job->setKey(appId);
    // Never a plain-text file: without a keychain the command fails.
    job->setInsecureFallback(false);
    return job;
}

}  // namespace

bool knownAccountApp(const QString& appId) {
    static const QStringList apps = {QStringLiteral("qz-show"),  QStringLiteral("qz-grid"),  QStringLiteral("qz-sticky"),
                                     QStringLiteral("qz-write"), QStringLiteral("qz-think"), QStringLiteral("qz-gauge")};
    return apps.contains(appId);
}

std::optional<QString> secretRequestError(const QString& appId, const QString* value) {
    if (!knownAccountApp(appId)) return QStringLiteral("unknown app");
    // The limit is in UTF-8 bytes: 4096 ASCII characters pass, while 2049 two-byte characters
    // (4098 bytes) are refused.
    if (value && value->toUtf8().size() > kSecretLimitBytes) return QStringLiteral("too large");
    return std::nullopt;
}

void readSecret(const QString& appId, SecretRead done) {
    if (auto error = secretRequestError(appId, nullptr)) return done(std::nullopt, error);
    auto* job = startJob<QKeychain::ReadPasswordJob>(appId);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
        // A missing entry is not a failure, so value and error both come back empty.
        if (job->error() == QKeychain::EntryNotFound) return done(std::nullopt, std::nullopt);
        if (job->error() != QKeychain::NoError) return done(std::nullopt, job->errorString());
        done(job->textData(), std::nullopt);
    });
    job->start();
}

void writeSecret(const QString& appId, const QString& value, SecretDone done) {
    if (auto error = secretRequestError(appId, &value)) return done(error);
    auto* job = startJob<QKeychain::WritePasswordJob>(appId);
    job->setTextData(value);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
        done(job->error() == QKeychain::NoError ? std::nullopt : std::optional<QString>(job->errorString()));
    });
    job->start();
}

void deleteSecret(const QString& appId, SecretDone done) {
    if (auto error = secretRequestError(appId, nullptr)) return done(error);
    auto* job = startJob<QKeychain::DeletePasswordJob>(appId);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done = std::move(done)] {
        // Deleting an entry that is not there counts as success, so a repeated delete reports no
        // error.
        const auto e = job->error();
        done(e == QKeychain::NoError || e == QKeychain::EntryNotFound ? std::nullopt
                                                                       : std::optional<QString>(job->errorString()));
    });
    job->start();
}

QString deviceNameFrom(const QString& raw) {
    // Trimmed before the cut to 80 characters, so surrounding whitespace does not use up the
    // limit; an empty or all-space name falls back to the platform name.
    const QString name = raw.trimmed().left(80);
    if (!name.isEmpty()) return name;
#if defined(Q_OS_MACOS)
    return QStringLiteral("Mac");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows PC");
#else
    return QStringLiteral("Linux");
#endif
}

QString deviceName() {
#ifdef Q_OS_MACOS
    QProcess scutil;
    scutil.start(QStringLiteral("/usr/sbin/scutil"), {QStringLiteral("--get"), QStringLiteral("ComputerName")});
    // Blocks for up to five seconds; if the tool has not finished by then, the platform name is
    // used.
    if (!scutil.waitForFinished(5000)) return deviceNameFrom(QString());
    return deviceNameFrom(QString::fromUtf8(scutil.readAllStandardOutput()));
#else
    return deviceNameFrom(QSysInfo::machineHostName());
#endif
}

}  // namespace qz::host
