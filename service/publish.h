// Publishing a release for the apps' updater: the package's minisign
// signature is checked with the same code the app uses, then the package is
// copied under DATA/updates/ and DATA/updates/cellvane/latest.json rewritten.
#pragma once

#include <QString>
#include <QTextStream>
#include <QUrl>

namespace qz::service {

struct PublishRequest {
    QString version;
    QString notesFile;      // optional: the release notes
    QString publicKey;      // minisign public key text (file content or base64 form)
    QString packagePath;
    QString signaturePath;  // the package's .minisig file
    QString platform;       // empty: this build's platform
};

// Answers the exit code: 0 published, 1 refused (nothing written), with the
// reason on `err`.
int publishRelease(const PublishRequest& request, const QString& dataDir, const QUrl& publicUrl, qint64 nowMs,
                   QTextStream& out, QTextStream& err);

// The key built into the apps, when the build set one.
QString builtInUpdateKey();

}  // namespace qz::service
