// A running service on 127.0.0.1 (port chosen by the system) with a temporary
// data folder and a clock the test moves, plus an HTTP client, a relay window
// and the passkey sign-in steps a browser and the app would take.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>
#include <memory>

#include "service/encoding.h"
#include "service/relay.h"
#include "service/service.h"
#include "service/store.h"
#include "tests/service/soft_authenticator.h"

namespace qz::service::test {

// Returns the existing Qt application object when there is one, otherwise creates one once and
// never deletes it. argc and argv are static because QCoreApplication keeps references to them for
// its whole lifetime.
inline QCoreApplication& app() {
    // A widget test may have made its QApplication already.
    if (QCoreApplication* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char name[] = "service_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* instance = new QCoreApplication(argc, argv);  // lives for the process
    return *instance;
}

// What one HTTP exchange returned. status stays 0 when no HTTP status came back, for example on a
// refused connection or a timeout, and json stays empty when the body is not a JSON object.
struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QJsonObject json;
    QString location;
    QByteArray setCookie;
    QSslCertificate peerCertificate;
    // Empty when the answer has no "error" field, so a test can check that a refusal carried a
    // message.
    QString error() const { return json.value("error").toString(); }
};

// A QZ Rare window's end of the relay.
struct RelayWindow {
    // Held through a pointer, and the lambdas below capture this, so a RelayWindow must stay at
    // one address while its socket is alive.
    std::unique_ptr<QWebSocket> socket = std::make_unique<QWebSocket>();
    // Every text message from the service, in arrival order, including the ones that were
    // answered.
    QList<QJsonObject> received;
    bool closed = false;
    // Answers each call with this, when set.
    std::function<QJsonObject(const QJsonObject& call)> answer;

    RelayWindow() {
        socket->setProxy(QNetworkProxy::NoProxy);
        // Each message is parsed as a JSON object. Text that does not parse is stored as an empty
        // object, not dropped.
        QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
            const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
            received.push_back(m);
            // Only messages of type "call" get a reply, and only while answer is set. Other
            // messages are just recorded.
            if (m["type"] == "call" && answer) send(answer(m));
        });
        // Set on any disconnect, whether the service or the test closed the socket.
        QObject::connect(socket.get(), &QWebSocket::disconnected, [this] { closed = true; });
    }
    // Starts the handshake and returns at once. A test has to wait for connected() before sending.
    // The protocols are offered as WebSocket subprotocols.
    void open(quint16 port, const QStringList& protocols, bool tls = false) {
        QWebSocketHandshakeOptions options;
        options.setSubprotocols(protocols);
        if (tls) {
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            // Peer checks are off because the tests serve a self-signed certificate.
            ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
            socket->setSslConfiguration(ssl);
        }
        socket->open(QUrl(QString(tls ? "wss" : "ws") + "://127.0.0.1:" + QString::number(port) + "/relay"), options);
    }
    bool connected() const { return socket->state() == QAbstractSocket::ConnectedState; }
    void send(const QJsonObject& m) { socket->sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact))); }
    // Counts recorded messages whose "type" equals type. For example, two "call" messages and one
    // "bye" give count("call") == 2.
    int count(const QString& type) const {
        int n = 0;
        for (const QJsonObject& m : received) n += m["type"] == type ? 1 : 0;
        return n;
    }
};

// Every instance draws a fresh verifier and state. The same instance must be used for both
// authorize and exchange, because the service checks the verifier against the challenge sent
// earlier.
struct PkceRequest {
    // 48 random bytes give a 64-character base64url verifier.
    QString verifier = base64url(randomBytes(48));
    // The S256 challenge: base64url of the SHA-256 of the verifier text.
    QString challenge = base64url(sha256(verifier.toUtf8()));
    QString app = "qz-grid";
    QString redirectUri = "http://127.0.0.1:53682/callback";
    QString state = base64url(randomBytes(16));
    QString device = "Anna's MacBook";

    // The authorize parameters as a form-encoded string, which the login options call takes under
    // "authorize".
    QString query() const {
        return formEncode({{"app", app}, {"redirect_uri", redirectUri}, {"state", state}, {"code_challenge", challenge},
                           {"code_challenge_method", "S256"}, {"device", device}});
    }
};

