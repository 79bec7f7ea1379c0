// The window's account client and settings sync against a real qzrare-service
// on 127.0.0.1: the test plays the browser (passkey and redirect to the real
// loopback listener); the keychain is an in-memory store behind the host
// commands.
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include "services/account/account_client.h"
#include "services/sync/settings_sync.h"
#include "src/account_listener.h"
#include "tests/service/service_fixture.h"

namespace qz {
namespace {

using service::test::HttpAnswer;
using service::test::ServiceTest;
using service::test::SoftAuthenticator;

// The host side: a real listener, secrets kept in memory.
class MemoryAccountHost : public AccountHost {
public:
    // Keychain entries, keyed by the app name given to the secret calls. Tests read this map
    // directly.
    std::map<QString, QString> secrets;
    // Set by Window so that listener callbacks reach the client. It must be set before any
    // callback arrives.
    std::function<void(QVariantMap)> callback;
    // When set, each write is reported as failed with this text and nothing is stored. Reads and
    // deletes are unaffected.
    std::optional<QString> failWrites;
    // The listener sends each callback through callback and reports its port. An exception from
    // its constructor becomes the error text and the result is nullopt.
    std::optional<int> qz_account_listen(QString& error) override {
        try {
            return (new host::LoopbackListener([this](QVariantMap p) { callback(p); }))->port();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
            return std::nullopt;
        }
    }
    QString qz_account_device_name() override { return "Test computer"; }
    // Answers at once, with the stored value or nullopt when there is none, and never with an
    // error.
    void qz_account_get_secret(const QString& app, SecretRead done) override {
        auto it = secrets.find(app);
        done(it == secrets.end() ? std::nullopt : std::optional<QString>(it->second), std::nullopt);
    }
    void qz_account_set_secret(const QString& app, const QString& value, SecretDone done) override {
        // Returning done(...) reports the failure and skips the store in one step.
        if (failWrites) return done(failWrites);
        secrets[app] = value;
        done(std::nullopt);
    }
    // Erasing a missing key from std::map does nothing, so a delete always reports success.
    void qz_account_delete_secret(const QString& app, SecretDone done) override {
        secrets.erase(app);
        done(std::nullopt);
    }
};

// One window: its host, client, preference store and sync.
struct Window {
    MemoryAccountHost host;
    // The window's preference store. SettingsSync reads and writes it through the Store callbacks.
    std::map<QString, QString> prefs;
    // Every remote settings map that sync hands to its apply callback, in order. Tests wait on it
    // to know a pull has arrived.
    QList<QVariantMap> applied;
    // The URL the client asked to open, captured instead of launching a browser. playBrowser takes
    // it and clears it.
    std::optional<QUrl> browser;
    std::unique_ptr<AccountClient> client;
    std::unique_ptr<SettingsSync> sync;

    // The clock is shared by pointer, so moving the test's now moves time for every window.
    // keychain seeds the secrets, which lets a second window start from the first one's stored
    // entry.
    Window(const QString& origin, qint64* clock, std::map<QString, QString> keychain = {}) {
        host.secrets = std::move(keychain);
        client = std::make_unique<AccountClient>(
            AccountClient::Setup{&host, origin, [this](const QUrl& u) { browser = u; }, [clock] { return *clock; }});
        // This is assigned after client is built, because the lambda calls through client.
        host.callback = [this](QVariantMap p) { client->onAccountCallback(p); };
        // Only the three listed keys are synced. A debounce of 1 ms makes a local change go out
        // almost at once.
        sync = std::make_unique<SettingsSync>(
            *client,
            SettingsSync::Store{[this](const QString& k) -> std::optional<QString> {
                                    auto it = prefs.find(k);
                                    return it == prefs.end() ? std::nullopt : std::optional<QString>(it->second);
                                },
                                [this](const QString& k, const QString& v) { prefs[k] = v; }},
            QStringList{"cellvane.appearance", "cellvane.palette", "cellvane.bandedRows"},
            [this](const QVariantMap& remote) { applied.push_back(remote); }, nullptr, /*debounceMs=*/1);
        // init runs last, once callback and sync are in place, so anything it starts can reach
        // them. A window seeded with a stored secret comes out of init already signed in.
        client->init();
    }
};

class AccountClientTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        enrolToken = addUser("anna");
        enrol(key, enrolToken);
    }

    std::unique_ptr<Window> window() { return std::make_unique<Window>(origin(), &now); }

