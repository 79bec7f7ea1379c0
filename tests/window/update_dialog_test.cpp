// The update dialog: offer, progress, install and relaunch through the
// unsaved-changes guard, failures and the copy a package manager owns.
#include <gtest/gtest.h>

#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include "tests/window/qt_app.h"
#include "window/dialogs/update_dialog.h"

namespace qz {
namespace {

// The installer's side of the conversation, played step by step by the test.
class ScriptedInstaller : public UpdateInstaller {
public:
    // isManaged is what managed() reports; installs and restarts count the dialog's calls so tests
    // can check when each happened.
    bool isManaged = false;
    int installs = 0, restarts = 0;
    bool managed() const override { return isManaged; }
    void downloadAndInstall() override { ++installs; }
    void restart() override { ++restarts; }
};

class UpdateDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::app();
        window = new QWidget;
        window->resize(800, 600);
        window->show();
    }
    void TearDown() override { delete window; }
    // Builds and presents a dialog wired to the fixture's installer; the hook is handed a callback
    // that answers the unsaved-changes guard, and each test decides when that callback runs.
    UpdateDialog* offer(UpdateDialog::RelaunchHook hook, const QString& notes = "Charts and printing.") {
        auto* d = new UpdateDialog(window, {"0.6.0", "0.5.8", "2026-12-17", notes, "{}"}, &installer, std::move(hook));
        d->present();
        return d;
    }
    QWidget* window = nullptr;
    ScriptedInstaller installer;
};

TEST_F(UpdateDialogTest, InstallShowsProgressThenRestartsOnceTheGuardAgrees) {
    std::function<void(bool)> guardAnswer;
    // The hook only keeps the callback, so the test can show that nothing restarts before the
    // guard answers.
    UpdateDialog* d = offer([&](std::function<void(bool)> done) { guardAnswer = std::move(done); });
    EXPECT_TRUE(test::visibleTexts(d).contains("Update available"));
    EXPECT_TRUE(test::visibleTexts(d).contains("QZ Rare 0.6.0 is ready to install."));
    EXPECT_TRUE(test::visibleTexts(d).contains("Charts and printing."));
    EXPECT_TRUE(d->laterButton()->isVisibleTo(d));

    // The first click starts one install and puts the dialog in its busy state: button disabled
    // and relabelled, Later hidden.
    QTest::mouseClick(d->installButton(), Qt::LeftButton);
    EXPECT_EQ(installer.installs, 1);
    EXPECT_TRUE(d->busy());
    EXPECT_FALSE(d->installButton()->isEnabled());
    EXPECT_EQ(d->installButton()->text(), "Installing…");
    EXPECT_FALSE(d->laterButton()->isVisibleTo(d));
    QTest::mouseClick(d->installButton(), Qt::LeftButton);  // disabled: no second install
    EXPECT_EQ(installer.installs, 1);

    // The dialog follows the installer's signals, emitted here by hand: download start and
    // progress of 250 of 1000 show the status line and a bar at 250.
    emit installer.downloadStarted();
    emit installer.downloadProgress(250, 1000);
    EXPECT_EQ(d->statusLine()->text(), "Downloading…");
    EXPECT_TRUE(d->progressBar()->isVisibleTo(d));
    EXPECT_EQ(d->progressBar()->value(), 250);
    emit installer.downloadFinished();
    EXPECT_EQ(d->statusLine()->text(), "Installing…");
    // Once installed, the dialog asks the guard through the hook and waits.
    emit installer.installed();
    EXPECT_EQ(d->statusLine()->text(), "Restarting…");
    ASSERT_TRUE(guardAnswer);
    EXPECT_EQ(installer.restarts, 0);  // not before the guard has answered
    guardAnswer(true);
    EXPECT_EQ(installer.restarts, 1);
}

TEST_F(UpdateDialogTest, DecliningTheGuardKeepsThisVersionRunning) {
    // This guard declines at once, so after installing the dialog returns to its offer state with
    // Install enabled and Later back.
    UpdateDialog* d = offer([](std::function<void(bool)> done) { done(false); }, "");
    // An empty notes string adds no empty text.
    EXPECT_FALSE(test::visibleTexts(d).contains(""));  // no empty notes paragraph
    QTest::mouseClick(d->installButton(), Qt::LeftButton);
    emit installer.installed();
    EXPECT_EQ(installer.restarts, 0);
    EXPECT_FALSE(d->busy());
    EXPECT_FALSE(d->statusLine()->isVisibleTo(d));
    EXPECT_TRUE(d->installButton()->isEnabled());
    EXPECT_TRUE(d->laterButton()->isVisibleTo(d));
}

