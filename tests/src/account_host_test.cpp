// The account's host commands: the sign-in listener on the loopback
// interface, and the secret in a real Secret Service (gnome-keyring on a
// private D-Bus session started by the test).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <thread>
#include <QDir>
#include <QFile>

#include "src/account_listener.h"
#include "src/account_secrets.h"
#include "src/desktop_host.h"
#include "window/host/host_api.h"

namespace qz::host {
namespace {

// Creates the one QCoreApplication for the whole test binary on first call and never deletes it.
// Every test that needs an event loop, sockets or D-Bus calls it first. argc and argv are static
// because QCoreApplication keeps references to them for as long as it lives.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "qz-account-test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);
    return *instance;
}

// Builds an expected query map from Latin-1 keys and UTF-8 values. A case such as {"code",
// "é\xEF\xBF\xBD"} is therefore compared as decoded Unicode text, not as raw bytes.
QVariantMap kept(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    QVariantMap m;
    for (const auto& [k, v] : pairs) m[QString::fromLatin1(k)] = QString::fromUtf8(v);
    return m;
}

// Each take() queues a step and hands it a release function. A queued step may only start once the
// step before it has been released.
TEST(RefreshTurns, WindowsRefreshOneAfterAnotherEvenWhenAStepEndsAtOnce) {
    app();
    auto turns = std::make_shared<RefreshTurns>();
    QStringList log;
    std::vector<std::function<void()>> releases;
    for (const char* name : {"a", "b", "c"})
        turns->take([&log, &releases, name = QString::fromLatin1(name)](std::function<void()> release) {
            log << name + "+";
            releases.push_back([&log, name, release] {
                log << name + "-";
                release();
                release();   // a second release does not let two steps in
            });
        });
    // Only the first of the three queued steps starts inside take(); b and c wait their turn.
    EXPECT_EQ(log, QStringList{"a+"});
    releases[0]();
    // The wait lets the event loop run, so the next turn can start even if it is posted rather
    // than started inside release(). The log then holds exactly a+, a-, b+.
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 3; }, 30'000));
    EXPECT_EQ(log, (QStringList{"a+", "a-", "b+"}));
    releases[1]();
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 5; }, 30'000));
    releases[2]();
    // Step d releases inside its own start. Because c was released just before, d must still come
    // after c-, which gives the seven entries below.
    turns->take([&log](std::function<void()> release) { log << "d+", release(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.size() == 7; }, 30'000));
    EXPECT_EQ(log, (QStringList{"a+", "a-", "b+", "b-", "c+", "c-", "d+"}));
}

// callbackQuery only accepts an uppercase GET on exactly /callback. It keeps only code, state and
// error, and the last duplicate wins. A key with no "=" maps to "". It decodes %XX and "+" as a
// space, and leaves a bad escape such as %2 or %zz as it was. Invalid UTF-8 becomes U+FFFD, and a
// value is cut to 512 characters.
TEST(AccountListener, RequestHeadsAsATable) {
    const QString longCode(600, QLatin1Char('x'));
    struct Case {
        QByteArray head;
        std::optional<QVariantMap> query;
    } cases[] = {
        {"GET /callback?code=abc&state=xyz HTTP/1.1\r\nHost: x\r\n\r\n", kept({{"code", "abc"}, {"state", "xyz"}})},
        {"GET /callback HTTP/1.1\r\n\r\n", QVariantMap{}},
        {"GET /other?code=abc HTTP/1.1\r\n\r\n", std::nullopt},
        {"GET /callbackx?code=abc HTTP/1.1\r\n\r\n", std::nullopt},
        {"POST /callback?code=abc HTTP/1.1\r\n\r\n", std::nullopt},
        {"get /callback?code=abc HTTP/1.1\r\n\r\n", std::nullopt},
        {"GET\r\n\r\n", std::nullopt},
        {"GET /callback?error=access_denied&state=s HTTP/1.1\r\n\r\n", kept({{"error", "access_denied"}, {"state", "s"}})},
        {"GET /callback?code=%41b+c%2&state=100%25%zz HTTP/1.1\r\n\r\n", kept({{"code", "Ab c%2"}, {"state", "100%%zz"}})},
        {"GET /callback?code=1&code=2&&token=secret&state HTTP/1.1\r\n\r\n", kept({{"code", "2"}, {"state", ""}})},
        {"GET /callback?code=%C3%A9%FF HTTP/1.1\r\n\r\n", kept({{"code", "é\xEF\xBF\xBD"}})},
        {"GET /callback?code=" + longCode.toUtf8() + " HTTP/1.1\r\n\r\n", kept({{"code", std::string(512, 'x').c_str()}})},
    };
    // The failure message carries the first 60 bytes of the head, enough to tell the cases apart.
    for (const Case& c : cases) EXPECT_EQ(callbackQuery(c.head), c.query) << c.head.left(60).toStdString();
}

// A browser's request to the listener, answered in full.
QByteArray request(quint16 port, const QByteArray& head) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // A failed connect returns a non-empty text, so a caller that waits for a non-empty answer
    // still stops waiting.
    if (!socket.waitForConnected(10'000)) return "no connection";
    socket.write(head);
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10'000)) answer += socket.readAll();
    answer += socket.readAll();
    return answer;
}

TEST(AccountListener, AnswersOnlyTheCallbackThenStops) {
    app();
    std::optional<QVariantMap> payload;
    // The test never deletes the listener. After the callback it expects the port to stop
    // answering, which the end of this test checks.
    auto* listener = new LoopbackListener([&](QVariantMap p) { payload = p; });
    const quint16 port = listener->port();
    ASSERT_NE(port, 0);

    // The real work happens in this thread's event loop, so requests run in
    // a helper thread of their own.
    auto ask = [&](const QByteArray& head) {
        QByteArray answer;
        // The socket calls block, so they run on a helper thread. Meanwhile qWaitFor on this
        // thread keeps the event loop turning, and that is where the listener serves the request.
        std::thread t([&] { answer = request(port, head); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !answer.isEmpty(); }, 30'000));
        t.join();
        return answer;
    };
    // Both a wrong path and a POST to /callback get this exact empty 404, and neither sets the
    // payload.
    const QByteArray notFound = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(ask("GET /favicon.ico HTTP/1.1\r\n\r\n"), notFound);
    EXPECT_EQ(ask("POST /callback?code=c HTTP/1.1\r\n\r\n"), notFound);
    EXPECT_FALSE(payload);

    // The token parameter is dropped. The payload holds the port plus the code and state taken
    // from the request.
    const QByteArray page = ask("GET /callback?code=the-code&state=s1&token=t HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\n"));
    EXPECT_TRUE(page.contains("You can go back to the app."));
    EXPECT_FALSE(page.contains("the-code"));  // nothing from the request goes back
    EXPECT_FALSE(page.contains("<script"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return payload.has_value(); }));
    EXPECT_EQ(*payload, (QVariantMap{{"port", port}, {"code", "the-code"}, {"state", "s1"}}));

    // The listener is gone: nobody answers on its port any more.
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, port);
    // This passes if the connect is refused, or if nothing is read within two seconds.
    EXPECT_FALSE(late.waitForConnected(2000) && late.waitForReadyRead(2000));
}

