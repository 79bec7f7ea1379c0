/*
 * Verifies WebAuthn registration and sign-in answers against the challenge, origin and
 * relying-party id the service expects. Both entry points first check the client data JSON, then
 * parse the authenticator data with parseAuthData. Registration also decodes the CBOR attestation
 * object and turns the credential's COSE key into a DER public key. An assertion checks the
 * signature over the authenticator data plus the SHA-256 of the client data, then the signature
 * counter. Failures come back as user-facing text in the result's error field, empty on success.
 */
#include "service/webauthn.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cbor.h>
#include <memory>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/x509.h>

#include "service/encoding.h"

namespace qz::service::webauthn {
namespace {

// Bit 0 of the flags byte must be set on every answer; bit 6 marks that attested credential data
// follows the counter.
constexpr quint8 kUserPresent = 0x01;
constexpr quint8 kAttestedData = 0x40;

// cbor_decref drops one reference and frees the item tree once none remain, so CborItem owns a
// loaded item.
struct CborFree { void operator()(cbor_item_t* item) const { cbor_decref(&item); } };
using CborItem = std::unique_ptr<cbor_item_t, CborFree>;
struct PkeyFree { void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); } };
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

// Decodes one CBOR item from the start of bytes; trailing bytes are left unread, and read reports
// how many were used. A decode error yields null.
CborItem loadCbor(const QByteArray& bytes, size_t* read = nullptr) {
    cbor_load_result result{};
    cbor_item_t* item = cbor_load(reinterpret_cast<const unsigned char*>(bytes.constData()), size_t(bytes.size()), &result);
    if (read) *read = result.read;
    if (result.error.code != CBOR_ERR_NONE) {
        if (item) cbor_decref(&item);
        return nullptr;
    }
    return CborItem(item);
}

// Empty for null, a non-bytestring or an indefinite-length bytestring, so callers can check the
// size alone.
QByteArray byteString(cbor_item_t* item) {
    if (!item || !cbor_isa_bytestring(item) || !cbor_bytestring_is_definite(item)) return {};
    return QByteArray(reinterpret_cast<const char*>(cbor_bytestring_handle(item)), qsizetype(cbor_bytestring_length(item)));
}

bool integer(cbor_item_t* item, qint64* out) {
    if (cbor_isa_uint(item)) { *out = qint64(cbor_get_int(item)); return true; }
    // CBOR stores a negative integer as -1 minus the raw value: raw 6 decodes to -7 (kES256), raw
    // 7 to -8 (kEdDSA).
    if (cbor_isa_negint(item)) { *out = -1 - qint64(cbor_get_int(item)); return true; }
    return false;
}

// Linear scan for the first pair whose key is a definite text string equal to textKey; other keys
// are skipped. The caller must pass a map.
cbor_item_t* mapValue(cbor_item_t* map, const char* textKey) {
    const size_t n = cbor_map_size(map);
    cbor_pair* pairs = cbor_map_handle(map);
    for (size_t i = 0; i < n; ++i)
        if (cbor_isa_string(pairs[i].key) && cbor_string_is_definite(pairs[i].key) &&
            QByteArray(reinterpret_cast<const char*>(cbor_string_handle(pairs[i].key)),
                       qsizetype(cbor_string_length(pairs[i].key))) == textKey)
            return pairs[i].value;
    return nullptr;
}

// Same scan for integer keys, matching positive and negative labels alike through integer().
cbor_item_t* mapValue(cbor_item_t* map, qint64 intKey) {
    const size_t n = cbor_map_size(map);
    cbor_pair* pairs = cbor_map_handle(map);
    for (size_t i = 0; i < n; ++i) {
        qint64 k = 0;
        if (integer(pairs[i].key, &k) && k == intKey) return pairs[i].value;
    }
    return nullptr;
}

// i2d_PUBKEY allocates the buffer when der starts null, so it is freed with OPENSSL_free after the
// copy.
QByteArray derOf(EVP_PKEY* key) {
    unsigned char* der = nullptr;
    const int len = i2d_PUBKEY(key, &der);
    if (len <= 0) return {};
    QByteArray out(reinterpret_cast<const char*>(der), len);
    OPENSSL_free(der);
    return out;
}