class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application object must exist before any Qt network object is created.
        app();
        net = std::make_unique<QNetworkAccessManager>();
        net->setProxy(QNetworkProxy::NoProxy);
        // ASSERT_TRUE ends SetUp here on failure, so no service is started without a data folder.
        ASSERT_TRUE(dir.isValid());
        startService();
    }
    void TearDown() override { service.reset(); }

    virtual void configure(ServiceConfig&) {}

    void startService() {
        ServiceConfig config;
        // Port 0 lets the system pick a free port. port() reads back the one in use.
        config.port = 0;
        config.dataDir = dir.path();
        // The service reads time only through this, so a test moves time by changing now, in
        // milliseconds.
        config.clock = [this] { return now; };
        // A short sweep interval so that relay expiry shows up within a test's wait.
        config.relaySweepMs = 20;
        // Called after the defaults are set and before the Service is built, so an override can
        // replace any of them.
        configure(config);
        service = std::make_unique<Service>(config);
        QString error;
        ASSERT_TRUE(service->start(&error)) << error.toStdString();
    }
    // The old service is destroyed first, so its port and data folder are released before the new
    // one opens the same folder. The port can change because 0 is asked for again.
    void restartService() {
        service.reset();
        startService();
    }

    // Nonzero otherPort redirects every request built by call().
    quint16 port() const { return otherPort ? otherPort : service->port(); }
    // The WebAuthn origin handed to the authenticator, taken from the service's public URL.
    QString origin() const { return originOf(service->config().publicUrl); }
    Store& store() { return service->store(); }

    // Sends one request and waits on the event loop for it to finish, then copies out status,
    // body, Location, Set-Cookie and the served certificate.
    HttpAnswer call(const QByteArray& method, const QString& path, const QByteArray& body = {},
                    const QList<QPair<QByteArray, QByteArray>>& headers = {}) {
        QNetworkRequest request(QUrl(scheme + "://127.0.0.1:" + QString::number(port()) + path));
        if (scheme == "https") {   // the tests' certificate is self-signed; which one was served is checked apart
            QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
            ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
            request.setSslConfiguration(ssl);
        }
        // Redirects are not followed, so a 3xx answer comes back with its Location header for the
        // test to inspect.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Cookies travel only where a test passes them itself.
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        // A JSON content type is added only when there is a body, so bodiless GET and DELETE
        // requests carry none.
        if (!body.isEmpty()) request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        for (const auto& [name, value] : headers) request.setRawHeader(name, value);
        std::unique_ptr<QNetworkReply> reply(net->sendCustomRequest(request, method, body));
        // EXPECT rather than ASSERT: after a timeout the reply is still read, which usually gives
        // status 0.
        EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 60'000));
        HttpAnswer out;
        out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = reply->readAll();
        out.json = QJsonDocument::fromJson(out.body).object();
        out.location = QString::fromUtf8(reply->rawHeader("Location"));
        out.setCookie = reply->rawHeader("Set-Cookie");
        out.peerCertificate = reply->sslConfiguration().peerCertificate();
        return out;
    }
    HttpAnswer post(const QString& path, const QJsonObject& body, const QString& bearer = {}) {
        return call("POST", path, QJsonDocument(body).toJson(QJsonDocument::Compact), auth(bearer));
    }
    HttpAnswer get(const QString& path, const QString& bearer = {}) { return call("GET", path, {}, auth(bearer)); }
    HttpAnswer put(const QString& path, const QJsonObject& body, const QString& bearer) {
        return call("PUT", path, QJsonDocument(body).toJson(QJsonDocument::Compact), auth(bearer));
    }
    // An empty bearer adds no header, which is how tests make calls without a token.
    static QList<QPair<QByteArray, QByteArray>> auth(const QString& bearer) {
        if (bearer.isEmpty()) return {};
        return {{"authorization", "Bearer " + bearer.toUtf8()}};
    }

    // A new user with a fresh enrolment token.
    QString addUser(const QString& name) {
        // The display name is the name upper-cased, which later checks on displayName rely on.
        const auto user = store().addUser(name, name.toUpper(), now);
        EXPECT_TRUE(user.has_value());
        const QString token = newToken();
        // Only the hash of the token is stored. It expires 24 hours (86,400,000 ms) after the
        // current fixture time, and the plain token is returned to the test.
        store().setEnrolment(user->id, tokenHash(token), now + 24 * 3600 * 1000LL);
        return token;
    }
    // Two steps: fetch creation options for the token, then send the credential the key built from
    // them. An ASSERT failure returns from enrol only.
    void enrol(SoftAuthenticator& key, const QString& enrolToken) {
        const HttpAnswer options = post("/api/passkey/register/options", {{"enrolToken", enrolToken}});
        ASSERT_EQ(options.status, 200) << options.body.toStdString();
        const HttpAnswer done = post("/api/passkey/register/verify",
                                     {{"enrolToken", enrolToken}, {"credential", key.create(options.json, origin())}});
        ASSERT_EQ(done.status, 200) << done.body.toStdString();
    }
    // The browser's part of signing in: options, the passkey, and the verify call.
    HttpAnswer authorize(SoftAuthenticator& key, const PkceRequest& pkce, const Tamper& tamper = {}) {
        const HttpAnswer options = post("/api/passkey/login/options", {{"authorize", pkce.query()}});
        EXPECT_EQ(options.status, 200) << options.body.toStdString();
        // The options answer carries a flow value that must go back with the assertion. The tamper
        // settings change only the assertion.
        return post("/api/passkey/login/verify",
                    {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin(), tamper)}});
    }
    // Returns the code query item from the redirect URL, or an empty string when there is none.
    static QString codeOf(const HttpAnswer& verified) {
        return QUrlQuery(QUrl(verified.json["redirect"].toString())).queryItemValue("code");
    }
    // The verifier, redirect_uri and app must match the PkceRequest used in authorize.
    HttpAnswer exchange(const QString& code, const PkceRequest& pkce) {
        return post("/api/token", {{"grant_type", "authorization_code"}, {"code", code}, {"code_verifier", pkce.verifier},
                                   {"redirect_uri", pkce.redirectUri}, {"app", pkce.app}});
    }
    HttpAnswer refresh(const QString& refreshToken) {
        return post("/api/token", {{"grant_type", "refresh_token"}, {"refresh_token", refreshToken}});
    }
    // Enrols (when `enrolToken` is given) and signs in all the way to tokens.
    QJsonObject signIn(SoftAuthenticator& key, const QString& enrolToken = {}) {
        if (!enrolToken.isEmpty()) enrol(key, enrolToken);
        const PkceRequest pkce;
        const HttpAnswer verified = authorize(key, pkce);
        EXPECT_EQ(verified.status, 200) << verified.body.toStdString();
        const HttpAnswer tokens = exchange(codeOf(verified), pkce);
        EXPECT_EQ(tokens.status, 200) << tokens.body.toStdString();
        return tokens.json;
    }

    // Fixture time in milliseconds. The service clock returns this value.
    qint64 now = 1'800'000'000'000;
    QString scheme = "http";
    quint16 otherPort = 0;   // set: requests go to a service on this port instead
    QTemporaryDir dir;
    std::unique_ptr<Service> service;
    std::unique_ptr<QNetworkAccessManager> net;
};

}  // namespace qz::service::test
