// Passkey enrolment and the authorize flow, end to end over HTTP with a
// software authenticator: the good path for both key types, and every way an
// assertion or a registration can be wrong.
#include "tests/service/service_fixture.h"

namespace qz::service::test {
namespace {

using PasskeySignInTest = ServiceTest;

TEST_F(PasskeySignInTest, EnrolsAndSignsInWithEitherKeyType) {
    // Both key types go through the same enrolment, authorize and token-exchange path.
    for (auto kind : {SoftAuthenticator::Key::P256, SoftAuthenticator::Key::Ed25519}) {
        SCOPED_TRACE(kind == SoftAuthenticator::Key::P256 ? "P-256" : "Ed25519");
        SoftAuthenticator key(kind);
        // Each pass adds its own user, so each enrolment token and expected display name is
        // separate.
        const QString name = kind == SoftAuthenticator::Key::P256 ? "anna" : "ben";
        const QString enrolToken = addUser(name);
        enrol(key, enrolToken);

        // A default PkceRequest is used as-is for an accepted request; authorize runs the login
        // options and verify calls for it.
        const PkceRequest pkce;
        const HttpAnswer verified = authorize(key, pkce);
        ASSERT_EQ(verified.status, 200) << verified.body.toStdString();
        const QUrl redirect(verified.json["redirect"].toString());
        // The redirect without its query equals the requested redirect URI, and the query returns
        // the caller's state unchanged beside the code.
        EXPECT_EQ(redirect.toString(QUrl::RemoveQuery), pkce.redirectUri);
        EXPECT_EQ(QUrlQuery(redirect).queryItemValue("state"), pkce.state);

        // codeOf takes the code from the redirect, and exchange presents it with the same PKCE
        // request to get the tokens.
        const HttpAnswer tokens = exchange(codeOf(verified), pkce);
        ASSERT_EQ(tokens.status, 200) << tokens.body.toStdString();
        EXPECT_FALSE(tokens.json["access_token"].toString().isEmpty());
        EXPECT_FALSE(tokens.json["refresh_token"].toString().isEmpty());
        // 3600 s is one hour; the relay tests rely on an access token still holding after 10
        // minutes and having run out at 60.
        EXPECT_EQ(tokens.json["expires_in"].toInt(), 3600);
        EXPECT_EQ(tokens.json["user"]["id"].toString(), store().userByName(name)->id);
        // The display name expected here is the user name in capitals, e.g. "anna" gives "ANNA".
        EXPECT_EQ(tokens.json["user"]["displayName"].toString(), name.toUpper());
        EXPECT_EQ(get("/api/vault", tokens.json["access_token"].toString()).status, 200);

        // The enrolment link registered one passkey and is spent.
        EXPECT_EQ(post("/api/passkey/register/options", {{"enrolToken", enrolToken}}).status, 400);
    }
}

// One way to spoil a sign-in assertion: its case name, a builder for the tamper, and text the
// service's error must contain.
struct AssertionFault {
    const char* name;
    // The builder gets the test fixture, though every case below ignores it.
    std::function<Tamper(ServiceTest&)> tamper;
    const char* error;
};

TEST_F(PasskeySignInTest, RefusesAssertionsThatAreWrong) {
    // Against a stored counter of 5, a counter of 1 goes back and 5 stands still; both are refused
    // with the same "counter went back" text.
    const std::vector<AssertionFault> faults = {
        {"wrong origin", [](ServiceTest&) { Tamper t; t.origin = "http://localhost:1"; return t; }, "another site"},
        {"look-alike origin", [](ServiceTest&) { Tamper t; t.origin = "https://evil.example"; return t; }, "another site"},
        {"other site's RP id", [](ServiceTest&) { Tamper t; t.rpId = "evil.example"; return t; }, "belongs to another site"},
        {"bad signature", [](ServiceTest&) { Tamper t; t.badSignature = true; return t; }, "signature is not valid"},
        {"counter goes back", [](ServiceTest&) { Tamper t; t.counter = 1; return t; }, "counter went back"},
        {"counter stands still", [](ServiceTest&) { Tamper t; t.counter = 5; return t; }, "counter went back"},
        {"user not present", [](ServiceTest&) { Tamper t; t.userAbsent = true; return t; }, "present"},
        {"registration data as assertion", [](ServiceTest&) { Tamper t; t.type = "webauthn.create"; return t; },
         "different passkey request"},
        {"challenge of another sign-in", [](ServiceTest&) { Tamper t; t.challenge = randomBytes(32); return t; },
         "does not belong to this sign-in"},
    };
    SoftAuthenticator key;
    enrol(key, addUser("anna"));
    for (const AssertionFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        // Resets both the authenticator's counter and the stored count to 5 on each pass, so every
        // case starts from the same point.
        key.counter = 5;
        store().setSignCount(base64url(key.credentialId()), 5, now);
        // Each case runs a fresh ceremony with a new PKCE request and that case's tamper.
        const HttpAnswer answer = authorize(key, PkceRequest{}, fault.tamper(*this));
        EXPECT_EQ(answer.status, 400);
        EXPECT_TRUE(answer.error().contains(fault.error)) << answer.error().toStdString();
        // No redirect in the answer means no code was issued.
        EXPECT_FALSE(answer.json.contains("redirect"));
    }
    // None of them moved the stored counter; a good assertion still works.
    EXPECT_EQ(store().passkey(base64url(key.credentialId()))->signCount, 5);
    // After all the refusals an untampered assertion is still accepted.
    EXPECT_EQ(authorize(key, PkceRequest{}).status, 200);
}

TEST_F(PasskeySignInTest, AChallengeAnswersOnceAndNotAfterItsTime) {
    SoftAuthenticator key;
    enrol(key, addUser("anna"));
    const PkceRequest pkce;

    // Reused: the same flow verified twice, even with a fresh good assertion.
    HttpAnswer options = post("/api/passkey/login/options", {{"authorize", pkce.query()}});
    // The first verify of this flow succeeds with an untampered assertion.
    EXPECT_EQ(post("/api/passkey/login/verify", {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin())}}).status, 200);
    // A second, equally good assertion on the same flow is refused with "already used".
    const HttpAnswer again = post("/api/passkey/login/verify", {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin())}});
    EXPECT_EQ(again.status, 400);
    EXPECT_TRUE(again.error().contains("already used")) << again.error().toStdString();

    // Stale: answered after the ceremony's five minutes.
    options = post("/api/passkey/login/options", {{"authorize", pkce.query()}});
    // 301,000 ms is one second past the five minutes (300,000 ms) a challenge is good for.
    now += 301'000;
    EXPECT_EQ(post("/api/passkey/login/verify", {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin())}}).status, 400);

    // A failed answer spends the challenge too.
    options = post("/api/passkey/login/options", {{"authorize", pkce.query()}});
    Tamper bad;
    bad.badSignature = true;
    EXPECT_EQ(post("/api/passkey/login/verify", {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin(), bad)}}).status, 400);
    // The failed verify already used up this flow's challenge, so even a good assertion for it is
    // now refused.
    EXPECT_EQ(post("/api/passkey/login/verify", {{"flow", options.json["flow"]}, {"credential", key.get(options.json, origin())}}).status, 400);
}

