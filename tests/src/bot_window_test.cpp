// A workbook window signed in to a real qzrare-service: its relay connects on
// its own and answers bot calls, its open file is announced in the shared
// QZ Apps folder, a change made on disk by someone else reloads it, and
// signing out or closing ends all of it.
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QProcess>

#include "files/save.h"
#include "files/xlsx/reader.h"
#include "services/account/account_client.h"
#include "src/host_files.h"
#include "tests/service/service_fixture.h"
#include "tests/window/qt_app.h"
#include "window/account/account_hooks.h"
#include "window/bots/bot_hooks.h"
#include "window/bots/bot_indicator.h"
#include "window/bots/change_banner.h"
#include "window/controller/document_controller.h"
#include "window/documents/document_files.h"
#include "window/documents/window_tools.h"
#include "window/shell/workbook_window.h"

namespace qz {
namespace {

// The host's own file commands; the dialogs are never needed here.
class FileHost : public HostApi {
public:
    QByteArray read_file_bytes(const QString& p) override { return host::read_file_bytes(p); }
    void write_file_bytes(const QString& p, const QByteArray& b) override { host::write_file_bytes(p, b); }
    std::optional<FileStat> file_stat(const QString& p) override { return host::file_stat(p); }
    std::optional<QByteArray> read_file_if_exists(const QString& p) override { return host::read_file_if_exists(p); }
    void remove_file_quiet(const QString& p) override { host::remove_file_quiet(p); }
    QStringList list_files_ext(const QString& r, const QString& e, bool rec, std::uint64_t l) override {
        return host::list_files_ext(r, e, rec, l);
    }
    QStringList qz_apps_default_roots() override { return roots; }
    QList<RecentFile> add_recent_file(const QString&) override { return {}; }
    QList<RecentFile> get_recent_files() override { return {}; }
    QString app_data_file(const QString& name) override { return name; }
    void set_document_dirty(bool) override {}
    void permit_exit() override {}
    void allow_app_exit() override {}
    std::optional<QString> openWorkbookDialog() override { return std::nullopt; }
    std::optional<QString> saveWorkbookDialog(const QString&, bool) override { return std::nullopt; }
    void openUrl(const QString&) override {}
    void createWindow(const QString&, const QString&, int, int) override {}
    QStringList roots;
};

// The keychain, in memory.
class KeychainHost : public AccountHost {
public:
    std::optional<QString> secret;
    std::optional<int> qz_account_listen(QString& error) override { return error = "not here", std::nullopt; }
    QString qz_account_device_name() override { return "Test computer"; }
    void qz_account_get_secret(const QString&, SecretRead done) override { done(secret, std::nullopt); }
    void qz_account_set_secret(const QString&, const QString& v, SecretDone done) override { secret = v, done(std::nullopt); }
    void qz_account_delete_secret(const QString&, SecretDone done) override { secret.reset(), done(std::nullopt); }
};

class BotWindowTest : public service::test::ServiceTest {
protected:
    void SetUp() override {
        test::app();   // widgets need a QApplication before the service's core one
        ServiceTest::SetUp();
        ASSERT_TRUE(files.isValid());
        const QJsonObject tokens = signIn(key, addUser("anna"));
        AccountSecret secret;
        secret.refreshToken = tokens["refresh_token"].toString();
        secret.userId = tokens["user"].toObject()["id"].toString();
        secret.displayName = "Anna";
        keychain.secret = secret.toJson();
        botToken = service::newToken("qzbot_");
        store().addBotToken(secret.userId, "Sourcing bot", true, service::tokenHash(botToken), now);
        bookPath = files.filePath("QZ Apps/Book.xlsx");
        QDir().mkpath(files.filePath("QZ Apps"));
    }
    void TearDown() override {
        delete window.data();
        ServiceTest::TearDown();
    }
    void openWindow() {
        WorkbookWindow::Setup s;
        s.label = "main";
        s.prefs = PrefStore::atPath(files.filePath("prefs.ini"));
        s.host = &host;
        s.account = &keychain;
        s.accountOrigin = "http://127.0.0.1:" + QString::number(port());
        window = new WorkbookWindow(std::move(s));
        window->show();
    }
    BotHooks& bots() { return *window->bots(); }
    DocumentController& c() { return *window->controller(); }
    // A workbook saved by someone else, with `text` in A1.
    void writeElsewhere(const QString& text) {
        Workbook wb = newWorkbook("Book.xlsx");
        setCellInput(wb, 0, 1, 1, text.toStdString());
        saveWorkbook(wb, bookPath.toStdString());
    }
    static QString textAt(const Workbook* wb, int row, int col) {
        const Cell* cell = wb ? wb->sheet(0).cells.find(row, col) : nullptr;
        return cell && cell->value.isText() ? QString::fromStdString(cell->value.asText()) : QString();
    }
    QString a1() const { return textAt(window->controller()->workbook(), 1, 1); }
    void openBook() {
        bool loaded = false;
        window->tools()->files().openRecent({bookPath, "Book.xlsx"}, [&](bool ok) { loaded = ok; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return loaded; }, 30'000));
    }
    // qzrare-cli bot, as a person or a script runs it; the service and this window answer meanwhile.
    std::pair<int, QByteArray> runBot(const QString& tool, const QString& args) {
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QZRARE_BOT_TOKEN", botToken);
        cli.setProcessEnvironment(env);
        cli.start(QZ_CLI_PATH, {"bot", "--service", "http://127.0.0.1:" + QString::number(port()), tool, args});
        EXPECT_TRUE(QTest::qWaitFor([&] { return cli.state() == QProcess::NotRunning; }, 120'000));
        return {cli.exitCode(), cli.readAllStandardOutput() + cli.readAllStandardError()};
    }

    QTemporaryDir files;
    FileHost host;
    KeychainHost keychain;
    service::test::SoftAuthenticator key;
    QString botToken, bookPath;
    QPointer<WorkbookWindow> window;
};

TEST_F(BotWindowTest, ASignedInWindowReachesTheRelayAnnouncesItsFileAndFollowsDiskChanges) {
    writeElsewhere("first");
    openWindow();
    ASSERT_TRUE(bots().relay());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bots().relay()->status() == kRelayOnline; }, 30'000));
    EXPECT_TRUE(bots().indicator()->isVisibleTo(window));   // the relay is on

    openBook();
    EXPECT_EQ(a1(), "first");

    // The bot reaches this window by its device id.
    const auto answer = call("POST", "/api/bot/call",
                             QJsonDocument(QJsonObject{{"tool", "grid_list_roots"}, {"device", bots().relay()->deviceId()}})
                                 .toJson(QJsonDocument::Compact),
                             {{"authorization", "Bearer " + botToken.toUtf8()}});
    EXPECT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_TRUE(answer.json["ok"].toBool()) << answer.body.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bots().relay()->events().empty(); }, 30'000));
    EXPECT_EQ(bots().relay()->events().back().bot, "Sourcing bot");

    // Sibling apps learn the file is open here.
    const std::optional<QString> entry = bots().registry().entryPath();
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->startsWith(files.filePath("QZ Apps/.qz-apps-open/")));
    EXPECT_EQ(QJsonDocument::fromJson(*host::read_file_if_exists(*entry)).object()["file"].toString(), "Book.xlsx");

