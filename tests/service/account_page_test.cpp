// The account page in the browser: a passkey sign-in of its own with a
// session cookie, and resetting encrypted sync when the passphrase is lost.
#include "tests/service/service_fixture.h"

namespace qz::service::test {
namespace {

class AccountPageTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // addUser answers an enrolment token, and signIn enrols `key` with it and runs the app
        // sign-in. The page sign-in later uses the same key, so both sessions belong to the one
        // user.
        access = signIn(key, addUser("anna"))["access_token"].toString();
    }
    // Signs in on the account page; answers the session cookie ("name=value").
    QByteArray pageSignIn(const Tamper& tamper = {}) {
        // The "account" flag asks for a page sign-in instead of an app authorize flow; the answer
        // carries the challenge and the "flow" handle that verify must get back.
        const HttpAnswer options = post("/api/passkey/login/options", {{"account", true}});
        EXPECT_EQ(options.status, 200);
        const HttpAnswer done = post("/api/passkey/login/verify",
                                     {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin(), tamper)}});
        // A refused assertion, such as one with a tampered signature, yields an empty cookie, and
        // callers test for that with isEmpty.
        if (done.status != 200) return {};
        EXPECT_EQ(done.json["redirect"].toString(), "/");
        EXPECT_TRUE(done.setCookie.contains("HttpOnly"));
        EXPECT_TRUE(done.setCookie.contains("SameSite=Strict"));
        // Keeps only the text before the first ';' and drops attributes such as HttpOnly, so the
        // result can go back as a request cookie header.
        return done.setCookie.split(';').first();
    }
    // An empty cookie or origin leaves that header out, which is how the refused cases send no
    // cookie or no Origin at all.
    HttpAnswer pagePost(const QString& path, const QByteArray& cookie, const QByteArray& fromOrigin) {
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!cookie.isEmpty()) headers.push_back({"cookie", cookie});
        if (!fromOrigin.isEmpty()) headers.push_back({"origin", fromOrigin});
        return call("POST", path, "{}", headers);
    }

    SoftAuthenticator key;
    QString access;
};

TEST_F(AccountPageTest, ResetsEncryptedSyncAfterAPasskeySignIn) {
    const QJsonObject vault{{"salt", "c2FsdA"}, {"kdf", QJsonObject{{"name", "PBKDF2-SHA256"}, {"iterations", 600000}}},
                            {"check", QJsonObject{{"iv", "aXY"}, {"ct", "Y3Q"}}}};
    ASSERT_EQ(put("/api/vault", vault, access).status, 200);

    EXPECT_TRUE(get("/").body.contains("Sign in with a passkey"));
    const QByteArray cookie = pageSignIn();
    ASSERT_FALSE(cookie.isEmpty());
    const HttpAnswer page = call("GET", "/", {}, {{"cookie", cookie}});
    EXPECT_TRUE(page.body.contains("Signed in as ANNA"));
    EXPECT_TRUE(page.body.contains("id=\"reset\""));

    const QByteArray self = origin().toUtf8();
    // Each case spoils one of the two things a page POST needs. A live session cookie is missing
    // or invented (401), or the Origin is missing or is not the service's own (403), even with a
    // good cookie.
    const struct { const char* name; QByteArray cookie, origin; int status; } refused[] = {
        {"no cookie", {}, self, 401},
        {"made-up cookie", "qz_account=made-up", self, 401},
        {"another site", cookie, "https://evil.example", 403},
        {"no origin", cookie, {}, 403},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(pagePost("/account/reset-sync", r.cookie, r.origin).status, r.status);
    }
    // None of the refused posts touched the stored vault.
    EXPECT_FALSE(get("/api/vault", access).json["vault"].isNull());

    EXPECT_EQ(pagePost("/account/reset-sync", cookie, self).status, 200);
    EXPECT_TRUE(get("/api/vault", access).json["vault"].isNull());
    // After a reset the page no longer offers the reset control.
    EXPECT_FALSE(call("GET", "/", {}, {{"cookie", cookie}}).body.contains("id=\"reset\""));

    EXPECT_EQ(pagePost("/account/sign-out", cookie, self).status, 200);
    // Sign-out ends the session on the service's side, so the same cookie is then refused as if it
    // were made up.
    EXPECT_EQ(pagePost("/account/reset-sync", cookie, self).status, 401);
    EXPECT_TRUE(call("GET", "/", {}, {{"cookie", cookie}}).body.contains("Sign in with a passkey"));
}

TEST_F(AccountPageTest, SessionsNeedAGoodPasskeyAndExpire) {
    Tamper bad;
    bad.badSignature = true;
    EXPECT_TRUE(pageSignIn(bad).isEmpty());
    const QByteArray cookie = pageSignIn();
    // Moves the test clock on by 30 minutes (30 × 60 × 1000 ms), after which the page session
    // cookie no longer counts.
    now += 30 * 60 * 1000;
    EXPECT_EQ(pagePost("/account/reset-sync", cookie, origin().toUtf8()).status, 401);
    // An account-page sign-in is no app sign-in: it hands out no code.
    const HttpAnswer options = post("/api/passkey/login/options", {{"account", true}});
    const HttpAnswer done = post("/api/passkey/login/verify", {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin())}});
    EXPECT_FALSE(done.json["redirect"].toString().contains("code="));
}

}  // namespace
}  // namespace qz::service::test
