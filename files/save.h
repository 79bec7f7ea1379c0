// Saving a file so that a crash, a full disk or a failed write never leaves
// a truncated or half-written target: the bytes go to a temporary file beside
// the target, are flushed to disk, and the temporary file is renamed over it.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qz {

// A save that did not happen; what() is the message for the user. The
// target is left as it was.
struct SaveError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Writes `bytes` to `path` atomically. An existing target keeps its
// permissions; a symbolic link keeps pointing where it did (the file it
// names is replaced). Throws SaveError.
void saveFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace qz
