// The cryptography of encrypted settings sync: the vault key derived from the
// sync passphrase (PBKDF2-SHA256 over its NFKC form), AES-256-GCM boxes with
// associated data, and base64url without padding. The service only ever sees
// salts, iteration counts and boxes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace qz::sync {

using VaultKey = std::array<unsigned char, 32>;

inline constexpr int kVaultIterations = 600'000;
// Shared by every application of the family: the vault's check box holds it.
inline constexpr std::string_view kVaultCheckText = "orvanta-vault-check-v1";

struct Box {
    std::string iv;  // base64url, 12 bytes
    std::string ct;  // base64url, ciphertext followed by the 16-byte tag
};

std::string base64url(std::string_view bytes);
std::optional<std::string> fromBase64url(std::string_view text);
std::string randomBytes(std::size_t count);

// Throws std::runtime_error when the crypto library fails (not for a bad
// passphrase: any passphrase gives a key).
VaultKey deriveVaultKey(std::string_view passphrase, std::string_view salt, int iterations);
Box seal(const VaultKey& key, std::string_view plaintext, std::string_view associatedData);
// Nothing when the box was not made with this key and associated data.
std::optional<std::string> open(const VaultKey& key, const Box& box, std::string_view associatedData);

std::string checkAssociatedData(std::string_view userId);
std::string settingsAssociatedData(std::string_view userId, std::string_view appId);

}  // namespace qz::sync
