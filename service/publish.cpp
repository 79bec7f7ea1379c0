/*
 * Publishes one release from the command line. It checks the version, reads the package and its
 * minisign signature, and refuses unless the signature verifies against the given public key. Only
 * after every check passes does it copy the package to DATA/updates/cellvane/VERSION/PLATFORM/FILE
 * and rewrite latest.json beside it. The manifest entry points at the public URL under /updates/,
 * which the service's missing-route handler serves from that same folder.
 */
#include "service/publish.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "files/updates/manifest.h"
#include "files/updates/minisign.h"
#include "files/updates/version.h"

#ifndef QZ_UPDATE_PUBLIC_KEY
#define QZ_UPDATE_PUBLIC_KEY ""
#endif

namespace qz::service {

namespace {

std::optional<QByteArray> readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    return f.readAll();
}

// QSaveFile writes to a temporary file and replaces the target only on commit, so a reader of
// latest.json or a package never sees half a file, and a short write leaves the old file in place.
bool writeAtomically(const QString& path, const QByteArray& bytes) {
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

// A file name for the URL and the folder: letters, digits, dot, dash, underscore.
bool plainName(const QString& name) {
    // A leading dot rules out ".." and hidden names, and since '/' and '\\' are refused the name
    // cannot leave its folder. "1.2.3-beta.1" passes, while "../x" fails at its first character.
    if (name.isEmpty() || name.startsWith('.')) return false;
    for (QChar c : name)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != '.' && c != '-' && c != '_') return false;
    return true;
}

}  // namespace

QString builtInUpdateKey() { return QStringLiteral(QZ_UPDATE_PUBLIC_KEY); }

int publishRelease(const PublishRequest& r, const QString& dataDir, const QUrl& publicUrl, qint64 nowMs,
                   QTextStream& out, QTextStream& err) {
    const std::string version = r.version.toStdString();
    // Comparing the version with itself serves only as a parse check: a false result is taken to
    // mean the string is not a version.
    if (!updates::compareVersions(version, version)) {
        err << "\"" << r.version << "\" is not a version like 1.2.3 or 1.2.3-beta.1.\n";
        return 1;
    }
    if (r.publicKey.trimmed().isEmpty()) {
        err << "No public key to check the signature with: give --pubkey FILE.\n";
        return 1;
    }
    const auto package = readAll(r.packagePath);
    if (!package) {
        err << "Cannot read the package \"" << r.packagePath << "\".\n";
        return 1;
    }
    const auto signature = readAll(r.signaturePath);
    if (!signature) {
        err << "Cannot read the signature \"" << r.signaturePath << "\".\n";
        return 1;
    }
    const updates::SignatureCheck check =
        updates::verifyMinisign(std::string_view(package->constData(), package->size()), signature->toStdString(),
                                r.publicKey.toStdString());
    if (!check.ok) {
        err << "Not published: " << QString::fromStdString(check.error) << "\n";
        return 1;
    }
    QString notes;
    if (!r.notesFile.isEmpty()) {
        const auto text = readAll(r.notesFile);
        if (!text) {
            err << "Cannot read the notes \"" << r.notesFile << "\".\n";
            return 1;
        }
        notes = QString::fromUtf8(*text).trimmed();
    }
    // An empty platform falls back to the running build's own platform.
    const QString platform = r.platform.isEmpty() ? QString::fromStdString(updates::currentPlatform()) : r.platform;
    const QString fileName = QFileInfo(r.packagePath).fileName();
    if (!plainName(platform) || !plainName(fileName) || !plainName(r.version)) {
        err << "Platform, version and package names may hold only letters, digits, '.', '-' and '_'.\n";
        return 1;
    }

    const QDir updates(QDir(dataDir).filePath("updates/cellvane"));
    const QString relative = r.version + "/" + platform + "/" + fileName;
    if (!QDir().mkpath(updates.filePath(r.version + "/" + platform)) ||
        !writeAtomically(updates.filePath(relative), *package)) {
        err << "Cannot write the package under \"" << updates.path() << "\".\n";
        return 1;
    }

    // Other platforms of the same version stay in the manifest.
    updates::Manifest manifest;
    const QString manifestPath = updates.filePath("latest.json");
    if (const auto existing = readAll(manifestPath)) {
        try {
            updates::Manifest old = updates::parseManifest(existing->toStdString());
            // An existing manifest is kept only for the same version. Publishing 1.2.4 after 1.2.3
            // drops every 1.2.3 platform entry, while a second platform of 1.2.3 is added beside
            // the first.
            if (old.version == version) manifest = old;
        } catch (const updates::ManifestError&) {
            // an unreadable manifest is replaced
        }
    }
    manifest.version = version;
    manifest.notes = notes.toStdString();
    manifest.date = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::UTC).toString(Qt::ISODate).toStdString();
    // RemovePath keeps only scheme, host and port, so any path in the public URL is dropped and
    // the package URL always begins at /updates/cellvane/.
    QString base = publicUrl.toString(QUrl::RemovePath | QUrl::StripTrailingSlash);
    manifest.platforms[platform.toStdString()] = {(base + "/updates/cellvane/" + relative).toStdString(),
                                                  signature->toStdString()};
    if (!writeAtomically(manifestPath, QByteArray::fromStdString(updates::manifestJson(manifest)))) {
        err << "Cannot write \"" << manifestPath << "\".\n";
        return 1;
    }
    out << "Published " << r.version << " for " << platform << " (" << QString::fromStdString(check.trustedComment)
        << ").\n";
    return 0;
}

}  // namespace qz::service