TEST_F(PasskeySignInTest, UnknownPasskeysAndOtherUsersHandlesAreRefused) {
    SoftAuthenticator enrolled, stranger;
    enrol(enrolled, addUser("anna"));
    // Registration options for ben give the stranger ben's user handle without any passkey being
    // stored.
    const HttpAnswer options = post("/api/passkey/register/options", {{"enrolToken", addUser("ben")}});
    stranger.create(options.json, origin());  // learns ben's handle but is never registered
    // The stranger's credential id is unknown to the store, so the assertion is refused as "not
    // registered".
    const HttpAnswer unknown = authorize(stranger, PkceRequest{});
    EXPECT_EQ(unknown.status, 400);
    EXPECT_TRUE(unknown.error().contains("not registered"));
}

TEST_F(PasskeySignInTest, RegistrationChecksOriginChallengeAndLink) {
    // Each case spoils one field of a registration response and names the text the error must
    // contain.
    struct Case { const char* name; Tamper tamper; const char* error; };
    const std::vector<Case> cases = {
        {"wrong origin", [] { Tamper t; t.origin = "https://evil.example"; return t; }(), "another site"},
        {"wrong challenge", [] { Tamper t; t.challenge = randomBytes(32); return t; }(), "does not belong"},
        {"other RP id", [] { Tamper t; t.rpId = "evil.example"; return t; }(), "another site"},
        {"user not present", [] { Tamper t; t.userAbsent = true; return t; }(), "present"},
        {"assertion type", [] { Tamper t; t.type = "webauthn.get"; return t; }(), "different passkey request"},
    };
    // One enrolment token serves every case: a refused registration does not spend it, so each
    // case's options call must still answer 200.
    const QString enrolToken = addUser("anna");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoftAuthenticator key;
        const HttpAnswer options = post("/api/passkey/register/options", {{"enrolToken", enrolToken}});
        ASSERT_EQ(options.status, 200);
        const HttpAnswer answer = post("/api/passkey/register/verify",
                                       {{"enrolToken", enrolToken}, {"credential", key.create(options.json, origin(), c.tamper)}});
        EXPECT_EQ(answer.status, 400);
        EXPECT_TRUE(answer.error().contains(c.error)) << answer.error().toStdString();
    }
    // No refused registration stored a passkey.
    EXPECT_EQ(store().userByName("anna")->passkeys, 0);

    // An expired link is refused; a bogus one too.
    now += 24 * 3600 * 1000LL + 1;
    EXPECT_EQ(post("/api/passkey/register/options", {{"enrolToken", enrolToken}}).status, 400);
    EXPECT_EQ(post("/api/passkey/register/options", {{"enrolToken", "nope"}}).status, 400);
    // The enrolment page itself refuses an unknown token with 400 as well.
    EXPECT_EQ(get("/app/enrol?token=nope").status, 400);
}

