// Checking minisign signatures of update packages: the Ed25519 signature over
// the package (or over its BLAKE2b-512 hash in the prehashed form), the key id
// and the global signature that covers the trusted comment. The app's updater
// and the service's publish command share this one check.
#pragma once

#include <string>
#include <string_view>

namespace qz::updates {

struct SignatureCheck {
    bool ok = false;
    std::string error;           // for the user when !ok
    std::string trustedComment;  // when ok
};

// `publicKey` is a minisign public key: the two-line key file, that file as
// base64 text (the form kept in build settings), or its key line alone.
// `signature` is the text of a .minisig file. Nothing is trusted before the
// whole check passes.
SignatureCheck verifyMinisign(std::string_view data, std::string_view signature, std::string_view publicKey);

}  // namespace qz::updates
