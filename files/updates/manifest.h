// The release manifest an update server publishes at
// /updates/cellvane/latest.json:
//   {"version": "0.6.0", "notes": "...", "pub_date": "2026-12-17T10:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "..."}}}
// where each signature is the platform package's minisign signature file,
// base64-encoded so that it fits on one line.
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qz::updates {

struct ReleasePackage {
    std::string url;
    std::string signature;  // the minisign signature file's text
};

struct Manifest {
    std::string version;
    std::string notes;
    std::string date;
    std::map<std::string, ReleasePackage> platforms;
};

struct ManifestError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws ManifestError with a message naming what is missing or malformed.
Manifest parseManifest(std::string_view json);
std::string manifestJson(const Manifest& manifest);

// The manifest's name for the platform this program was built for, such as
// "linux-x86_64" or "darwin-aarch64".
std::string currentPlatform();

}  // namespace qz::updates