// A COSE public key (EC2 P-256 for ES256, OKP Ed25519 for EdDSA) as DER.
QByteArray publicKeyFromCose(cbor_item_t* cose, int* alg, QString* error) {
    // COSE labels read here: 1 key type, 3 algorithm, -1 curve, -2 x and -3 y.
    qint64 kty = 0, a = 0, crv = 0;
    auto intAt = [cose](qint64 key, qint64* out) {
        cbor_item_t* v = mapValue(cose, key);
        return v && integer(v, out);
    };
    if (!cose || !cbor_isa_map(cose) || !intAt(1, &kty) || !intAt(3, &a) || !intAt(-1, &crv)) {
        *error = "The passkey's public key could not be read.";
        return {};
    }
    const QByteArray x = byteString(mapValue(cose, -2));
    // EC2 key type (2) on P-256 (curve 1): x and y must be 32 bytes each.
    if (a == kES256 && kty == 2 && crv == 1) {
        const QByteArray y = byteString(mapValue(cose, -3));
        if (x.size() != 32 || y.size() != 32) { *error = "The passkey's public key could not be read."; return {}; }
        // Uncompressed point: byte 0x04 followed by x and y, 65 bytes in all.
        const QByteArray point = QByteArray(1, '\x04') + x + y;
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
        OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, point.constData(), size_t(point.size()));
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
        EVP_PKEY* key = nullptr;
        const bool ok = ctx && params && EVP_PKEY_fromdata_init(ctx) == 1 &&
                        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params) == 1;
        EVP_PKEY_CTX_free(ctx);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(bld);
        // Taking ownership after the builder objects are freed releases key on both the error and
        // the success path.
        Pkey owned(key);
        if (!ok) { *error = "The passkey's public key is not a valid P-256 key."; return {}; }
        *alg = kES256;
        return derOf(owned.get());
    }
    // OKP key type (1) with Ed25519 (curve 6): only x, the 32-byte raw key, is used.
    if (a == kEdDSA && kty == 1 && crv == 6) {
        if (x.size() != 32) { *error = "The passkey's public key could not be read."; return {}; }
        Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(x.constData()), 32));
        if (!key) { *error = "The passkey's public key is not a valid Ed25519 key."; return {}; }
        *alg = kEdDSA;
        return derOf(key.get());
    }
    *error = "This kind of passkey is not supported. Use one with an ES256 or EdDSA key.";
    return {};
}

// Returns empty when type, challenge, origin and crossOrigin all match; otherwise the message of
// the first check that fails.
QString checkClientData(const QByteArray& json, const char* type, const Expectation& expected) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()) return "The browser's client data could not be read.";
    const QJsonObject o = doc.object();
    if (o.value("type").toString() != type) return "The browser answered a different passkey request.";
    // The challenge is compared as decoded bytes against the raw bytes issued, so a string that
    // does not decode fails here too.
    const auto challenge = fromBase64url(o.value("challenge").toString());
    if (!challenge || *challenge != expected.challenge) return "The passkey answer does not belong to this sign-in. Start again.";
    if (o.value("origin").toString() != expected.origin)
        return "The passkey was used on another site (" + o.value("origin").toString() + ").";
    // A missing crossOrigin reads as false.
    if (o.value("crossOrigin").toBool(false)) return "The passkey was used inside another site's frame.";
    return {};
}

struct AuthData {
    quint8 flags = 0;
    quint32 signCount = 0;
    QByteArray credentialId;
    QByteArray publicKey;
    int alg = 0;
};