TEST(AccountListener, TheDeadlineEndsItWithTimeout) {
    app();
    std::optional<QVariantMap> payload;
    // A 1 ms deadline ends the wait at once. The payload then carries the port and error "timeout"
    // and no code.
    auto* listener = new LoopbackListener([&](QVariantMap p) { payload = p; }, /*deadlineMs=*/1);
    const int port = listener->port();
    ASSERT_TRUE(QTest::qWaitFor([&] { return payload.has_value(); }));
    EXPECT_EQ(*payload, (QVariantMap{{"port", port}, {"error", "timeout"}}));
}

// The app id is checked before the size, so an unknown app with too much text still reports
// "unknown app". A null value skips the size check. Text of exactly kSecretLimitBytes fits.
TEST(AccountSecrets, AppIdThenSizeAreCheckedFirst) {
    const QString fits(kSecretLimitBytes, QLatin1Char('a')), tooLarge(kSecretLimitBytes + 1, QLatin1Char('a'));
    EXPECT_EQ(secretRequestError("qz-grid", &fits), std::nullopt);
    EXPECT_EQ(secretRequestError("qz-grid", &tooLarge), "too large");
    EXPECT_EQ(secretRequestError("qz-other", &fits), "unknown app");
    EXPECT_EQ(secretRequestError("qz-other", &tooLarge), "unknown app");
    EXPECT_EQ(secretRequestError("", nullptr), "unknown app");
    // Multi-byte text counts in bytes.
    const QString wide(kSecretLimitBytes / 2 + 1, QChar(0xE9));
    EXPECT_EQ(secretRequestError("qz-show", &wide), "too large");
    for (const char* id : {"qz-show", "qz-grid", "qz-sticky", "qz-write", "qz-think", "qz-gauge"})
        EXPECT_TRUE(knownAccountApp(id)) << id;
}

TEST(AccountSecrets, DeviceNameIsTrimmedCutAndNeverEmpty) {
    // deviceNameFrom trims surrounding whitespace. It cuts 100 characters down to 80, and it falls
    // back to a non-empty name when only blanks remain.
    EXPECT_EQ(deviceNameFrom("  Ada's laptop \n"), "Ada's laptop");
    EXPECT_EQ(deviceNameFrom(QString(100, QLatin1Char('n'))), QString(80, QLatin1Char('n')));
    EXPECT_FALSE(deviceNameFrom("   ").isEmpty());
    EXPECT_FALSE(deviceName().isEmpty());
}

