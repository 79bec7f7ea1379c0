// The service serving HTTPS and the relay over TLS itself, with a
// certificate and key given as PEM files.
#include <QFile>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include "tests/service/service_fixture.h"

namespace qz::service::test {
namespace {

// A self-signed certificate for localhost, with its key, written as PEM files.
QSslCertificate writeCertificate(const QString& certPath, const QString& keyPath) {
    // The same new P-256 key is put in the certificate as its public key and also signs it, so the
    // certificate is self-signed and needs no separate issuer.
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // X.509 version numbers start at zero, so 2 makes this a v3 certificate.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The certificate is valid from one day before now until one day after, so a small clock
    // difference can't make it not yet valid or already expired.
    X509_gmtime_adj(X509_getm_notBefore(cert), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // The issuer is set to the subject name, as a self-signed certificate requires.
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    BIO* certBio = BIO_new_file(certPath.toLocal8Bit().constData(), "w");
    PEM_write_bio_X509(certBio, cert);
    BIO_free(certBio);
    BIO* keyBio = BIO_new_file(keyPath.toLocal8Bit().constData(), "w");
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    // The certificate is read back from the PEM file just written, so the returned value is what
    // the service loads. A failed read gives a null certificate, which the test checks first.
    QFile f(certPath);
    f.open(QIODevice::ReadOnly);
    return QSslCertificate(&f, QSsl::Pem);
}

class TlsTest : public ServiceTest {
protected:
    // Writes the files and points the config at them. The scheme is switched to https so the
    // fixture's own requests, such as get, go over TLS.
    void configure(ServiceConfig& c) override {
        served = writeCertificate(certs.filePath("cert.pem"), certs.filePath("key.pem"));
        c.tlsCert = certs.filePath("cert.pem");
        c.tlsKey = certs.filePath("key.pem");
        scheme = "https";
    }
    QTemporaryDir certs;
    QSslCertificate served;
};

TEST_F(TlsTest, ServesSignInAndTheRelayOverTls) {
    ASSERT_FALSE(served.isNull());
    EXPECT_EQ(service->config().publicUrl.scheme(), "https");
    const HttpAnswer home = get("/");
    EXPECT_EQ(home.status, 200);
    // The certificate seen in the handshake must equal the one written to disk, which shows the
    // service presents the configured files.
    EXPECT_EQ(home.peerCertificate, served);

    SoftAuthenticator key;
    const QJsonObject tokens = signIn(key, addUser("anna"));
    ASSERT_TRUE(tokens.contains("access_token"));

    RelayWindow window;
    window.open(port(), {"qz-relay.v1", "bearer." + tokens["access_token"].toString()}, true);
    // The wait ends on either outcome, so a refused connection fails at the next assertion instead
    // of running out the 30 s.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.connected() || window.closed; }, 30'000));
    ASSERT_TRUE(window.connected());
    window.send({{"type", "ping"}});
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.count("pong") == 1; }, 30'000));
}

TEST(TlsSetUp, ABadCertificateStopsTheStart) {
    app();
    QTemporaryDir dir;
    QFile junk(dir.filePath("junk.pem"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a certificate");
    junk.close();
    ServiceConfig config;
    config.port = 0;
    config.dataDir = dir.path();
    // One file of junk text is given as both certificate and key. start must return false and fill
    // in a non-empty error.
    config.tlsCert = config.tlsKey = junk.fileName();
    Service service(config);
    QString error;
    EXPECT_FALSE(service.start(&error));
    EXPECT_FALSE(error.isEmpty());
}

}  // namespace
}  // namespace qz::service::test
