// Authorization codes, access and refresh tokens, and logout, over HTTP.
#include "tests/service/service_fixture.h"

namespace qz::service::test {
namespace {

// Each test starts with a user enrolled on the soft authenticator key, so codeFor and signIn need
// no further setup.
class TokensTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        enrol(key, addUser("anna"));
    }
    // A fresh code for `pkce`, straight from a good assertion.
    QString codeFor(const PkceRequest& pkce) {
        // EXPECT is used here rather than ASSERT because gtest's ASSERT macros can't be used in a
        // function that returns a value.
        const HttpAnswer verified = authorize(key, pkce);
        EXPECT_EQ(verified.status, 200);
        return codeOf(verified);
    }
    SoftAuthenticator key;
};

TEST_F(TokensTest, CodeExchangeChecksVerifierRedirectAppAndTime) {
    struct Case {
        const char* name;
        std::function<void(PkceRequest&, qint64&)> change;  // what the exchange gets wrong
    };
    // Each case changes one field of an otherwise correct request. The time case moves the fixture
    // clock by 60,001 ms, one millisecond past 60 seconds, so a code must be exchanged within that
    // time.
    const std::vector<Case> cases = {
        {"wrong verifier", [](PkceRequest& p, qint64&) { p.verifier = base64url(randomBytes(48)); }},
        {"verifier too short", [](PkceRequest& p, qint64&) { p.verifier = "abc"; }},
        {"other redirect_uri", [](PkceRequest& p, qint64&) { p.redirectUri = "http://127.0.0.1:1/callback"; }},
        {"other app", [](PkceRequest& p, qint64&) { p.app = "qz-show"; }},
        {"after 60 seconds", [](PkceRequest&, qint64& clock) { clock += 60'001; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PkceRequest pkce;
        const QString code = codeFor(pkce);
        PkceRequest wrong = pkce;
        // now is passed by reference, so only the time case moves the fixture's shared clock, and
        // it does so before the exchange.
        c.change(wrong, now);
        const HttpAnswer answer = exchange(code, wrong);
        EXPECT_EQ(answer.status, 400);
        EXPECT_FALSE(answer.error().isEmpty());
        EXPECT_FALSE(answer.json.contains("access_token"));
        // A failed exchange spends the code: the right verifier no longer helps.
        EXPECT_EQ(exchange(code, pkce).status, 400);
    }
    // A final exchange with a fresh, unchanged request must succeed, which shows the failures came
    // from the changed field and not from the setup.
    const PkceRequest pkce;
    EXPECT_EQ(exchange(codeFor(pkce), pkce).status, 200);
}

TEST_F(TokensTest, AReusedCodeIsRefusedAndRevokesWhatItGave) {
    const PkceRequest pkce;
    const QString code = codeFor(pkce);
    const HttpAnswer first = exchange(code, pkce);
    ASSERT_EQ(first.status, 200);
    const HttpAnswer second = exchange(code, pkce);
    EXPECT_EQ(second.status, 400);
    // A second use of a code does more than fail: the tokens from the first exchange are revoked
    // too, so the access token gets 401 and the refresh token gets 400.
    EXPECT_EQ(get("/api/vault", first.json["access_token"].toString()).status, 401);
    EXPECT_EQ(refresh(first.json["refresh_token"].toString()).status, 400);
}

TEST_F(TokensTest, RefreshTokensRotateAndReuseRevokesTheFamily) {
    const QJsonObject tokens = signIn(key);
    const QJsonObject other = signIn(key);  // a second sign-in, its own family

    const HttpAnswer rotated = refresh(tokens["refresh_token"].toString());
    ASSERT_EQ(rotated.status, 200);
    // Refreshing rotates both tokens and reports a one-hour lifetime (3600 s). The new access
    // token works at once.
    EXPECT_NE(rotated.json["refresh_token"], tokens["refresh_token"]);
    EXPECT_NE(rotated.json["access_token"], tokens["access_token"]);
    EXPECT_EQ(rotated.json["expires_in"].toInt(), 3600);
    EXPECT_EQ(rotated.json["user"]["displayName"].toString(), "ANNA");
    EXPECT_EQ(get("/api/vault", rotated.json["access_token"].toString()).status, 200);

    // The old refresh token again: refused, and the whole family with it.
    const HttpAnswer reused = refresh(tokens["refresh_token"].toString());
    EXPECT_EQ(reused.status, 400);
    EXPECT_FALSE(reused.error().isEmpty());
    EXPECT_EQ(refresh(rotated.json["refresh_token"].toString()).status, 400);
    // Both the rotated access token and the original one now get 401, so the whole family is
    // revoked, not only its refresh tokens.
    EXPECT_EQ(get("/api/vault", rotated.json["access_token"].toString()).status, 401);
    EXPECT_EQ(get("/api/vault", tokens["access_token"].toString()).status, 401);

    // The other sign-in is untouched.
    EXPECT_EQ(get("/api/vault", other["access_token"].toString()).status, 200);
    EXPECT_EQ(refresh(other["refresh_token"].toString()).status, 200);
    // A refresh token the service never issued is refused in the same way as a revoked one.
    EXPECT_EQ(refresh("made-up").status, 400);
}

TEST_F(TokensTest, StoresTokensOnlyAsHashes) {
    const QJsonObject tokens = signIn(key);
    QFile db(dir.filePath("service.sqlite"));
    ASSERT_TRUE(db.open(QIODevice::ReadOnly));
    QByteArray bytes = db.readAll();
    QFile wal(dir.filePath("service.sqlite-wal"));
    // With write-ahead logging, recent writes may still be in the -wal file, so it is searched
    // too. The file may be absent, so opening it is optional.
    if (wal.open(QIODevice::ReadOnly)) bytes += wal.readAll();
    EXPECT_FALSE(bytes.contains(tokens["refresh_token"].toString().toLatin1()));
    EXPECT_FALSE(bytes.contains(tokens["access_token"].toString().toLatin1()));
    // Finding the hash shows that the search really reaches the stored rows, so the two negative
    // checks are meaningful.
    EXPECT_TRUE(bytes.contains(tokenHash(tokens["refresh_token"].toString()).toLatin1()));
}

TEST_F(TokensTest, AccessTokensExpireAndLogoutEndsTheSignIn) {
    QJsonObject tokens = signIn(key);
    // The clock is in milliseconds. 3,600,000 − 1 is the last millisecond the access token works;
    // one more millisecond reaches the hour and gives 401.
    now += 3600 * 1000 - 1;
    EXPECT_EQ(get("/api/vault", tokens["access_token"].toString()).status, 200);
    now += 1;
    const HttpAnswer expired = get("/api/vault", tokens["access_token"].toString());
    EXPECT_EQ(expired.status, 401);
    EXPECT_FALSE(expired.error().isEmpty());

    // An expired access token does not stop a refresh. Logout is then tested on the fresh tokens.
    tokens = refresh(tokens["refresh_token"].toString()).json;
    EXPECT_EQ(post("/api/logout", {}, tokens["access_token"].toString()).status, 204);
    EXPECT_EQ(get("/api/vault", tokens["access_token"].toString()).status, 401);
    EXPECT_EQ(refresh(tokens["refresh_token"].toString()).status, 400);
    // Once logged out, the token is no longer accepted even for logout, and a logout with no token
    // at all gets 401 as well.
    EXPECT_EQ(post("/api/logout", {}, tokens["access_token"].toString()).status, 401);
    EXPECT_EQ(post("/api/logout", {}).status, 401);
}

TEST_F(TokensTest, ARefreshTokenLeftUnusedFor90DaysIsDead) {
    const QJsonObject kept = signIn(key);
    const QJsonObject left = signIn(key);
    // After 89 days neither token has reached 90 days. Refreshing kept restarts its count. Two
    // more days leave left unused for 91 days, so it is refused, while the rotated token is only 2
    // days old.
    now += 89LL * 24 * 3600 * 1000;
    const HttpAnswer used = refresh(kept["refresh_token"].toString());
    ASSERT_EQ(used.status, 200);
    now += 2LL * 24 * 3600 * 1000;
    EXPECT_EQ(refresh(left["refresh_token"].toString()).status, 400);
    EXPECT_EQ(refresh(used.json["refresh_token"].toString()).status, 200);
}

TEST_F(TokensTest, BadTokenRequestsAreRefusedWithAReason) {
    // Body that isn't JSON, an unsupported grant type, and each grant type missing its required
    // fields: every one gets 400 and an error text.
    const struct { const char* body; int status; } cases[] = {
        {"not json", 400},
        {R"({"grant_type":"password","username":"anna"})", 400},
        {R"({"grant_type":"authorization_code"})", 400},
        {R"({"grant_type":"refresh_token"})", 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const HttpAnswer answer = call("POST", "/api/token", c.body);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(answer.error().isEmpty());
    }
}

class RateLimitTest : public ServiceTest {
    // A limit of three attempts per window makes the fourth request in the window the first one
    // refused.
    void configure(ServiceConfig& c) override { c.signInAttemptsPerWindow = 3; }
};

TEST_F(RateLimitTest, SignInAttemptsPerAddressAreLimited) {
    // The failed refreshes count against the limit. The fourth request goes to a different
    // endpoint and still gets 429, so the count is per address across the sign-in endpoints.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(refresh("guess-" + QString::number(i)).status, 400);
    const HttpAnswer limited = post("/api/passkey/login/options", {{"authorize", PkceRequest{}.query()}});
    EXPECT_EQ(limited.status, 429);
    EXPECT_TRUE(limited.error().contains("Too many"));
    // 600,001 ms is one millisecond past ten minutes. The new request succeeds, so the window
    // lasts no longer than that.
    now += 600'001;   // the window has passed
    EXPECT_EQ(post("/api/passkey/login/options", {{"authorize", PkceRequest{}.query()}}).status, 200);
}

}  // namespace
}  // namespace qz::service::test