// A throwaway Secret Service: a private session bus with gnome-keyring on it.
class Keychain : public ::testing::Test {
protected:
    // The order matters. HOME and the XDG paths point into a temporary directory before either
    // daemon starts, so the keyring keeps its files there. The runtime directory is made
    // owner-only before any daemon uses it.
    static void SetUpTestSuite() {
        app();
        home_ = new QTemporaryDir;
        qputenv("HOME", home_->path().toUtf8());
        qputenv("XDG_DATA_HOME", (home_->path() + "/data").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home_->path() + "/run").toUtf8());
        QDir().mkpath(home_->path() + "/run");
        QFile::setPermissions(home_->path() + "/run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        bus_ = new QProcess;
        // --print-address=1 writes the bus address to stdout. Its first line becomes
        // DBUS_SESSION_BUS_ADDRESS, which is set before the keyring starts, so both the keyring
        // and the code under test use this private bus.
        bus_->start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_->waitForStarted()) << "dbus-daemon is needed (./qz installs it)";
        ASSERT_TRUE(QTest::qWaitFor([] { return bus_->canReadLine(); }, 30'000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_->readLine().trimmed());
        keyring_ = new QProcess;
        keyring_->start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--foreground"});
        ASSERT_TRUE(keyring_->waitForStarted()) << "gnome-keyring-daemon is needed (./qz installs it)";
        // With --unlock the keyring reads its password from stdin. Closing the write channel ends
        // that input.
        keyring_->write("test-password");
        keyring_->closeWriteChannel();
    }
    static void TearDownTestSuite() {
        // The keyring is stopped before the bus it is connected to. The null check covers a setup
        // that stopped at a failed ASSERT before creating a process.
        for (QProcess* p : {keyring_, bus_}) {
            if (!p) continue;
            p->kill();
            p->waitForFinished();
            delete p;
        }
        delete home_;
    }

    // The keychain's answers arrive through the event loop.
    static std::pair<std::optional<QString>, std::optional<QString>> get(const QString& app) {
        std::optional<std::pair<std::optional<QString>, std::optional<QString>>> r;
        readSecret(app, [&](std::optional<QString> v, std::optional<QString> e) { r = {v, e}; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 30'000));
        return r.value_or(std::pair<std::optional<QString>, std::optional<QString>>{});
    }
    static std::optional<QString> set(const QString& app, const QString& value) {
        // The outer optional records that an answer came; the inner one is the error. If nothing
        // comes back, the result is the error "no answer".
        std::optional<std::optional<QString>> r;
        writeSecret(app, value, [&](std::optional<QString> e) { r = e; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 30'000));
        return r.value_or(QString("no answer"));
    }
    static std::optional<QString> remove(const QString& app) {
        std::optional<std::optional<QString>> r;
        deleteSecret(app, [&](std::optional<QString> e) { r = e; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return r.has_value(); }, 30'000));
        return r.value_or(QString("no answer"));
    }

    // These are shared by every test in the suite and live from SetUpTestSuite to
    // TearDownTestSuite.
    static inline QTemporaryDir* home_ = nullptr;
    static inline QProcess* bus_ = nullptr;
    static inline QProcess* keyring_ = nullptr;
};

TEST_F(Keychain, StoresReadsAndDeletesPerApp) {
    // The service comes up asynchronously: the first write waits for it.
    ASSERT_TRUE(QTest::qWaitFor([] { return !set("qz-grid", R"({"refreshToken":"r1"})"); }, 30'000));
    EXPECT_EQ(get("qz-grid"), std::make_pair(std::optional<QString>(R"({"refreshToken":"r1"})"), std::optional<QString>()));
    EXPECT_EQ(get("qz-show"), std::make_pair(std::optional<QString>(), std::optional<QString>()));  // no entry: null

    const QString fits(kSecretLimitBytes, QLatin1Char('s')), tooLarge(kSecretLimitBytes + 1, QLatin1Char('s'));
    EXPECT_EQ(set("qz-grid", fits), std::nullopt);
    EXPECT_EQ(get("qz-grid").first, fits);
    // An oversized write is refused before it reaches the store, so the earlier value stays.
    EXPECT_EQ(set("qz-grid", tooLarge), "too large");
    EXPECT_EQ(get("qz-grid").first, fits);  // unchanged
    EXPECT_EQ(set("qz-unknown", "x"), "unknown app");
    // Reading for an unknown app reports the error in the second field and gives no value.
    EXPECT_EQ(get("qz-unknown").second, "unknown app");

    EXPECT_EQ(remove("qz-grid"), std::nullopt);
    EXPECT_EQ(get("qz-grid"), std::make_pair(std::optional<QString>(), std::optional<QString>()));
    EXPECT_EQ(remove("qz-grid"), std::nullopt);  // no entry is fine
}

}  // namespace
}  // namespace qz::host
