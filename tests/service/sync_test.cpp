// The encrypted settings calls (vault and settings boxes), what survives a
// restart of the service, the update files and the request limits.
#include <QDir>
#include <QTcpSocket>

#include "tests/service/service_fixture.h"

namespace qz::service::test {
namespace {

// A vault descriptor sent unchanged. The tests compare each field of it with what the service
// returns.
const QJsonObject kVault{{"salt", "c2FsdHNhbHRzYWx0c2FsdA"},
                         {"kdf", QJsonObject{{"name", "PBKDF2-SHA256"}, {"iterations", 600000}}},
                         {"check", QJsonObject{{"iv", "aXZpdml2aXZpdml2"}, {"ct", "Y2hlY2s"}}}};

// An encrypted settings box tied to vault vid. Different ct values tell one write from another.
QJsonObject box(const QString& vid, const QString& ct = "Y2lwaGVy") {
    return {{"data", QJsonObject{{"v", 1}, {"vid", vid}, {"iv", "aXZpdml2aXZpdml2"}, {"ct", ct}}}};
}

class SyncTest : public ServiceTest {
protected:
    // Every SyncTest starts with one enrolled, signed-in user. tokens is kept for the refresh
    // checks.
    void SetUp() override {
        ServiceTest::SetUp();
        tokens = signIn(key, addUser("anna"));
        access = tokens["access_token"].toString();
    }
    SoftAuthenticator key;
    QJsonObject tokens;
    QString access;
};

TEST_F(SyncTest, VaultIsCreatedOnceAndKeptAsSent) {
    // No vault exists before the first PUT, so the field is null rather than missing data.
    EXPECT_TRUE(get("/api/vault", access).json["vault"].isNull());
    const HttpAnswer created = put("/api/vault", kVault, access);
    ASSERT_EQ(created.status, 200) << created.body.toStdString();
    const QString vid = created.json["id"].toString();
    EXPECT_FALSE(vid.isEmpty());

    const QJsonObject vault = get("/api/vault", access).json["vault"].toObject();
    EXPECT_EQ(vault["id"].toString(), vid);
    EXPECT_EQ(vault["salt"], kVault["salt"]);
    EXPECT_EQ(vault["kdf"], kVault["kdf"]);
    EXPECT_EQ(vault["check"], kVault["check"]);

    // A second create is refused with 409, and the first vault id stays in place.
    const HttpAnswer second = put("/api/vault", kVault, access);
    EXPECT_EQ(second.status, 409);
    EXPECT_FALSE(second.error().isEmpty());
    EXPECT_EQ(get("/api/vault", access).json["vault"].toObject()["id"].toString(), vid);
}

TEST_F(SyncTest, SettingsRoundTripAndAVaultResetAnswers409) {
    const QString vid = put("/api/vault", kVault, access).json["id"].toString();
    EXPECT_TRUE(get("/api/settings/qz-grid", access).json["data"].isNull());
    ASSERT_EQ(put("/api/settings/qz-grid", box(vid, "Zmlyc3Q"), access).status, 200);
    // Both writes succeed, and the read must return the second ct.
    ASSERT_EQ(put("/api/settings/qz-grid", box(vid, "c2Vjb25k"), access).status, 200);  // last write wins
    EXPECT_EQ(get("/api/settings/qz-grid", access).json["data"], box(vid, "c2Vjb25k").value("data"));
    EXPECT_TRUE(get("/api/settings/qz-show", access).json["data"].isNull());   // one box per app

    // A box naming a vault that is not the account's current one is refused.
    const HttpAnswer wrongVault = put("/api/settings/qz-grid", box("another-vault"), access);
    EXPECT_EQ(wrongVault.status, 409);

    // Reset from another computer: the old vault's boxes go and its id no longer takes writes.
    EXPECT_EQ(call("DELETE", "/api/vault", {}, auth(access)).status, 204);
    EXPECT_TRUE(get("/api/vault", access).json["vault"].isNull());
    EXPECT_TRUE(get("/api/settings/qz-grid", access).json["data"].isNull());
    // The deleted vault's id is refused both before and after a new vault exists. Only the new id
    // is accepted.
    EXPECT_EQ(put("/api/settings/qz-grid", box(vid), access).status, 409);
    const QString newVid = put("/api/vault", kVault, access).json["id"].toString();
    EXPECT_NE(newVid, vid);
    EXPECT_EQ(put("/api/settings/qz-grid", box(vid), access).status, 409);
    EXPECT_EQ(put("/api/settings/qz-grid", box(newVid), access).status, 200);
}

TEST_F(SyncTest, AccountsSeeOnlyTheirOwnData) {
    SoftAuthenticator otherKey;
    const QString other = signIn(otherKey, addUser("ben"))["access_token"].toString();
    const QString vid = put("/api/vault", kVault, access).json["id"].toString();
    ASSERT_EQ(put("/api/settings/qz-grid", box(vid), access).status, 200);
    EXPECT_TRUE(get("/api/vault", other).json["vault"].isNull());
    EXPECT_TRUE(get("/api/settings/qz-grid", other).json["data"].isNull());
    // The second account has no vault, so the first account's vid does not match and the write
    // gets 409.
    EXPECT_EQ(put("/api/settings/qz-grid", box(vid), other).status, 409);
}

TEST_F(SyncTest, MalformedBodiesAndMissingTokensAreRefused) {
    const QString vid = put("/api/vault", kVault, access).json["id"].toString();
    struct Case { const char* name; QByteArray method; QString path; QByteArray body; QString token; int status; };
    // A valid body, so the 401 case fails only for the missing token.
    const QByteArray goodBox = QJsonDocument(box(vid)).toJson();
    const std::vector<Case> cases = {
        {"vault without check", "PUT", "/api/vault", R"({"salt":"a","kdf":{"name":"x","iterations":1}})", access, 400},
        {"vault with fractional iterations", "PUT", "/api/vault",
         R"({"salt":"a","kdf":{"name":"x","iterations":1.5},"check":{"iv":"a","ct":"b"}})", access, 400},
        {"settings without vid", "PUT", "/api/settings/qz-grid", R"({"data":{"v":1,"iv":"a","ct":"b"}})", access, 400},
        {"settings that are not JSON", "PUT", "/api/settings/qz-grid", "{", access, 400},
        {"settings for a bad app id", "GET", "/api/settings/..", {}, access, 404},
        {"settings without a token", "PUT", "/api/settings/qz-grid", goodBox, {}, 401},
        {"vault with a made-up token", "GET", "/api/vault", {}, "made-up", 401},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must fail with its status and carry a non-empty error message.
        const HttpAnswer answer = call(c.method, c.path, c.body, auth(c.token));
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(answer.error().isEmpty());
    }
}

TEST_F(SyncTest, LargeBodiesAreRefusedBeforeTheyAreRead) {
    const QString vid = put("/api/vault", kVault, access).json["id"].toString();
    // A ct of 2^20 + 1 = 1,048,577 characters, so the body is over 1 MiB.
    const QString big((1 << 20) + 1, 'A');
    const HttpAnswer tooBig = put("/api/settings/qz-grid", box(vid, big), access);
    EXPECT_EQ(tooBig.status, 413);
    // The refused write stored nothing.
    EXPECT_TRUE(get("/api/settings/qz-grid", access).json["data"].isNull());

    // Past the service-wide limit the listener answers from the headers alone.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(raw.waitForConnected(30'000));
    // Declares 99,999,999 bytes but sends only one. A 413 can only come from the headers, because
    // the body never arrives.
    raw.write("POST /api/token HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: 99999999\r\n\r\n{");
    // Waits for either an answer or a closed socket, so a silent close fails on the check below
    // instead of hanging.
    ASSERT_TRUE(QTest::qWaitFor([&] { return raw.bytesAvailable() > 0 || raw.state() != QAbstractSocket::ConnectedState; }, 30'000));
    EXPECT_TRUE(raw.readAll().startsWith("HTTP/1.1 413"));

    QTcpSocket chunked;
    chunked.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(chunked.waitForConnected(30'000));
    // A chunked body has no declared length, which is answered with 411.
    chunked.write("POST /api/token HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return chunked.bytesAvailable() > 0; }, 30'000));
    EXPECT_TRUE(chunked.readAll().startsWith("HTTP/1.1 411"));
}

TEST_F(SyncTest, EverythingSurvivesARestart) {
    const QString vid = put("/api/vault", kVault, access).json["id"].toString();
    ASSERT_EQ(put("/api/settings/qz-grid", box(vid), access).status, 200);

    // The new service opens the same data folder, so the store, sessions and passkey must all be
    // read back.
    restartService();
    EXPECT_NE(port(), 0);
    EXPECT_EQ(get("/api/vault", access).json["vault"].toObject()["id"].toString(), vid);
    EXPECT_EQ(get("/api/settings/qz-grid", access).json["data"], box(vid).value("data"));
    // The refresh token issued before the restart still works, and the user's display name is the
    // upper-cased one set by addUser.
    const HttpAnswer refreshed = refresh(tokens["refresh_token"].toString());
    ASSERT_EQ(refreshed.status, 200);
    EXPECT_EQ(refreshed.json["user"]["displayName"].toString(), "ANNA");
    // The passkey and its counter survived too: it signs in again.
    EXPECT_EQ(authorize(key, PkceRequest{}).status, 200);
}

// Runs on the base fixture without signing in, because update files need no token.
TEST_F(ServiceTest, ServesUpdateFilesAndNothingOutsideThem) {
    QDir(dir.path()).mkpath("updates/cellvane");
    QFile manifest(dir.filePath("updates/cellvane/latest.json"));
    ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
    manifest.write(R"({"version":"0.5.9"})");
    manifest.close();
    // A file in the data folder outside the updates folder. No request below may return its
    // content.
    QFile secret(dir.filePath("outside.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();

    const HttpAnswer latest = get("/updates/cellvane/latest.json");
    EXPECT_EQ(latest.status, 200);
    EXPECT_EQ(latest.json["version"].toString(), "0.5.9");
    // Literal and percent-encoded ".." segments, folder paths, a missing file and a root-level
    // path all have to answer 404.
    for (const char* path : {"/updates/../outside.txt", "/updates/%2e%2e/outside.txt", "/updates/cellvane/%2e%2e/%2e%2e/outside.txt",
                             "/updates/cellvane", "/updates/", "/updates/cellvane/missing.json", "/outside.txt"}) {
        SCOPED_TRACE(path);
        const HttpAnswer answer = call("GET", path);
        EXPECT_EQ(answer.status, 404);
        EXPECT_FALSE(answer.body.contains("secret"));
    }
}

}  // namespace
}  // namespace qz::service::test