// Layout: 32-byte SHA-256 of the RP id, 1 flags byte, 4-byte big-endian counter (37 bytes); with
// attested data, a 16-byte AAGUID at 37, a 2-byte big-endian id length at 53, the credential id
// from 55, then the COSE key.
QString parseAuthData(const QByteArray& bytes, const Expectation& expected, bool attested, AuthData* out) {
    if (bytes.size() < 37) return "The authenticator data is too short.";
    if (bytes.left(32) != sha256(expected.rpId.toUtf8())) return "The passkey belongs to another site.";
    out->flags = quint8(bytes[32]);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Bytes 00 00 01 2C give a counter of 300.
    out->signCount = (quint32(p[33]) << 24) | (quint32(p[34]) << 16) | (quint32(p[35]) << 8) | quint32(p[36]);
    if (!(out->flags & kUserPresent)) return "The authenticator did not confirm that you were present.";
    if (!attested) return {};
    if (!(out->flags & kAttestedData) || bytes.size() < 37 + 18) return "The new passkey's data is missing.";
    const int idLength = (int(p[53]) << 8) | int(p[54]);
    // At least one byte must follow the id for the COSE key; with a 16-byte id the data must be 72
    // bytes or more.
    if (bytes.size() < 55 + idLength + 1) return "The new passkey's data is cut short.";
    out->credentialId = bytes.mid(55, idLength);
    // loadCbor reads only the first item, so anything after the key is ignored.
    CborItem cose = loadCbor(bytes.mid(55 + idLength));
    if (!cose) return "The passkey's public key could not be read.";
    QString error;
    out->publicKey = publicKeyFromCose(cose.get(), &out->alg, &error);
    return error;
}

// EdDSA passes a null digest since Ed25519 hashes internally; ES256 hashes the data with SHA-256
// and takes the DER-encoded ECDSA signature.
bool verifySignature(const QByteArray& der, int alg, const QByteArray& data, const QByteArray& signature) {
    const auto* derBytes = reinterpret_cast<const unsigned char*>(der.constData());
    Pkey key(d2i_PUBKEY(nullptr, &derBytes, long(der.size())));
    if (!key) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const EVP_MD* md = alg == kES256 ? EVP_sha256() : nullptr;
    const bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key.get()) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.constData()), size_t(signature.size()),
                                     reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size())) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

}  // namespace

RegistrationResult verifyRegistration(const QByteArray& clientDataJson, const QByteArray& attestationObject,
                                      const Expectation& expected) {
    RegistrationResult r;
    r.error = checkClientData(clientDataJson, "webauthn.create", expected);
    if (!r.error.isEmpty()) return r;
    CborItem att = loadCbor(attestationObject);
    // fmt must be present, but neither its value nor the attestation statement is read.
    if (!att || !cbor_isa_map(att.get()) || !mapValue(att.get(), "fmt") || !mapValue(att.get(), "authData")) {
        r.error = "The passkey's attestation could not be read.";
        return r;
    }
    // Attestation "none" is asked for: the statement itself is not trusted or checked.
    AuthData data;
    r.error = parseAuthData(byteString(mapValue(att.get(), "authData")), expected, true, &data);
    if (!r.error.isEmpty()) return r;
    // The counter at registration becomes the first stored value for later assertions.
    r.passkey = {data.credentialId, data.publicKey, data.alg, data.signCount};
    return r;
}

AssertionResult verifyAssertion(const QByteArray& clientDataJson, const QByteArray& authenticatorData,
                                const QByteArray& signature, const Expectation& expected,
                                const QByteArray& publicKey, int alg, qint64 storedCount) {
    AssertionResult r;
    r.error = checkClientData(clientDataJson, "webauthn.get", expected);
    if (!r.error.isEmpty()) return r;
    AuthData data;
    r.error = parseAuthData(authenticatorData, expected, false, &data);
    if (!r.error.isEmpty()) return r;
    // The signed message is the raw authenticator data followed by the SHA-256 of the exact client
    // data bytes received.
    if (!verifySignature(publicKey, alg, authenticatorData + sha256(clientDataJson), signature)) {
        r.error = "The passkey's signature is not valid.";
        return r;
    }
    // With stored 5, a new 5 or 4 is refused and 6 passes; stored 0 with new 0 passes for
    // authenticators without a counter, and stored 0 with new 3 passes.
    if ((data.signCount != 0 || storedCount != 0) && qint64(data.signCount) <= storedCount) {
        r.error = "This passkey's counter went back, which can mean it was copied. Sign-in refused.";
        return r;
    }
    r.signCount = data.signCount;
    return r;
}

}  // namespace qz::service::webauthn
