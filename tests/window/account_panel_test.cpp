// The account panel's texts and buttons in each state, and the passphrase
// form's own checks (nothing is sent for a short or mismatched passphrase).
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/window/qt_app.h"
#include "window/account/account_panel.h"

namespace qz {
namespace {

// The keychain side only; nothing here reaches a service.
class StoredSecretHost : public AccountHost {
public:
    // get hands this value back, and set and delete change it. Tests preset it through start to
    // choose the signed-in state.
    std::optional<QString> secret;
    int listens = 0;
    // The comma increments first, so the first listen answers port 40001, the next 40002.
    std::optional<int> qz_account_listen(QString&) override { return ++listens, 40000 + listens; }
    QString qz_account_device_name() override { return "Test computer"; }
    // Answers at once with no error, so init and the panel see the stored secret without waiting.
    void qz_account_get_secret(const QString&, SecretRead done) override { done(secret, std::nullopt); }
    void qz_account_set_secret(const QString&, const QString& v, SecretDone done) override { secret = v, done(std::nullopt); }
    void qz_account_delete_secret(const QString&, SecretDone done) override { secret.reset(), done(std::nullopt); }
};

class AccountPanelTest : public ::testing::Test {
protected:
    // The window is shown, so the panel's labels can count as visible when the tests read them.
    void SetUp() override {
        test::app();
        window.resize(900, 700);
        window.show();
    }
    // The secret is set before init, so init reads it from the host. The browser and manage
    // callbacks record URLs instead of opening them. The panel is made after init, so it presents
    // the state init produced.
    void start(std::optional<QString> secret) {
        host.secret = secret;
        // An origin nobody answers on: these tests never need the service.
        client = std::make_unique<AccountClient>(
            AccountClient::Setup{&host, "http://127.0.0.1:9", [this](const QUrl& u) { browser = u; }, {}});
        sync = std::make_unique<SettingsSync>(*client, SettingsSync::Store{}, QStringList{}, nullptr);
        client->init();
        panel = new AccountPanel(&window, *client, *sync, {}, [this](const QUrl& u) { managed = u; });
        panel->present();
    }
    // The comma makes the application exist before this member's QWidget, ahead of SetUp.
    std::unique_ptr<QWidget> windowHolder{(test::app(), std::make_unique<QWidget>())};
    QWidget& window = *windowHolder;
    StoredSecretHost host;
    std::unique_ptr<AccountClient> client;
    std::unique_ptr<SettingsSync> sync;
    AccountPanel* panel = nullptr;
    std::optional<QUrl> browser, managed;
};

TEST_F(AccountPanelTest, SignedOutInvitesAPasskeySignInAndCancelGoesBack) {
    start(std::nullopt);
    EXPECT_TRUE(test::visibleTexts(panel).contains("Sign in to Orvanta")) << test::visibleTexts(panel).join("|").toStdString();
    EXPECT_TRUE(test::visibleTexts(panel).contains(
        "Optional and free. QZ Rare works fully without an account. Signing in keeps your theme, color palette and view "
        "preferences in step with your other computers. Your spreadsheets never leave this computer."));
    EXPECT_TRUE(test::visibleTexts(panel).contains(
        "You sign in with a passkey (Touch ID, Windows Hello, or your phone). There is no password."));
    ASSERT_TRUE(panel->button("Not now"));
    ASSERT_TRUE(panel->button("Sign in with a passkey…"));

    // Signing in sends the browser to /app/authorize on the service origin and moves the client to
    // kSigningIn before any answer.
    QTest::mouseClick(panel->button("Sign in with a passkey…"), Qt::LeftButton);
    EXPECT_EQ(client->state().status, kSigningIn);
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->path(), "/app/authorize");
    EXPECT_TRUE(test::visibleTexts(panel).contains(
        "Finish signing in with your passkey in the browser window that just opened, then come back here."));
    ASSERT_TRUE(panel->button("Cancel"));
    // Cancel returns to kSignedOut and brings the sign-in button back.
    QTest::mouseClick(panel->button("Cancel"), Qt::LeftButton);
    EXPECT_EQ(client->state().status, kSignedOut);
    EXPECT_TRUE(panel->button("Sign in with a passkey…"));
    EXPECT_FALSE(panel->note()->isVisibleTo(panel));  // "cancelled" shows nothing
}

TEST_F(AccountPanelTest, SignedInWithoutAKeyAsksForAPassphraseAndChecksItHere) {
    // A stored refresh token without a vault key counts as signed in but not ready, which shows
    // the passphrase form.
    start(R"({"refreshToken":"r","displayName":"Anna","userId":"u1"})");
    EXPECT_TRUE(test::visibleTexts(panel).contains("Signed in as Anna"));
    ASSERT_EQ(panel->passphraseFields().size(), 2);
    EXPECT_EQ(panel->passphraseFields()[0]->placeholderText(), "Sync passphrase");
    EXPECT_EQ(panel->passphraseFields()[1]->placeholderText(), "Type it again");
    EXPECT_EQ(panel->passphraseFields()[0]->echoMode(), QLineEdit::Password);
    QPushButton* submit = panel->button("Turn on encrypted sync");
    ASSERT_TRUE(submit);
    // Seven characters keep the button disabled, and the eighth enables it. The length check is
    // made in the panel as the user types.
    QTest::keyClicks(panel->passphraseFields()[0], "seven77");
    EXPECT_FALSE(submit->isEnabled());
    QTest::keyClicks(panel->passphraseFields()[0], "8");
    EXPECT_TRUE(submit->isEnabled());
    QTest::keyClicks(panel->passphraseFields()[1], "different");
    // Mismatched fields are caught here. The note shows and the panel never turns busy, so nothing
    // was sent.
    QTest::mouseClick(submit, Qt::LeftButton);
    EXPECT_EQ(panel->note()->text(), "The two passphrases don't match.");
    EXPECT_FALSE(panel->busy());
    ASSERT_TRUE(panel->button("Manage account…"));
    QTest::mouseClick(panel->button("Manage account…"), Qt::LeftButton);
    // Manage account opens the service origin itself, through the manage callback rather than the
    // browser one.
    EXPECT_EQ(managed, QUrl("http://127.0.0.1:9"));
    EXPECT_TRUE(panel->button("Sign out"));
}

TEST_F(AccountPanelTest, ReadyShowsSyncStateAndOfflineReadsKindly) {
    // With vaultKey and vaultId also stored, the panel shows the ready state.
    start(R"({"refreshToken":"r","displayName":"Anna","userId":"u1","vaultKey":"AAAA","vaultId":"v"})");
    EXPECT_TRUE(test::visibleTexts(panel).contains(
        "QZ Rare keeps your theme, color palette and view preferences in step with your other computers, end-to-end "
        "encrypted. Your spreadsheets never leave this computer."));
    EXPECT_TRUE(test::visibleTexts(panel).contains("Not synced yet."));
    EXPECT_TRUE(panel->button("Sync now"));
    // Changing state through the client updates the panel's text with no further call.
    client->updateState([](AccountState& s) { s.offline = true; });
    EXPECT_TRUE(test::visibleTexts(panel).contains("Offline. Changes will sync when you're back online."));
    // accountNoteText rewrites "Offline" and hides "cancelled". Other notes such as a sync failure
    // pass through unchanged.
    EXPECT_EQ(accountNoteText("Offline"), "You're offline. Settings will sync when you're back online.");
    EXPECT_EQ(accountNoteText("cancelled"), "");
    EXPECT_EQ(accountNoteText("Sync failed (500)"), "Sync failed (500)");
}

}  // namespace
}  // namespace qz
