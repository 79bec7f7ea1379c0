// A passkey authenticator in software: an OpenSSL key pair that answers
// creation and request options the way a browser and authenticator do, with
// real client data, authenticator data, CBOR attestation objects and
// signatures. Tamper settings make the faults a real attacker could send.
#pragma once

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <cbor.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <optional>
#include <stdexcept>

#include "service/encoding.h"

namespace qz::service::test {

// Each field that is set replaces what an honest authenticator would send, and an unset field
// leaves it as it is.
struct Tamper {
    std::optional<QString> origin;
    std::optional<QString> type;
    std::optional<QString> rpId;
    // Raw bytes. They are base64url-encoded in place of the challenge the service sent.
    std::optional<QByteArray> challenge;
    // Replaces the next signature counter. The value is stored, so later calls count on from it.
    std::optional<quint32> counter;
    bool userAbsent = false;
    bool badSignature = false;
};

class SoftAuthenticator {
public:
    enum class Key { P256, Ed25519 };

    explicit SoftAuthenticator(Key kind = Key::P256) : kind_(kind) {
        // Ed25519 keys come from the generic generator by name, and P-256 keys come from the EC
        // helper.
        key_ = kind == Key::P256 ? EVP_EC_gen("P-256") : EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        if (!key_) throw std::runtime_error("key generation failed");
        // 32 random bytes. The same id is used in both create and get.
        credentialId_ = randomBytes(32);
    }
    ~SoftAuthenticator() { EVP_PKEY_free(key_); }
    SoftAuthenticator(const SoftAuthenticator&) = delete;
    SoftAuthenticator& operator=(const SoftAuthenticator&) = delete;

    // Public so that tests can read or set it. get() raises it by 1 before signing, so the first
    // assertion sends 1.
    quint32 counter = 0;
    QByteArray credentialId() const { return credentialId_; }

    // navigator.credentials.create(...) followed by toJSON().
    QJsonObject create(const QJsonObject& options, const QString& origin, const Tamper& t = {}) {
        // rpId comes from options.rp.id unless tampered. Only its SHA-256 goes into the
        // authenticator data.
        const QString rpId = t.rpId.value_or(options["rp"].toObject()["id"].toString());
        // Kept and sent back as userHandle by get(). If get runs before any create, the handle is
        // empty.
        userHandle_ = *fromBase64url(options["user"].toObject()["id"].toString());
        const QByteArray clientData = clientDataJson("webauthn.create", options["challenge"].toString(), origin, t);
        // WebAuthn flags 0x41 are user present (0x01) plus attested credential data included
        // (0x40). The counter is whatever the member holds, which is 0 for a fresh key.
        QByteArray authData = authenticatorData(rpId, 0x41, t);
        authData += QByteArray(16, '\0');  // AAGUID of a "none" attestation
        // The credential id length as two big-endian bytes. For the 32-byte id that is 0x00 then
        // 0x20.
        authData += char(credentialId_.size() >> 8);
        authData += char(credentialId_.size() & 0xff);
        authData += credentialId_ + coseKey();

        // A "none" attestation: a format name, an empty statement and the authenticator data.
        cbor_item_t* att = cbor_new_definite_map(3);
        add(att, cbor_build_string("fmt"), cbor_build_string("none"));
        add(att, cbor_build_string("attStmt"), cbor_new_definite_map(0));
        add(att, cbor_build_string("authData"), bytes(authData));
        const QByteArray attestation = serialise(att);
        return {{"id", base64url(credentialId_)}, {"rawId", base64url(credentialId_)}, {"type", "public-key"},
                {"response", QJsonObject{{"clientDataJSON", base64url(clientData)},
                                         {"attestationObject", base64url(attestation)}}}};
    }

    // navigator.credentials.get(...) followed by toJSON().
    QJsonObject get(const QJsonObject& options, const QString& origin, const Tamper& t = {}) {
        const QString rpId = t.rpId.value_or(options["rpId"].toString());
        const QByteArray clientData = clientDataJson("webauthn.get", options["challenge"].toString(), origin, t);
        counter = t.counter.value_or(counter + 1);
        // Flags 0x05 are user present (0x01) and user verified (0x04), with no attested data, so
        // the data is only 37 bytes.
        const QByteArray authData = authenticatorData(rpId, 0x05, t);
        // The signature covers the authenticator data followed by the SHA-256 of the exact client
        // data bytes that are sent.
        QByteArray signature = sign(authData + QCryptographicHash::hash(clientData, QCryptographicHash::Sha256));
        // Flips one bit five bytes from the end, which falls inside the signature value for both
        // key kinds, so verification fails.
        if (t.badSignature) signature[signature.size() - 5] = char(signature[signature.size() - 5] ^ 0x01);
        return {{"id", base64url(credentialId_)}, {"rawId", base64url(credentialId_)}, {"type", "public-key"},
                {"response", QJsonObject{{"clientDataJSON", base64url(clientData)},
                                         {"authenticatorData", base64url(authData)},
                                         {"signature", base64url(signature)},
                                         {"userHandle", base64url(userHandle_)}}}};
    }

private:
    QByteArray clientDataJson(const char* type, const QString& challenge, const QString& origin, const Tamper& t) {
        const QJsonObject o{{"type", t.type.value_or(type)},
                            {"challenge", t.challenge ? base64url(*t.challenge) : challenge},
                            {"origin", t.origin.value_or(origin)},
                            {"crossOrigin", false}};
        // Compact form. The service must hash these exact bytes, so they are produced once and
        // reused for the signature.
        return QJsonDocument(o).toJson(QJsonDocument::Compact);
    }

