// The shared-apps folder on disk: the few file operations the registry and
// the watcher use (any failure reads as nothing), finding the folder above an
// open file, and the open-registry entry that announces the file.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>

namespace qz {

inline const QString kQzAppsFolderName = QStringLiteral("QZ Apps");
inline const QString kOpenRegistryFolder = QStringLiteral(".qz-apps-open");
constexpr int kFolderSearchDepth = 8;

struct DiskStat {
    double mtimeMs = 0;
    std::uint64_t size = 0;
    // Same file state: equal sizes and modification times less than 1 ms apart.
    bool same(const DiskStat& o) const { return size == o.size && std::abs(mtimeMs - o.mtimeMs) < 1.0; }
    QString key() const;   // modification time + ":" + size
};

// The host commands these pieces reach the disk through. Each call below
// turns a failure (or a missing command) into "nothing".
struct SharedFiles {
    std::function<std::optional<DiskStat>(const QString&)> stat;
    std::function<std::optional<QByteArray>(const QString&)> readIfExists;
    std::function<void(const QString&, const QByteArray&)> write;
    std::function<void(const QString&)> remove;
    std::function<QStringList()> defaultRoots;

    std::optional<DiskStat> statQuiet(const QString& path) const;
    std::optional<QByteArray> readQuiet(const QString& path) const;
    void writeQuiet(const QString& path, const QByteArray& bytes) const;
    void removeQuiet(const QString& path) const;
    QStringList rootsQuiet() const;
};

// Up from the file's folder: the first folder holding the activity file, else
// the first one named "QZ Apps" (any letter case) on the way, else nothing.
std::optional<QString> findSharedFolder(const QString& filePath, const SharedFiles& files);

// The entry's file name: lower-case hex SHA-1 of the lower-cased relative path, + ".json".
QString registryEntryName(const QString& relativePath);
// The entry's JSON, keys in the order v, file, app, ts, dirty, hold.
QByteArray registryEntry(const QString& relativePath, const QString& app, qint64 ts, bool dirty, bool hold);

}  // namespace qz
