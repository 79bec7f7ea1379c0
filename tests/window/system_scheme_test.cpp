// The operating system's dark preference through the desktop portal, against
// a private session bus with a stand-in portal answering the same calls.
#include <gtest/gtest.h>

#ifdef QZ_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "tests/window/qt_app.h"
#include "window/appearance/system_scheme.h"

namespace qz {
namespace {

// The Settings interface of the portal, as far as the colour scheme goes.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Atomic because the test thread writes it while ReadOne answers on portalThread; the starting
    // 1 is what create() reads, and the test expects that to mean dark.
    std::atomic<uint> scheme{1};
public slots:
    QDBusVariant ReadOne(const QString& ns, const QString& key) {
        // Any other namespace or key is answered with 0.
        if (ns != "org.freedesktop.appearance" || key != "color-scheme") return QDBusVariant(QVariant(0u));
        return QDBusVariant(QVariant(scheme.load()));
    }
};

class SystemSchemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
        // --print-address=1 writes the bus address to standard output, which the next lines read;
        // the socket lives in the temporary folder.
        bus.start(daemon, {"--session", "--nofork", "--print-address=1", "--address=unix:path=" + dir.filePath("bus")});
        ASSERT_TRUE(bus.waitForReadyRead(5000));
        address = QString::fromUtf8(bus.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // The client side uses the process's session bus: point it at ours before first use.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());

        // The portal gets its own thread so its slots can answer while the test thread waits on a
        // call to it.
        portalThread.start();
        portal.moveToThread(&portalThread);
        QDBusConnection conn = QDBusConnection::connectToBus(address, "fake-portal");
        ASSERT_TRUE(conn.isConnected());
        ASSERT_TRUE(conn.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(conn.registerService("org.freedesktop.portal.Desktop"));
    }
    // The portal's connection is dropped before its thread stops, and the bus process is killed
    // last.
    void TearDown() override {
        QDBusConnection::disconnectFromBus("fake-portal");
        portalThread.quit();
        portalThread.wait();
        bus.kill();
        bus.waitForFinished();
    }
    void announce(uint value) {
        QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/portal/desktop",
                                                         "org.freedesktop.portal.Settings", "SettingChanged");
        signal << QString("org.freedesktop.appearance") << QString("color-scheme")
               << QVariant::fromValue(QDBusVariant(QVariant(value)));
        QDBusConnection("fake-portal").send(signal);
    }

    // Members are destroyed in reverse order, so the portal goes before its thread and the bus
    // before the folder holding its socket.
    QTemporaryDir dir;
    QProcess bus;
    QString address;
    QThread portalThread;
    FakePortal portal;
};

TEST_F(SystemSchemeTest, ReadsThePortalAndFollowsItsChanges) {
    auto scheme = SystemColorScheme::create();
    EXPECT_TRUE(scheme->prefersDark());
    QSignalSpy changed(scheme.get(), &SystemColorScheme::changed);
    // The stored value changes before the signal, so any read made after the signal also gives 2.
    portal.scheme = 2;
    announce(2);  // prefer light
    ASSERT_TRUE(changed.wait(5000));
    // The changed signal's first argument is the new dark preference, false after 2 was announced.
    EXPECT_FALSE(changed.last().first().toBool());
    EXPECT_FALSE(scheme->prefersDark());
    announce(1);
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_TRUE(scheme->prefersDark());
}

}  // namespace
}  // namespace qz

#include "system_scheme_test.moc"
#endif