    // What the browser does with the authorize page: the passkey, then the
    // redirect to the app's listener.
    void playBrowser(Window& w, bool deny = false) {
        // Waits for the client to ask for a browser. The URL is then cleared so the next sign-in
        // is detected afresh.
        ASSERT_TRUE(QTest::qWaitFor([&] { return w.browser.has_value(); }));
        const QUrl url = *w.browser;
        w.browser.reset();
        EXPECT_EQ(url.path(), "/app/authorize");
        const QUrlQuery q(url);
        QStringList keys;
        for (const auto& item : q.queryItems()) keys << item.first;
        // The authorize URL must carry exactly these parameters, in this order.
        EXPECT_EQ(keys, (QStringList{"app", "redirect_uri", "state", "code_challenge", "code_challenge_method", "device"}));
        // 43 characters is the length of an unpadded base64url SHA-256 digest, as PKCE S256 uses.
        // The state has a fixed length too.
        EXPECT_EQ(q.queryItemValue("code_challenge").size(), 43);
        EXPECT_EQ(q.queryItemValue("state").size(), 22);
        QString redirect;
        if (deny) {
            // Denial builds the redirect the authorize page would send: the decoded redirect_uri
            // with error=access_denied and the same state, so the client can match it to its
            // request.
            redirect = q.queryItemValue("redirect_uri", QUrl::FullyDecoded) + "?error=access_denied&state=" +
                       q.queryItemValue("state");
        } else {
            // The full encoded query is passed as authorize, so the service sees exactly the
            // parameters the client produced.
            const HttpAnswer options = post("/api/passkey/login/options", {{"authorize", url.query(QUrl::FullyEncoded)}});
            ASSERT_EQ(options.status, 200) << options.body.toStdString();
            const HttpAnswer verified = post("/api/passkey/login/verify",
                                             {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin())}});
            ASSERT_EQ(verified.status, 200) << verified.body.toStdString();
            redirect = verified.json["redirect"].toString();
        }
        // Fetching the redirect delivers it to the window's loopback listener, and that completes
        // the client's sign-in.
        visit(redirect);
    }
    void visit(const QString& address) {
        // The reply is owned by unique_ptr and deleted when visit returns, after it has finished
        // or the wait has failed.
        std::unique_ptr<QNetworkReply> reply(net->get(QNetworkRequest(QUrl(address))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 60'000));
    }
    // In the nested optional, an empty outer value means no answer yet and an empty inner value
    // means success. A timeout gives a "no answer" failure, so the caller's check fails instead of
    // passing.
    std::optional<AccountFailure> signIn(Window& w) {
        std::optional<std::optional<AccountFailure>> result;
        w.client->signIn([&](std::optional<AccountFailure> f) { result = f; });
        playBrowser(w);
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60'000));
        return result.value_or(AccountFailure{"no answer"});
    }
    template <typename Op>
    std::optional<AccountFailure> wait(Op op) {
        std::optional<std::optional<AccountFailure>> result;
        op([&](std::optional<AccountFailure> f) { result = f; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 120'000));
        return result.value_or(AccountFailure{"no answer"});
    }
    // Failure and timeout both give nullopt. The failure value is ignored here.
    std::optional<QString> token(Window& w) {
        std::optional<std::optional<QString>> result;
        w.client->accessToken([&](std::optional<QString> t, std::optional<AccountFailure>) { result = t; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60'000));
        return result.value_or(std::nullopt);
    }

    SoftAuthenticator key;
    QString enrolToken;
};

TEST_F(AccountClientTest, SignsInThroughTheBrowserAndKeepsOnlyTheSecretInTheKeychain) {
    auto w = window();
    EXPECT_EQ(signIn(*w), std::nullopt);
    EXPECT_EQ(w->client->state().status, kSignedIn);
    EXPECT_EQ(w->client->state().displayName, "ANNA");
    // The keychain holds one JSON entry under the app name, with the refresh token and display
    // name inside.
    const auto secret = AccountSecret::fromJson(w->host.secrets.at("qz-grid"));
    ASSERT_TRUE(secret);
    EXPECT_FALSE(secret->refreshToken.isEmpty());
    EXPECT_EQ(secret->displayName, "ANNA");

    // Another window finds the stored secret and is signed in at once.
    Window second(origin(), &now, w->host.secrets);
    w.reset();
    EXPECT_EQ(second.client->state().status, kSignedIn);
    // Getting a token shows that the stored refresh token still works from the other window.
    EXPECT_TRUE(token(second));
}

TEST_F(AccountClientTest, TokensRefreshOneAtATimeAndADeadRefreshTokenSignsOut) {
    auto w = window();
    ASSERT_EQ(signIn(*w), std::nullopt);
    const auto first = token(*w);
    ASSERT_TRUE(first);
    EXPECT_EQ(token(*w), first);  // cached while it lasts

    now += 3600 * 1000;  // expired: two callers share one refresh
    std::optional<QString> a, b;
    int answers = 0;
    // Both requests are made before the event loop runs, so the second arrives while the first
    // refresh is still pending.
    w->client->accessToken([&](std::optional<QString> t, std::optional<AccountFailure>) { a = t, ++answers; });
    w->client->accessToken([&](std::optional<QString> t, std::optional<AccountFailure>) { b = t, ++answers; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers == 2; }, 60'000));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, first);
    EXPECT_EQ(w->client->state().status, kSignedIn);  // a second refresh would have revoked the family

    // Revoked on the service (another sign-out): the next refresh signs this app out.
    EXPECT_EQ(post("/api/logout", {}, *a).status / 100, 2);
    // Moving past the hour forces a refresh. The service refuses it, so the client signs out with
    // the service's message and deletes the keychain entry.
    now += 3600 * 1000;
    EXPECT_EQ(token(*w), std::nullopt);
    EXPECT_EQ(w->client->state().status, kSignedOut);
    EXPECT_EQ(w->client->state().message, AccountClient::kSignedOutByService);
    EXPECT_TRUE(w->host.secrets.empty());
}

TEST_F(AccountClientTest, WindowsSharingTheKeychainRefreshFromItsCurrentToken) {
    auto first = window();
    ASSERT_EQ(signIn(*first), std::nullopt);
    // A second window of the same program reads the same keychain entry.
    AccountClient second(AccountClient::Setup{&first->host, origin(), {}, [this] { return now; }});
    second.init();
    ASSERT_EQ(second.state().status, kSignedIn);
    auto tokenOf = [](AccountClient& c) {
        std::optional<std::optional<QString>> result;
        c.accessToken([&](std::optional<QString> t, std::optional<AccountFailure>) { result = t; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 60'000));
        return result.value_or(std::nullopt);
    };
    // Each round moves the clock two hours, so both clients must refresh. If the second client
    // sent a refresh token the first had already rotated, reuse detection would revoke the family
    // and the status checks would fail.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        now += 2 * 3600 * 1000;
        // Each refresh rotates the refresh token; the other window must not send its older copy.
        ASSERT_TRUE(token(*first));
        ASSERT_TRUE(tokenOf(second));
        EXPECT_EQ(second.state().status, kSignedIn);
        EXPECT_EQ(first->client->state().status, kSignedIn);
    }
}

TEST_F(AccountClientTest, DenyCancelsQuietlyAndAMismatchedAnswerSaysSo) {
    auto w = window();
    std::optional<std::optional<AccountFailure>> result;
    w->client->signIn([&](std::optional<AccountFailure> f) { result = f; });
    // The state changes to signing in as soon as signIn is called, before the browser answers.
    EXPECT_EQ(w->client->state().status, kSigningIn);
    playBrowser(*w, /*deny=*/true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    // A denial reports the cancelled text as the failure, yet leaves the state equal to a default
    // AccountState, with no message kept.
    EXPECT_EQ((*result)->text, kCancelledText);
    EXPECT_EQ(w->client->state(), AccountState{});  // back to signed out, no message

    result.reset();
    w->client->signIn([&](std::optional<AccountFailure> f) { result = f; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->browser.has_value(); }));
    // Visiting the bare redirect URI sends a callback with neither code nor state. The client must
    // report a mismatch, keep it as the state message, and store nothing.
    const QString redirect = QUrlQuery(*w->browser).queryItemValue("redirect_uri", QUrl::FullyDecoded);
    visit(redirect);  // the callback without code or state
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }));
    EXPECT_EQ((*result)->text, AccountClient::kMismatch);
    EXPECT_EQ(w->client->state().status, kSignedOut);
    EXPECT_EQ(w->client->state().message, AccountClient::kMismatch);
    EXPECT_TRUE(w->host.secrets.empty());
}

TEST_F(AccountClientTest, AKeychainThatRefusesFailsTheSignInWithItsText) {
    auto w = window();
    // Every keychain write fails. The host's text comes back both as the sign-in failure and as
    // the state message, and the client stays signed out.
    w->host.failWrites = "The keychain is locked.";
    EXPECT_EQ(signIn(*w)->text, "The keychain is locked.");
    EXPECT_EQ(w->client->state().status, kSignedOut);
    EXPECT_EQ(w->client->state().message, "The keychain is locked.");
}

TEST_F(AccountClientTest, SignOutForgetsEverythingAndRevokesOnTheService) {
    auto w = window();
    ASSERT_EQ(signIn(*w), std::nullopt);
    // The secret is copied before sign-out so that its refresh token can be tried afterwards.
    const auto secret = AccountSecret::fromJson(w->host.secrets.at("qz-grid"));
    ASSERT_TRUE(token(*w));
    EXPECT_EQ(wait([&](AccountDone d) { w->client->signOut(d); }), std::nullopt);
    EXPECT_EQ(w->client->state(), AccountState{});
    EXPECT_TRUE(w->host.secrets.empty());
    // Revocation on the service may finish after signOut's callback, so the refresh is retried
    // until it gets 400.
    EXPECT_TRUE(QTest::qWaitFor([&] { return refresh(secret->refreshToken).status == 400; }));
}

TEST_F(AccountClientTest, SettingsFollowTheUserBetweenComputersEncrypted) {
    auto a = window();
    ASSERT_EQ(signIn(*a), std::nullopt);
    // A new account has no vault yet, so once the client has its status the vault state reads
    // "setup".
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->client->state().vault == "setup"; }));
    // Seven characters is refused for length. A passphrase of at least eight characters is then
    // accepted.
    EXPECT_EQ(wait([&](AccountDone d) { a->sync->setupPassphrase("short12", d); })->text, "Use at least 8 characters.");
    ASSERT_EQ(wait([&](AccountDone d) { a->sync->setupPassphrase("quiet river stones", d); }), std::nullopt);
    EXPECT_EQ(a->client->state().vault, "ready");
    // After setup the keychain secret carries a vault key, so this computer can unlock later
    // without the passphrase.
    EXPECT_TRUE(AccountSecret::fromJson(a->host.secrets.at("qz-grid"))->vaultKey);

    // The clock moves one second so that lastSync == now identifies the push made for this change.
    now += 1000;
    a->prefs["cellvane.palette"] = "valtrix";
    a->prefs["cellvane.appearance"] = "dark";
    // This key is not in the synced list, so it must stay on this computer.
    a->prefs["unrelated.key"] = "stays here";
    a->sync->notifyLocalChange();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->client->state().lastSync == now; }, 60'000));

    // What the service holds is a box it cannot read.
    const HttpAnswer stored = get("/api/settings/qz-grid", *token(*a));
    EXPECT_FALSE(stored.body.contains("valtrix"));

    // Another computer: signs in, is locked, refuses a wrong passphrase, then unlocks.
    auto b = window();
    Window& bw = *b;
    ASSERT_EQ(signIn(bw), std::nullopt);
    // The new computer's keychain has no vault key, so its vault reads "locked" until the
    // passphrase is given.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bw.client->state().vault == "locked"; }));
    // A wrong passphrase is refused with this text and the vault stays locked.
    EXPECT_EQ(wait([&](AccountDone d) { bw.sync->unlock("wrong river stones", d); })->text,
              "That passphrase doesn't match. Try again.");
    EXPECT_EQ(bw.client->state().vault, "locked");
    ASSERT_EQ(wait([&](AccountDone d) { bw.sync->unlock("quiet river stones", d); }), std::nullopt);
    // Unlocking pulls the remote settings and hands them to apply. Waiting on applied makes sure
    // they have arrived before the prefs are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bw.applied.isEmpty(); }, 60'000));
    EXPECT_EQ(bw.prefs["cellvane.palette"], "valtrix");
    EXPECT_EQ(bw.prefs["cellvane.appearance"], "dark");
    EXPECT_FALSE(bw.prefs.count("unrelated.key"));

    // Equal prefs only move the last sync.
    now += 1000;
    const auto before = bw.applied.size();
    EXPECT_EQ(wait([&](AccountDone d) { bw.sync->syncNow(d); }), std::nullopt);
    EXPECT_EQ(bw.client->state().lastSync, now);
    // A sync whose remote settings equal the local ones moves lastSync but calls apply no further
    // times.
    EXPECT_EQ(bw.applied.size(), before);

    // A reset on the account page: the next push drops the key, never the prefs.
    EXPECT_EQ(call("DELETE", "/api/vault", {}, service::test::ServiceTest::auth(*token(*a))).status / 100, 2);
    now += 1000;
    a->prefs["cellvane.bandedRows"] = "true";
    // On its next sync, a finds the vault gone. It drops its vault key, returns to "setup" with a
    // message, and leaves its local prefs as they were.
    EXPECT_EQ(wait([&](AccountDone d) { a->sync->syncNow(d); }), std::nullopt);
    EXPECT_EQ(a->client->state().vault, "setup");
    EXPECT_EQ(a->client->state().message, "Encrypted sync was reset. Choose a new sync passphrase.");
    EXPECT_FALSE(AccountSecret::fromJson(a->host.secrets.at("qz-grid"))->vaultKey);
    EXPECT_EQ(a->prefs["cellvane.palette"], "valtrix");
}

TEST_F(AccountClientTest, NoServiceMeansOffline) {
    auto w = window();
    ASSERT_EQ(signIn(*w), std::nullopt);
    // With the service destroyed, every request fails. Moving the clock an hour expires the access
    // token, so syncNow has to reach the network.
    service.reset();
    now += 3600 * 1000;
    EXPECT_EQ(wait([&](AccountDone d) { w->sync->syncNow(d); })->text, kOfflineText);
    EXPECT_TRUE(w->client->state().offline);
    EXPECT_EQ(w->client->state().status, kSignedIn);  // still signed in
}

}  // namespace
}  // namespace qz
