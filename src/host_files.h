// Host commands for file access. Paths are used as given: the host neither
// resolves them against a folder nor restricts them; what a bot may touch is
// decided by the view.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "window/host/host_api.h"

namespace qz::host {

inline constexpr std::int64_t kReadIfExistsMaxBytes = 2'000'000;
inline constexpr std::uint64_t kListMaxResults = 2000;
inline constexpr int kListMaxDepth = 8;

// Throws HostError "Could not read {path}: {reason}".
QByteArray read_file_bytes(const QString& path);
// saveFileAtomically (files/save.h); answers the system's reason on failure,
// else the refusal ("book.xlsx is read-only.").
std::optional<QString> writeFileAtomically(const QString& path, const QByteArray& contents);
// Creates missing folders, then writes through a temporary file beside the
// target and renames it into place, so a failure never leaves a partial file.
// Throws HostError: the bare reason when a folder cannot be made, else
// "Could not write {path}: {reason}".
void write_file_bytes(const QString& path, const QByteArray& contents);
std::optional<FileStat> file_stat(const QString& path);
std::optional<QByteArray> read_file_if_exists(const QString& path);
void remove_file_quiet(const QString& path);
QStringList list_files_ext(const QString& root, const QString& ext, bool recursive, std::uint64_t limit);
// Home is read from `home` (HOME) or else `userProfile` (USERPROFILE); an
// absent or non-UTF-8 value counts as unset.
QStringList qz_apps_default_roots(const std::optional<QByteArray>& home, const std::optional<QByteArray>& userProfile);
QStringList qz_apps_default_roots();

// The system's description of an errno value.
QString systemErrorText(int err);

}  // namespace qz::host
