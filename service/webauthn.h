// Checks of the two passkey ceremonies, done the standard way: client data
// (type, single-use challenge, origin), authenticator data (RP id hash,
// user-present flag, counter) and signatures with the stored public key.
#pragma once

#include <QByteArray>
#include <QString>

namespace qz::service::webauthn {

constexpr int kES256 = -7;
constexpr int kEdDSA = -8;

struct Expectation {
    QByteArray challenge;   // raw bytes the service issued
    QString origin;         // scheme://host[:port] of the public address
    QString rpId;
};

struct NewPasskey {
    QByteArray credentialId;
    QByteArray publicKey;   // DER SubjectPublicKeyInfo
    int alg = 0;
    quint32 signCount = 0;
};

struct RegistrationResult {
    QString error;          // empty on success
    NewPasskey passkey;
};
RegistrationResult verifyRegistration(const QByteArray& clientDataJson, const QByteArray& attestationObject,
                                      const Expectation& expected);

struct AssertionResult {
    QString error;
    quint32 signCount = 0;
};
// `storedCount` is the counter seen last; a counter that does not move forward
// (unless the authenticator keeps none, both zero) is refused as a possible clone.
AssertionResult verifyAssertion(const QByteArray& clientDataJson, const QByteArray& authenticatorData,
                                const QByteArray& signature, const Expectation& expected,
                                const QByteArray& publicKey, int alg, qint64 storedCount);

}  // namespace qz::service::webauthn