TEST_F(UpdateDialogTest, FailuresShowTheirMessageAndAllowAnotherTry) {
    struct Case {
        const char* name;
        UpdateFailure failure;
        QString shown;
    } cases[] = {
        {"error message", {QString("The update does not match its signature."), {}}, "The update does not match its signature."},
        {"blank error, text", {QString("  "), QJsonValue("Network down")}, "Network down"},
        {"object with reason only", {std::nullopt, QJsonObject{{"reason", "Disk full"}}}, "Disk full"},
        {"blank message, error field", {std::nullopt, QJsonObject{{"message", " "}, {"error", "Forbidden"}}}, "Forbidden"},
        {"msg field", {std::nullopt, QJsonObject{{"msg", "Gone"}}}, "Gone"},
        {"other object", {std::nullopt, QJsonObject{{"code", 5}}}, R"({"code":5})"},
        {"empty object", {std::nullopt, QJsonObject{}}, "The update could not be installed."},
        {"nothing", {std::nullopt, QJsonValue()}, "The update could not be installed."},
        {"number", {std::nullopt, QJsonValue(42)}, "42"},
    };
    // The table traces updateFailureText: a non-blank message wins; otherwise a string detail is
    // shown as it is, an object's reason, message, error or msg field is used with blank ones
    // skipped, any other object is shown as compact JSON, a number as its digits, and an empty
    // object or nothing gives the default sentence.
    for (const Case& c : cases) EXPECT_EQ(updateFailureText(c.failure), c.shown) << c.name;

    UpdateDialog* d = offer([](std::function<void(bool)> done) { done(true); });
    QTest::mouseClick(d->installButton(), Qt::LeftButton);
    emit installer.downloadStarted();
    // A failure mid-download ends the busy state, shows the text and hides status and progress.
    emit installer.failed({std::nullopt, QJsonObject{{"reason", "Disk full"}}});
    EXPECT_FALSE(d->busy());
    EXPECT_TRUE(d->errorLine()->isVisibleTo(d));
    EXPECT_EQ(d->errorLine()->text(), "Disk full");
    EXPECT_FALSE(d->statusLine()->isVisibleTo(d));
    EXPECT_FALSE(d->progressBar()->isVisibleTo(d));
    EXPECT_TRUE(d->laterButton()->isVisibleTo(d));
    // Another click starts a second install and hides the old error.
    QTest::mouseClick(d->installButton(), Qt::LeftButton);  // try again
    EXPECT_EQ(installer.installs, 2);
    EXPECT_FALSE(d->errorLine()->isVisibleTo(d));
}

TEST_F(UpdateDialogTest, ACopyOwnedByThePackageManagerIsNotOfferedForInstall) {
    installer.isManaged = true;
    UpdateDialog* d = offer([](std::function<void(bool)> done) { done(true); });
    // A managed copy offers no Install button, only the explanation.
    EXPECT_FALSE(d->installButton()->isVisibleTo(d));
    EXPECT_TRUE(test::visibleTexts(d).contains("This copy of QZ Rare is managed by your system's package manager."));
}

TEST_F(UpdateDialogTest, LaterClosesAndEscapeDoesNotWhileInstalling) {
    UpdateDialog* d = offer([](std::function<void(bool)> done) { done(true); });
    QPointer<UpdateDialog> alive(d);
    QTest::mouseClick(d->installButton(), Qt::LeftButton);
    // Escape is ignored while an install is running.
    QTest::keyClick(d, Qt::Key_Escape);
    EXPECT_TRUE(d->isVisible());
    emit installer.failed({QString("x"), {}});
    QTest::mouseClick(d->laterButton(), Qt::LeftButton);
    // Once the failure ends the busy state, Later closes the dialog; the QPointer clears only when
    // the dialog is destroyed, so the test waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }));
}

}  // namespace
}  // namespace qz
