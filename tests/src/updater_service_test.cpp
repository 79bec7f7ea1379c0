// Updates end to end: a release published to a real qzrare-service with a
// signature made by minisign, found by the updater, installed from the update
// dialog over a program file in a temporary folder, and the refusals.
#include <sys/wait.h>

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "files/updates/manifest.h"
#include "service/publish.h"
#include "src/program_install.h"
#include "src/updater.h"
#include "tests/service/service_fixture.h"
#include "tests/window/qt_app.h"
#include "window/dialogs/update_dialog.h"

namespace qz::host {
namespace {

using service::PublishRequest;

// A file that cannot be opened reads as an empty array, so a missing file fails a comparison
// instead of stopping the test here.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening WriteOnly truncates an existing file. The ASSERT_TRUE leaves only this helper on
// failure, so the calling test carries on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class UpdaterTest : public service::test::ServiceTest {
protected:
    // Two key pairs are made: release is the one the updater trusts, and other signs the foreign
    // package in the refusal test. The installed program starts as version 0.5.8. The package that
    // publish always sends holds version 0.6.0.
    void SetUp() override {
        test::app();  // widgets for the dialog, before the service's core application
        ServiceTest::SetUp();
        ASSERT_TRUE(work.isValid());
        ASSERT_EQ(minisign({"-G", "-W", "-p", path("release.pub"), "-s", path("release.key")}), 0)
            << "minisign is needed (./qz installs it)";
        // The -W flag makes a key without a password, so the later -S calls need no prompt.
        ASSERT_EQ(minisign({"-G", "-W", "-p", path("other.pub"), "-s", path("other.key")}), 0);
        program = path("qzrare");
        writeFile(program, "version 0.5.8");
        // The program is owner-only read, write and execute, like an installed binary the install
        // step will replace.
        QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(path("qzrare-0.6.0"), "version 0.6.0");
    }
    QString path(const QString& name) const { return work.filePath(name); }
    // Returns -1 when minisign cannot be started or does not end normally, so a missing tool fails
    // the ASSERT_EQ against 0. Closing standard input makes any prompt see end of input instead of
    // waiting.
    static int minisign(const QStringList& args) {
        QProcess p;
        p.start("minisign", args);
        if (!p.waitForStarted()) return -1;
        p.closeWriteChannel();
        p.waitForFinished(60'000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // `key` is a file name inside the work folder, while `package` and `sig` are full paths. The
    // trusted comment is fixed whatever is signed.
    void sign(const QString& package, const QString& key, const QString& sig) {
        ASSERT_EQ(minisign({"-S", "-s", path(key), "-m", package, "-x", sig, "-t", "QZ Rare 0.6.0"}), 0);
    }
    // Every call publishes the same 0.6.0 package file under the given version string. Publishing
    // "0.5.8" therefore sends 0.6.0 bytes with that label. `errors`, when given, gets all of the
    // standard error text. The tests read 0 as published and 1 as refused.
    int publish(const QString& version, const QString& sig, QString* errors = nullptr) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        writeFile(path("notes.txt"), "Charts and printing.");
        const int code = service::publishRelease(
            PublishRequest{version, path("notes.txt"), QString::fromUtf8(readFile(path("release.pub"))),
                           path("qzrare-0.6.0"), sig, QString()},
            dir.path(), QUrl(origin()), now, out, err);
        if (errors) *errors = errText;
        return code;
    }
    // The fields are positional: service origin, trusted public key text, program path, running
    // version and platform.
    UpdateSettings settings() {
        return {origin(), QString::fromUtf8(readFile(path("release.pub"))), program, "0.5.8",
                QString::fromStdString(updates::currentPlatform())};
    }
    // Asks the service; answers the offer's dialog, if there was one.
    UpdateDialog* check(Updater& updater) {
        // The lambdas capture `done` and `dialog` by reference, so both connections are cut before
        // returning. Otherwise a later signal would write into a dead stack frame.
        bool done = false;
        UpdateDialog* dialog = nullptr;
        const auto offered = QObject::connect(&updater, &Updater::offered, &window, [&](const UpdateOffer& offer,
                                                                                          UpdateInstaller* installer) {
            // The guard reads `guardAgrees` when it is asked, not when the dialog is built. Tests
            // can flip it between clicks.
            dialog = new UpdateDialog(&window, offer, installer, [this](std::function<void(bool)> answer) {
                answer(guardAgrees);
            });
            dialog->present();
        });
        const auto checked = QObject::connect(&updater, &Updater::checked, &window, [&] { done = true; });
        updater.check();
        // EXPECT rather than ASSERT, so the disconnects below still run after a timeout. The
        // result stays nullptr when `checked` came without `offered`.
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 60'000));
        QObject::disconnect(offered);
        QObject::disconnect(checked);
        return dialog;
    }
    QTemporaryDir work;
    QString program;
    // The comma runs test::app() before the QWidget is built. Member initializers run before
    // SetUp, and widgets need the application first.
    std::unique_ptr<QWidget> windowHolder{(test::app(), std::make_unique<QWidget>())};
    QWidget& window = *windowHolder;
    bool guardAgrees = true;
    // Counted by the relaunch callback that each test passes to its Updater.
    int relaunches = 0;
};

TEST_F(UpdaterTest, APublishedReleaseIsOfferedDownloadedVerifiedAndInstalled) {
    sign(path("qzrare-0.6.0"), "release.key", path("good.minisig"));
    ASSERT_EQ(publish("0.6.0", path("good.minisig")), 0);
    // The service keeps the latest release's manifest at updates/cellvane/latest.json under its
    // data folder.
    const auto manifest = updates::parseManifest(readFile(dir.filePath("updates/cellvane/latest.json")).toStdString());
    EXPECT_EQ(manifest.version, "0.6.0");
    EXPECT_EQ(manifest.notes, "Charts and printing.");

    Updater updater(settings(), [this] { ++relaunches; });
    UpdateDialog* dialog = check(updater);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(test::visibleTexts(dialog).contains("QZ Rare 0.6.0 is ready to install."));
    EXPECT_TRUE(test::visibleTexts(dialog).contains("Charts and printing."));

    guardAgrees = false;  // the user keeps working: installed, no restart yet
    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    // Waiting for busy to clear covers download, check and install. A visible error line would
    // mean the install failed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog->busy(); }, 60'000));
    EXPECT_FALSE(dialog->errorLine()->isVisibleTo(dialog)) << dialog->errorLine()->text().toStdString();
    EXPECT_EQ(readFile(program), "version 0.6.0");
    // The replaced program is kept at previousProgramPath, still holding the old bytes.
    EXPECT_EQ(readFile(QString::fromStdString(previousProgramPath(program.toStdString()))), "version 0.5.8");
    EXPECT_EQ(relaunches, 0);

    guardAgrees = true;
    // With the guard now agreeing, the same button leads to exactly one relaunch.
    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return relaunches == 1; }, 60'000));
    EXPECT_EQ(dialog->statusLine()->text(), "Restarting…");
}

TEST_F(UpdaterTest, ATamperedPackageIsNeverInstalled) {
    sign(path("qzrare-0.6.0"), "release.key", path("good.minisig"));
    ASSERT_EQ(publish("0.6.0", path("good.minisig")), 0);
    // Someone swaps the file on the server after publishing.
    writeFile(dir.filePath("updates/cellvane/0.6.0/" + QString::fromStdString(updates::currentPlatform()) + "/qzrare-0.6.0"),
              "evil 0.6.0");
    Updater updater(settings(), [this] { ++relaunches; });
    UpdateDialog* dialog = check(updater);
    ASSERT_TRUE(dialog);
    QTest::mouseClick(dialog->installButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->errorLine()->isVisibleTo(dialog); }, 60'000));
    EXPECT_EQ(dialog->errorLine()->text(), "The update does not match its signature.");
    EXPECT_EQ(readFile(program), "version 0.5.8");
    EXPECT_EQ(relaunches, 0);
}

// Three refusals in turn: a signature from another key, a version that is not a version, and a
// package changed after signing. `errors` is overwritten each time, so only the first and last
// messages are checked.
TEST_F(UpdaterTest, PublishRefusesSignaturesThatDoNotHoldAndWritesNothing) {
    sign(path("qzrare-0.6.0"), "other.key", path("foreign.minisig"));
    QString errors;
    EXPECT_EQ(publish("0.6.0", path("foreign.minisig"), &errors), 1);
    EXPECT_EQ(errors, "Not published: The update was signed with another key.\n");
    sign(path("qzrare-0.6.0"), "release.key", path("good.minisig"));
    EXPECT_EQ(publish("six", path("good.minisig"), &errors), 1);
    writeFile(path("qzrare-0.6.0"), "changed after signing");
    EXPECT_EQ(publish("0.6.0", path("good.minisig"), &errors), 1);
    EXPECT_EQ(errors, "Not published: The update does not match its signature.\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("updates/cellvane/latest.json")));
}

// `check` still waits for `checked`, so each of these updaters must report a finished check even
// without an offer, including the keyless one.
TEST_F(UpdaterTest, NoOfferForTheSameOrAnOlderVersionOrAnotherPlatform) {
    sign(path("qzrare-0.6.0"), "release.key", path("good.minisig"));
    // Published version equals the running 0.5.8, so nothing newer is offered.
    ASSERT_EQ(publish("0.5.8", path("good.minisig")), 0);
    Updater same(settings(), [] {});
    EXPECT_EQ(check(same), nullptr);

    ASSERT_EQ(publish("0.6.0", path("good.minisig")), 0);
    UpdateSettings elsewhere = settings();
    // The manifest now says 0.6.0, but only for the real platform, so a different platform name
    // gets no offer.
    elsewhere.platform = "amiga-m68k";
    Updater other(elsewhere, [] {});
    EXPECT_EQ(check(other), nullptr);

    UpdateSettings noKey = settings();
    noKey.publicKey.clear();  // a build without a key never checks
    Updater unsigned_(noKey, [] {});
    EXPECT_EQ(check(unsigned_), nullptr);
}

}  // namespace
}  // namespace qz::host
