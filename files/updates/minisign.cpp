/*
 * Checks minisign signatures with libsodium. parseKey and parseSignature read the text formats
 * into fixed-size arrays. verifyMinisign then checks, in order, that the key ids match, that the
 * Ed25519 signature covers the data or its BLAKE2b hash, and that the global signature covers the
 * signature bytes followed by the trusted comment. Every failure returns ok false with a message
 * for the user instead of throwing.
 */
#include "files/updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace qz::updates {

namespace {

constexpr std::size_t kKeyIdSize = 8;
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

struct PublicKey {
    std::array<unsigned char, kKeyIdSize> id{};
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> key{};
};

struct Signature {
    bool prehashed = false;
    std::array<unsigned char, kKeyIdSize> keyId{};
    std::array<unsigned char, crypto_sign_BYTES> sig{};
    std::string trustedComment;
    std::array<unsigned char, crypto_sign_BYTES> global{};
};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Splits the text on newlines, trims each line and drops blank ones. Stray blank lines or CRLF
// endings therefore do not change the line counts the parsers check.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = trim(text.substr(0, end));
        if (!line.empty()) out.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

std::optional<std::vector<unsigned char>> fromBase64(std::string_view text) {
    // No characters are ignored while decoding, so whitespace inside a line makes the decode fail.
    std::vector<unsigned char> out(text.size());
    std::size_t size = 0;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &size, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(size);
    return out;
}

bool startsWith(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

std::optional<PublicKey> parseKey(std::string_view text) {
    std::vector<std::string_view> ls = lines(text);
    // The build setting holds the key file as base64 text.
    if (ls.size() == 1 && !startsWith(ls[0], kUntrusted)) {
        // A single line that decodes to text containing the untrusted-comment marker is the whole
        // key file in base64, and that text is parsed again. Otherwise the single line is taken to
        // be the key line itself.
        if (auto decoded = fromBase64(ls[0])) {
            const std::string inner(decoded->begin(), decoded->end());
            if (inner.find(kUntrusted) != std::string::npos) return parseKey(inner);
        }
    }
    // The untrusted comment line is optional; after removing it, exactly one line, the key, must
    // remain.
    if (!ls.empty() && startsWith(ls[0], kUntrusted)) ls.erase(ls.begin());
    if (ls.size() != 1) return std::nullopt;
    auto raw = fromBase64(ls[0]);
    // The key line decodes to 42 bytes: the algorithm bytes 'E' 'd', an 8-byte key id and the
    // 32-byte Ed25519 public key.
    if (!raw || raw->size() != 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES || (*raw)[0] != 'E' || (*raw)[1] != 'd')
        return std::nullopt;
    PublicKey key;
    std::copy_n(raw->begin() + 2, kKeyIdSize, key.id.begin());
    std::copy_n(raw->begin() + 2 + kKeyIdSize, key.key.size(), key.key.begin());
    return key;
}

std::optional<Signature> parseSignature(std::string_view text) {
    const std::vector<std::string_view> ls = lines(text);
    // A signature file must have exactly four non-blank lines: untrusted comment, signature,
    // trusted comment and global signature. The signature line decodes to 74 bytes (2 algorithm
    // bytes, 8-byte key id, 64-byte signature) and the global signature line to 64 bytes.
    if (ls.size() != 4 || !startsWith(ls[0], kUntrusted) || !startsWith(ls[2], kTrusted)) return std::nullopt;
    auto raw = fromBase64(ls[1]);
    auto global = fromBase64(ls[3]);
    if (!raw || raw->size() != 2 + kKeyIdSize + crypto_sign_BYTES || !global || global->size() != crypto_sign_BYTES)
        return std::nullopt;
    Signature s;
    if ((*raw)[0] != 'E') return std::nullopt;
    // 'E' 'D' marks the prehashed form and 'E' 'd' the plain one; any other pair is rejected.
    if ((*raw)[1] == 'D') s.prehashed = true;
    else if ((*raw)[1] != 'd') return std::nullopt;
    std::copy_n(raw->begin() + 2, kKeyIdSize, s.keyId.begin());
    std::copy_n(raw->begin() + 2 + kKeyIdSize, s.sig.size(), s.sig.begin());
    // The trusted comment is the rest of its line after the prefix, with trailing whitespace
    // already trimmed. These exact bytes are what the global signature must cover.
    s.trustedComment = std::string(ls[2].substr(kTrusted.size()));
    std::copy(global->begin(), global->end(), s.global.begin());
    return s;
}

SignatureCheck failed(std::string message) { return {false, std::move(message), {}}; }

}  // namespace

SignatureCheck verifyMinisign(std::string_view data, std::string_view signature, std::string_view publicKey) {
    // sodium_init may be called more than once; only a negative result means the library could not
    // start.
    if (sodium_init() < 0) return failed("The signature could not be checked: the crypto library did not start.");
    const auto key = parseKey(publicKey);
    if (!key) return failed("The public key for updates is not a minisign public key.");
    const auto sig = parseSignature(signature);
    if (!sig) return failed("The update's signature is not a minisign signature.");
    if (sig->keyId != key->id) return failed("The update was signed with another key.");

    // In the prehashed form, the signed message is the unkeyed 64-byte BLAKE2b hash of the data
    // rather than the data itself.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    const unsigned char* message = reinterpret_cast<const unsigned char*>(data.data());
    std::size_t messageSize = data.size();
    if (sig->prehashed) {
        crypto_generichash(hash.data(), hash.size(), message, messageSize, nullptr, 0);
        message = hash.data();
        messageSize = hash.size();
    }
    if (crypto_sign_verify_detached(sig->sig.data(), message, messageSize, key->key.data()) != 0)
        return failed("The update does not match its signature.");

    // The trusted comment is signed together with the signature itself.
    std::vector<unsigned char> covered(sig->sig.begin(), sig->sig.end());
    covered.insert(covered.end(), sig->trustedComment.begin(), sig->trustedComment.end());
    if (crypto_sign_verify_detached(sig->global.data(), covered.data(), covered.size(), key->key.data()) != 0)
        return failed("The update's signature comment was altered.");
    // The trusted comment is returned only after both signatures have passed.
    return {true, {}, sig->trustedComment};
}

}  // namespace qz::updates