    // Someone else saves the file: two looks later it is reloaded.
    writeElsewhere("second");
    bots().watcher().poll();
    bots().watcher().poll();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a1() == "second"; }, 30'000));
    EXPECT_EQ(bots().watcher().notice(), "Book.xlsx changed on disk. Reloaded.");
    EXPECT_TRUE(bots().banner()->isVisibleTo(window));

    // Signing out ends the relay at once; closing the window withdraws the entry.
    window->account()->client().signOut();
    EXPECT_EQ(bots().relay()->status(), kRelayOff);
    window->close();
    delete window.data();
    EXPECT_FALSE(QFile::exists(*entry));
}

TEST_F(BotWindowTest, AScriptedBotWritesIntoTheOpenWorkbookAsOneUndoStepSavedAfterABackup) {
    writeElsewhere("first");
    const QByteArray before = *host::read_file_if_exists(bookPath);
    openWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bots().relay()->status() == kRelayOnline; }, 30'000));
    openBook();
    ASSERT_FALSE(c().isDirty());

    const auto [status, output] = runBot("grid_write_cells", R"({"start_cell":"B2","values":[["Placed"]]})");
    ASSERT_EQ(status, 0) << output.toStdString();

    // It shows at once, and the clean workbook was saved straight away.
    EXPECT_EQ(textAt(c().workbook(), 2, 2), "Placed");
    EXPECT_FALSE(c().isDirty());
    EXPECT_TRUE(c().status().startsWith("A bot ")) << c().status().toStdString();
    EXPECT_TRUE(c().status().endsWith(" and saved Book.xlsx")) << c().status().toStdString();
    const Workbook onDisk = readXlsx(host::read_file_bytes(bookPath).toStdString(), "Book.xlsx");
    EXPECT_EQ(textAt(&onDisk, 2, 2), "Placed");

    // The file as it was went to the backup folder first.
    const QFileInfoList backups = QDir(files.filePath("QZ Apps/.qz-relay-backups")).entryInfoList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(backups[0].fileName().startsWith("Book.")) << backups[0].fileName().toStdString();
    EXPECT_TRUE(backups[0].fileName().endsWith(".bak.xlsx")) << backups[0].fileName().toStdString();
    EXPECT_EQ(*host::read_file_if_exists(backups[0].filePath()), before);

    // The window's own save is not someone else's change.
    bots().watcher().poll();
    bots().watcher().poll();
    EXPECT_EQ(bots().watcher().notice(), "");
    ASSERT_FALSE(bots().relay()->events().empty());
    EXPECT_EQ(bots().relay()->events().back().tool, "grid_write_cells");
    EXPECT_FALSE(bots().relay()->busy());

    // One undo step takes it back.
    c().undo();
    EXPECT_EQ(textAt(c().workbook(), 2, 2), "");
    EXPECT_EQ(a1(), "first");
    EXPECT_FALSE(c().canUndo());

    // "Pause bot edits" in the popover is what the tools obey.
    ASSERT_TRUE(bots().registry().canHold());
    bots().registry().setHold(true);
    const auto [refused, message] = runBot("grid_write_cells", R"({"start_cell":"B2","values":[["Again"]]})");
    EXPECT_EQ(refused, 1) << message.toStdString();
    EXPECT_EQ(textAt(c().workbook(), 2, 2), "");
    EXPECT_FALSE(bots().relay()->events().back().ok);
}

}  // namespace
}  // namespace qz
