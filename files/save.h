// Saving so that a crash, a full disk or a failed write never leaves a
// truncated or half-written target: the bytes go to a temporary file beside
// the target, are flushed to disk, read back, and the temporary file is
// renamed over the target.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/model/workbook.h"

namespace qz {

// A save that did not happen; what() is the message for the user. The
// target is left as it was. systemError is the errno behind it (0 when the
// refusal is ours).
struct SaveError : std::runtime_error {
    explicit SaveError(const std::string& message, int errnoValue = 0)
        : std::runtime_error(message), systemError(errnoValue) {}
    int systemError = 0;
};

inline constexpr const char* kUnreadableSaveMessage =
    "QZ Rare could not write a readable copy of this workbook. The file on disk was not changed.";

// Called with the bytes read back from the temporary file before it
// replaces the target; throwing refuses the save.
using ReadBackCheck = std::function<void(std::string written)>;

// Writes `bytes` to `path` atomically. An existing target keeps its
// permission bits; a read-only one is refused ("NAME is read-only."). A
// symbolic link keeps pointing where it did, even when what it names is
// missing: the file it names is written. Temporary files of the same
// target left by a save that was killed are removed. Throws SaveError.
void saveFileAtomically(const std::string& path, std::string_view bytes, const ReadBackCheck& check = {});

// Writes the new file's bytes into the temporary file, open for reading and
// writing and empty. A std::system_error it throws becomes the SaveError of
// that system error; anything else it throws ends the save as it is.
using FileWriter = std::function<void(int fd)>;
// The same, the bytes produced by `write` straight into the temporary file.
void saveFileAtomically(const std::string& path, const FileWriter& write, const ReadBackCheck& check = {});

// Whether a save to `targetPath` keeps the macros of a workbook named
// `workbookName`: an .xlsm target does, and so does a macro-enabled
// workbook saved under any name but an .xlsx one.
bool keepsMacros(const std::string& targetPath, const std::string& workbookName);

struct SaveOptions {
    // Keep the package's macros; by default keepsMacros(path, wb.name).
    std::optional<bool> keepMacros;
    // Puts the checked bytes at the path atomically (a host's file command);
    // by default the package is written straight into a temporary file
    // beside the target as it is produced, read back, and renamed over it.
    std::function<void(const std::string& path, std::string_view bytes)> write;
};

// Saves the workbook as a package at `path`. The package is read back before
// it replaces the file on disk: the archive's directory, every part this save
// wrote must parse, and the workbook must open with the same sheets, each
// with every cell that has content and no cell more than the model's;
// otherwise SaveError(kUnreadableSaveMessage) and nothing on disk
// changes. On success the workbook takes the saved state (source bytes and
// path, name, part paths of new sheets and charts, clean drawings and
// anchors, not dirty); on failure it is unchanged. Throws SaveError or
// XlsxError.
void saveWorkbook(Workbook& wb, const std::string& path, const SaveOptions& options = {});

// The read-back check of saveWorkbook on package bytes: `expected` is the
// workbook as saved, `source` the package it was read from (parts whose
// bytes it holds unchanged are not parsed again). Throws
// SaveError(kUnreadableSaveMessage).
void checkSavedPackage(std::shared_ptr<const std::string> bytes, const Workbook& expected,
                       const std::shared_ptr<const std::string>& source);

}  // namespace qz
