/*
 * Wraps the host's disk commands so that a missing command or a thrown std::exception yields
 * nothing instead of failing. On top of these wrappers it builds the search for the shared folder
 * and the registry entry's file name and JSON.
 */
#include "services/activity/shared_folder.h"

#include <QCryptographicHash>
#include <exception>
#include <nlohmann/json.hpp>

#include "services/activity/activity_model.h"

namespace qz {

// Seventeen significant digits reproduce any double exactly, so two distinct modification times
// never share a key.
QString DiskStat::key() const { return QString::number(mtimeMs, 'g', 17) + QLatin1Char(':') + QString::number(size); }

std::optional<DiskStat> SharedFiles::statQuiet(const QString& path) const {
    try {
        return stat ? stat(path) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QByteArray> SharedFiles::readQuiet(const QString& path) const {
    try {
        return readIfExists ? readIfExists(path) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void SharedFiles::writeQuiet(const QString& path, const QByteArray& bytes) const {
    try {
        if (write) write(path, bytes);
    } catch (const std::exception&) {
    }
}

void SharedFiles::removeQuiet(const QString& path) const {
    try {
        if (remove) remove(path);
    } catch (const std::exception&) {
    }
}

QStringList SharedFiles::rootsQuiet() const {
    try {
        return defaultRoots ? defaultRoots() : QStringList();
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<QString> findSharedFolder(const QString& filePath, const SharedFiles& files) {
    std::optional<QString> named;
    std::optional<QString> folder = parentFolder(filePath);
    // At most kFolderSearchDepth folders are checked. A folder holding the activity file wins even
    // over a nearer "QZ Apps" folder: for /a/QZ Apps/b/x.xlsx with the activity file in /a, the
    // loop notes /a/QZ Apps and returns /a.
    for (int i = 0; i < kFolderSearchDepth && folder; ++i) {
        if (files.statQuiet(joinPath(*folder, kActivityFileName))) return folder;
        if (!named && lastName(*folder).compare(kQzAppsFolderName, Qt::CaseInsensitive) == 0) named = folder;
        const std::optional<QString> up = parentFolder(*folder);
        if (up == folder) break;   // the top of the tree
        folder = up;
    }
    return named;
}

QString registryEntryName(const QString& relativePath) {
    // Lower-casing first gives the same entry name to paths that differ only in letter case.
    return QString::fromLatin1(
               QCryptographicHash::hash(relativePath.toLower().toUtf8(), QCryptographicHash::Sha1).toHex()) +
           QStringLiteral(".json");
}

QByteArray registryEntry(const QString& relativePath, const QString& app, qint64 ts, bool dirty, bool hold) {
    // ordered_json emits keys in insertion order, whereas a plain json object would sort them.
    nlohmann::ordered_json entry;
    entry["v"] = 1;
    entry["file"] = relativePath.toStdString();
    entry["app"] = app.toStdString();
    entry["ts"] = ts;
    entry["dirty"] = dirty;
    entry["hold"] = hold;
    return QByteArray::fromStdString(entry.dump());
}

}  // namespace qz