    // Layout: 32-byte rpId hash, one flag byte, then the counter as 4 big-endian bytes. Counter 1
    // is encoded as 00 00 00 01.
    QByteArray authenticatorData(const QString& rpId, quint8 flags, const Tamper& t) {
        QByteArray out = QCryptographicHash::hash(rpId.toUtf8(), QCryptographicHash::Sha256);
        // userAbsent clears only bit 0x01 and keeps the other flags.
        out += char(t.userAbsent ? (flags & ~0x01) : flags);
        const quint32 c = counter;
        for (int shift : {24, 16, 8, 0}) out += char((c >> shift) & 0xff);
        return out;
    }

    QByteArray coseKey() {
        cbor_item_t* map = nullptr;
        if (kind_ == Key::P256) {
            // An uncompressed P-256 point is 65 bytes: a 0x04 prefix, then X (32 bytes) and Y (32
            // bytes).
            unsigned char point[65];
            size_t len = 0;
            EVP_PKEY_get_octet_string_param(key_, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &len);
            map = cbor_new_definite_map(5);
            add(map, cbor_build_uint8(1), cbor_build_uint8(2));
            // cbor_build_negint8(n) encodes -1-n, so 6 is written as -7, and 0, 1 and 2 below as
            // -1, -2 and -3.
            add(map, cbor_build_uint8(3), cbor_build_negint8(6));   // -7
            add(map, cbor_build_negint8(0), cbor_build_uint8(1));   // crv P-256
            // X starts after the prefix byte and Y after X, at offset 33.
            add(map, cbor_build_negint8(1), bytes(QByteArray(reinterpret_cast<char*>(point) + 1, 32)));
            add(map, cbor_build_negint8(2), bytes(QByteArray(reinterpret_cast<char*>(point) + 33, 32)));
        } else {
            unsigned char raw[32];
            size_t len = sizeof raw;
            EVP_PKEY_get_raw_public_key(key_, raw, &len);
            map = cbor_new_definite_map(4);
            add(map, cbor_build_uint8(1), cbor_build_uint8(1));
            add(map, cbor_build_uint8(3), cbor_build_negint8(7));   // -8
            add(map, cbor_build_negint8(0), cbor_build_uint8(6));   // crv Ed25519
            add(map, cbor_build_negint8(1), bytes(QByteArray(reinterpret_cast<char*>(raw), 32)));
        }
        return serialise(map);
    }

    QByteArray sign(const QByteArray& data) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        size_t len = 0;
        // Ed25519 takes no separate digest in OpenSSL, so the digest is null and the one-shot sign
        // call below is required.
        EVP_DigestSignInit(ctx, nullptr, kind_ == Key::P256 ? EVP_sha256() : nullptr, nullptr, key_);
        const auto* in = reinterpret_cast<const unsigned char*>(data.constData());
        // The first call only asks for the maximum length. ECDSA DER signatures vary in size, so
        // the buffer is cut to the real length after the second call.
        EVP_DigestSign(ctx, nullptr, &len, in, size_t(data.size()));
        QByteArray out(qsizetype(len), '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(out.data()), &len, in, size_t(data.size()));
        out.resize(qsizetype(len));
        EVP_MD_CTX_free(ctx);
        return out;
    }

    static cbor_item_t* bytes(const QByteArray& b) {
        return cbor_build_bytestring(reinterpret_cast<const unsigned char*>(b.constData()), size_t(b.size()));
    }
    static void add(cbor_item_t* map, cbor_item_t* key, cbor_item_t* value) {
        // cbor_move hands each new item's reference to the map, so freeing the map frees the pair.
        cbor_map_add(map, cbor_pair{cbor_move(key), cbor_move(value)});
    }
    // Consumes item: its reference is dropped after serialising, so the caller must not use it
    // again. The buffer from cbor_serialize_alloc is released with free.
    static QByteArray serialise(cbor_item_t* item) {
        unsigned char* buffer = nullptr;
        size_t size = 0;
        const size_t length = cbor_serialize_alloc(item, &buffer, &size);
        QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(length));
        free(buffer);
        cbor_decref(&item);
        return out;
    }

    Key kind_;
    EVP_PKEY* key_ = nullptr;
    QByteArray credentialId_;
    QByteArray userHandle_;
};

}  // namespace qz::service::test
