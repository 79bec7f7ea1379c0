// The per-user application data folder named after the identifier: on macOS
// inside Library/Application Support, on Linux under the XDG data home, on
// Windows under the local application data folder.
#pragma once

#include <QString>

namespace qz::host {

QString defaultAppDataDir();
// Creates the folder with any missing parents; throws HostError with the
// system's reason when that fails.
void ensureFolder(const QString& dir);
// The folder (created when needed) joined with `name`; the file is not created.
QString app_data_file(const QString& dataDir, const QString& name);

}  // namespace qz::host
