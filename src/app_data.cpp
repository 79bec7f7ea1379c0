/*
 * Builds the application data folder's path and creates folders on demand.
 */
#include "src/app_data.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <filesystem>
#include <system_error>

#include "window/host/app_config.h"
#include "window/host/host_api.h"

namespace qz::host {

QString defaultAppDataDir() {
    // GenericDataLocation is ~/Library/Application Support on macOS and
    // $XDG_DATA_HOME (~/.local/share) on Linux.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(QString::fromLatin1(app::kIdentifier));
}

void ensureFolder(const QString& dir) {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; a folder that already exists is
    // not an error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(dir).toStdString()), ec);
    if (ec) throw HostError(QString::fromLocal8Bit(ec.message()));
}

QString app_data_file(const QString& dataDir, const QString& name) {
    // Creates the folder on every call, so the caller can use the path at once.
    ensureFolder(dataDir);
    return QDir(dataDir).filePath(name);
}

}  // namespace qz::host
