// The shared-apps file operations over real files (QFile), and writing a
// test's file with its folders.
#pragma once

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "services/activity/shared_folder.h"

namespace qz::test {

// Missing parent folders are made first, so a test can write deep paths in one call. A failed open
// leaves only this helper.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// stat gives nullopt for a missing path, else modification time in milliseconds and size.
// readIfExists gives nullopt when the file cannot be opened. write makes folders and drops the
// bytes silently if opening fails. defaultRoots returns a copy of `roots` taken here.
inline SharedFiles folderFiles(QStringList roots = {}) {
    SharedFiles f;
    f.stat = [](const QString& p) -> std::optional<DiskStat> {
        const QFileInfo info(p);
        if (!info.exists()) return std::nullopt;
        return DiskStat{double(info.lastModified().toMSecsSinceEpoch()), std::uint64_t(info.size())};
    };
    f.readIfExists = [](const QString& p) -> std::optional<QByteArray> {
        QFile file(p);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    };
    f.write = [](const QString& p, const QByteArray& b) {
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile file(p);
        if (file.open(QIODevice::WriteOnly)) file.write(b);
    };
    f.remove = [](const QString& p) { QFile::remove(p); };
    f.defaultRoots = [roots] { return roots; };
    return f;
}

}  // namespace qz::test