TEST_F(PasskeySignInTest, AuthorizePageRedirectsOnlyToLoopback) {
    const struct { const char* uri; bool accepted; } redirects[] = {
        {"http://127.0.0.1:53682/callback", true},
        {"http://localhost:8123/cb?x=1", true},
        {"https://127.0.0.1:53682/callback", false},
        {"http://127.0.0.1/callback", false},
        {"http://evil.example:53682/callback", false},
        {"http://localhost.evil.example:53682/", false},
        {"http://127.0.0.1@evil.example:53682/", false},
        {"http://evil.example@127.0.0.1:53682/", false},
        {"", false},
    };
    for (const auto& r : redirects) {
        SCOPED_TRACE(r.uri);
        PkceRequest pkce;
        pkce.redirectUri = r.uri;
        // The authorize page, the deny link and the login options call must each reach the same
        // verdict for a given redirect URI.
        const HttpAnswer page = get("/app/authorize?" + pkce.query());
        const HttpAnswer denied = get("/app/deny?" + pkce.query());
        const HttpAnswer options = post("/api/passkey/login/options", {{"authorize", pkce.query()}});
        if (r.accepted) {
            EXPECT_EQ(page.status, 200);
            EXPECT_TRUE(page.body.contains("Sign in with a passkey"));
            // The apostrophe in the expected name may appear HTML-escaped as &#39; or plain.
            EXPECT_TRUE(page.body.contains("Anna&#39;s MacBook") || page.body.contains("Anna's MacBook"));
            EXPECT_EQ(denied.status, 302);
            const QUrlQuery back(QUrl(denied.location));
            // Deny sends the browser back to the requested URI with error access_denied and the
            // caller's original state.
            EXPECT_TRUE(denied.location.startsWith(r.uri));
            EXPECT_EQ(back.queryItemValue("error"), "access_denied");
            EXPECT_EQ(back.queryItemValue("state"), pkce.state);
            EXPECT_EQ(options.status, 200);
        } else {
            EXPECT_EQ(page.status, 400);
            // A refused URI never appears as a Location, so the browser is never sent to an
            // unchecked address.
            EXPECT_TRUE(page.location.isEmpty());
            EXPECT_EQ(denied.status, 400);
            EXPECT_TRUE(denied.location.isEmpty());
            EXPECT_EQ(options.status, 400);
        }
    }
}

TEST_F(PasskeySignInTest, IncompleteAuthorizeRequestsGoBackWithAnError) {
    PkceRequest noChallenge;
    // A code challenge this short is not accepted; the other request names an app the service does
    // not know.
    noChallenge.challenge = "short";
    PkceRequest unknownApp;
    unknownApp.app = "other-app";
    for (const PkceRequest& pkce : {noChallenge, unknownApp}) {
        const HttpAnswer page = get("/app/authorize?" + pkce.query());
        // The redirect URI here is a good loopback one, so the error goes back to it as a 302 with
        // invalid_request, unlike a bad redirect URI, which gets a plain 400.
        EXPECT_EQ(page.status, 302);
        EXPECT_EQ(QUrlQuery(QUrl(page.location)).queryItemValue("error"), "invalid_request");
        // The options endpoint gives a plain 400 for the same requests rather than redirecting.
        EXPECT_EQ(post("/api/passkey/login/options", {{"authorize", pkce.query()}}).status, 400);
    }
}

}  // namespace
}  // namespace qz::service::test
