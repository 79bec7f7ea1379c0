/*
 * Supplies the cryptography behind settings sync: base64url coding, random bytes, passphrase key
 * derivation and AES-256-GCM boxes. deriveVaultKey normalises the passphrase to NFKC and runs
 * PBKDF2-HMAC-SHA256 with the given salt and rounds. seal and open use that key with a random
 * 12-byte IV and a 16-byte tag appended to the ciphertext, both carried as base64url text in a
 * Box. The associated-data helpers build the strings a box is bound to, so it opens only for the
 * same user, and for settings the same app, it was sealed for.
 */
#include "services/sync/vault_crypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sodium.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>
#include <stdexcept>

namespace qz::sync {

namespace {

constexpr std::size_t kIvSize = 12, kTagSize = 16;

// Frees the OpenSSL context on every exit, including the throws below; ctx is null when allocation
// failed, which callers check first.
struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

// Normalising lets the same characters typed in different Unicode forms derive the same key;
// failures throw.
std::string nfkc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) throw std::runtime_error("Unicode normalisation is not available.");
    const icu::UnicodeString normal =
        n->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size()))), status);
    if (U_FAILURE(status)) throw std::runtime_error("The passphrase could not be normalised.");
    std::string out;
    normal.toUTF8String(out);
    return out;
}

}  // namespace

std::string base64url(std::string_view in) {
    // The length libsodium reports counts one byte for the NUL it writes, hence the resize below.
    std::string out(sodium_base64_encoded_len(in.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes(in), in.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

std::optional<std::string> fromBase64url(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);  // tolerate padding
    // Decoded data is never longer than its text, so the text size bounds the buffer; any
    // character outside the URL-safe alphabet fails decoding.
    std::string out(text.size(), '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &size, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0)
        return std::nullopt;
    out.resize(size);
    return out;
}

std::string randomBytes(std::size_t count) {
    std::string out(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1)
        throw std::runtime_error("The system could not make random bytes.");
    return out;
}

VaultKey deriveVaultKey(std::string_view passphrase, std::string_view salt, int iterations) {
    const std::string normal = nfkc(passphrase);
    VaultKey key{};
    // Fewer than one iteration is refused before OpenSSL is called, with the same error as a
    // failed derivation.
    if (iterations < 1 ||
        PKCS5_PBKDF2_HMAC(normal.data(), static_cast<int>(normal.size()), bytes(salt), static_cast<int>(salt.size()),
                          iterations, EVP_sha256(), static_cast<int>(key.size()), key.data()) != 1)
        throw std::runtime_error("The sync key could not be derived.");
    return key;
}

Box seal(const VaultKey& key, std::string_view plaintext, std::string_view associatedData) {
    const std::string iv = randomBytes(kIvSize);
    CipherCtx c;
    // GCM encrypts as a stream, so the ciphertext is as long as the plaintext; the extra room
    // takes the tag.
    std::string out(plaintext.size() + kTagSize, '\0');
    int len = 0, total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // The cipher is chosen first and the IV length set before key and IV; associated data is fed
    // with a null output buffer, so it is authenticated but not encrypted.
    if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) != 1 ||
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), bytes(iv)) != 1 ||
        EVP_EncryptUpdate(c.ctx, nullptr, &len, bytes(associatedData), static_cast<int>(associatedData.size())) != 1 ||
        EVP_EncryptUpdate(c.ctx, o, &len, bytes(plaintext), static_cast<int>(plaintext.size())) != 1)
        throw std::runtime_error("The settings could not be encrypted.");
    total = len;
    if (EVP_EncryptFinal_ex(c.ctx, o + total, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, o + total + len) != 1)
        throw std::runtime_error("The settings could not be encrypted.");
    // Final adds no bytes in GCM, so total plus len equals the plaintext size and the tag sits
    // right after it.
    out.resize(static_cast<std::size_t>(total + len) + kTagSize);
    return {base64url(iv), base64url(out)};
}

std::optional<std::string> open(const VaultKey& key, const Box& box, std::string_view associatedData) {
    const auto iv = fromBase64url(box.iv);
    auto ct = fromBase64url(box.ct);
    // A wrong IV length or a ciphertext too short to hold a tag is refused before OpenSSL is
    // touched.
    if (!iv || iv->size() != kIvSize || !ct || ct->size() < kTagSize) return std::nullopt;
    const std::size_t size = ct->size() - kTagSize;
    std::string tag = ct->substr(size);
    CipherCtx c;
    std::string out(size, '\0');
    int len = 0, total = 0;
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    if (!c.ctx || EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) != 1 ||
        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), bytes(*iv)) != 1 ||
        EVP_DecryptUpdate(c.ctx, nullptr, &len, bytes(associatedData), static_cast<int>(associatedData.size())) != 1 ||
        EVP_DecryptUpdate(c.ctx, o, &len, bytes(*ct), static_cast<int>(size)) != 1)
        return std::nullopt;
    total = len;
    // The expected tag must be set before the final step, which is where GCM checks it.
    if (EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) != 1 ||
        EVP_DecryptFinal_ex(c.ctx, o + total, &len) != 1)
        return std::nullopt;  // wrong key, wrong associated data or altered box
    out.resize(static_cast<std::size_t>(total + len));
    return out;
}

// Binds the vault check box to the user id, so a check box copied to another account does not
// open.
std::string checkAssociatedData(std::string_view userId) { return "check|" + std::string(userId); }

std::string settingsAssociatedData(std::string_view userId, std::string_view appId) {
    return std::string(userId) + "|" + std::string(appId);
}

}  // namespace qz::sync
