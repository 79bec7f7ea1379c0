// The qzrare-service program as an administrator uses it: the user and
// bot-token commands beside a running service, and the server started from
// the command line.
#include <QProcess>
#include <QRegularExpression>

#include "tests/service/service_fixture.h"

namespace qz::service::test {
namespace {

// Exit code and captured output of one run of the service program; exitCode stays -1 if it never
// set one.
struct Outcome {
    int exitCode = -1;
    QString out, err;
};

class ProgramTest : public ServiceTest {
protected:
    // The program stamps links with the real time; the service's clock stays well before it.
    ProgramTest() { now = 1'000'000'000'000; }

    // Runs the program as a one-off command on the same data directory and public URL as the
    // running in-process service, so what it writes is what the service serves. Each run gets up
    // to 60 s.
    Outcome admin(const QStringList& args) {
        QProcess p;
        p.start(QZ_SERVICE_PATH, QStringList{"--data", dir.path(), "--public-url", service->config().publicUrl.toString()} + args);
        EXPECT_TRUE(p.waitForFinished(60'000));
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
};

TEST_F(ProgramTest, AdministersUsersAndBotTokensBesideARunningService) {
    const Outcome added = admin({"user", "add", "anna", "--display-name", "Anna Berg"});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();
    // Group 1 captures the link's origin and group 2 the enrolment token, which is made of
    // base64url characters.
    const QRegularExpression linkPattern("(http://localhost:\\d+)/app/enrol\\?token=([A-Za-z0-9_-]+)");
    const auto link = linkPattern.match(added.out);
    ASSERT_TRUE(link.hasMatch()) << added.out.toStdString();
    EXPECT_EQ(link.captured(1), origin());
    EXPECT_EQ(admin({"user", "add", "anna"}).exitCode, 1);   // names are unique

    // The printed link opens the enrolment page and enrols a passkey.
    const HttpAnswer page = get("/app/enrol?token=" + link.captured(2));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains("Anna Berg"));
    SoftAuthenticator key;
    // signIn with the printed token enrols a passkey and completes an app sign-in as that user.
    const QJsonObject tokens = signIn(key, link.captured(2));
    EXPECT_EQ(tokens["user"].toObject()["displayName"].toString(), "Anna Berg");
    // The list prints name, display name and passkey count separated by tabs.
    EXPECT_TRUE(admin({"user", "list"}).out.contains("anna\tAnna Berg\t1 passkey(s)"));

    // A new link replaces the old one.
    const auto second = linkPattern.match(admin({"user", "enrol", "anna"}).out);
    ASSERT_TRUE(second.hasMatch());
    // After a new link is issued, the first token is refused and the new one is accepted.
    EXPECT_EQ(post("/api/passkey/register/options", {{"enrolToken", link.captured(2)}}).status, 400);
    EXPECT_EQ(post("/api/passkey/register/options", {{"enrolToken", second.captured(2)}}).status, 200);

    // --edit gives the bot token edit access; the printed secret begins with qzbot_.
    const Outcome bot = admin({"bot-token", "add", "anna", "Sourcing bot", "--edit"});
    ASSERT_EQ(bot.exitCode, 0) << bot.err.toStdString();
    const QString botToken = QRegularExpression("(qzbot_[A-Za-z0-9_-]+)").match(bot.out).captured(1);
    ASSERT_FALSE(botToken.isEmpty());
    const auto botCall = [&] {
        return call("POST", "/api/bot/call", R"({"tool":"list_files"})", {{"authorization", "Bearer " + botToken.toUtf8()}});
    };
    EXPECT_EQ(botCall().status, 409);   // accepted, but no window is connected
    const Outcome listed = admin({"bot-token", "list"});
    EXPECT_TRUE(listed.out.contains("Sourcing bot\tedit"));
    // The listing shows the bot's name and access but never its secret token.
    EXPECT_FALSE(listed.out.contains(botToken));
    // Takes the first tab-separated field of the listing as the bot id, which works here because
    // only one bot token exists.
    const QString botId = listed.out.section('\t', 0, 0);
    EXPECT_EQ(admin({"bot-token", "remove", botId}).exitCode, 0);
    // Once removed, the same bearer token is refused.
    EXPECT_EQ(botCall().status, 401);

    const Outcome removed = admin({"user", "remove", "anna"});
    EXPECT_EQ(removed.exitCode, 0);
    // Removing the user ends both the access token and the refresh token already issued to them.
    EXPECT_EQ(get("/api/vault", tokens["access_token"].toString()).status, 401);
    EXPECT_EQ(refresh(tokens["refresh_token"].toString()).status, 400);
    // A second removal fails because the user no longer exists.
    EXPECT_EQ(admin({"user", "remove", "anna"}).exitCode, 1);
}

TEST_F(ProgramTest, VaultResetFromTheCommandLine) {
    SoftAuthenticator key;
    const QString access = signIn(key, addUser("anna"))["access_token"].toString();
    const QJsonObject vault{{"salt", "c2FsdA"}, {"kdf", QJsonObject{{"name", "PBKDF2-SHA256"}, {"iterations", 600000}}},
                            {"check", QJsonObject{{"iv", "aXY"}, {"ct", "Y3Q"}}}};
    // The vault id is kept so the settings box below can name this vault.
    const QString vid = put("/api/vault", vault, access).json["id"].toString();
    EXPECT_EQ(admin({"vault", "reset", "anna"}).exitCode, 0);
    EXPECT_TRUE(get("/api/vault", access).json["vault"].isNull());
    // A settings box is tied to a vault through its vid, here the vault that was just reset.
    const QJsonObject box{{"data", QJsonObject{{"v", 1}, {"vid", vid}, {"iv", "aXY"}, {"ct", "Y3Q"}}}};
    // 409: the box still names the vault the reset removed, so the service refuses it as a
    // conflict.
    EXPECT_EQ(put("/api/settings/qz-grid", box, access).status, 409);
}

TEST_F(ProgramTest, BadCommandLinesAreExplained) {
    // Covers a command missing its subcommand, an unknown subcommand, an unknown command, and a
    // bot token for a user who does not exist; each must exit non-zero with a message on stderr.
    const QList<QStringList> cases = {{"user"}, {"user", "frobnicate"}, {"launch"}, {"bot-token", "add", "nobody", "x"}};
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Outcome run = admin(args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_FALSE(run.err.isEmpty());
    }
    QProcess p;
    // An unparsable --listen value ends the program with status 2, and the error must name the
    // option.
    p.start(QZ_SERVICE_PATH, {"--listen", "nonsense", "--data", dir.path()});
    ASSERT_TRUE(p.waitForFinished(60'000));
    EXPECT_EQ(p.exitCode(), 2);
    EXPECT_TRUE(p.readAllStandardError().contains("--listen"));
}

TEST_F(ProgramTest, TheServerStartsFromTheCommandLine) {
    QTemporaryDir data;
    QProcess server;
    // Merged channels let the listening line be found whichever stream it is printed on.
    server.setProcessChannelMode(QProcess::MergedChannels);
    // Port 0 lets the system choose a free port; the program's output reveals which one it got.
    server.start(QZ_SERVICE_PATH, {"--listen", "127.0.0.1:0", "--data", data.path()});
    ASSERT_TRUE(server.waitForStarted(60'000));
    QString output;
    const QRegularExpression listening("listening on 127\\.0\\.0\\.1:(\\d+) as (\\S+)");
    QRegularExpressionMatch match;
    // Each poll appends what the server has printed so far and stops on a match or when the server
    // has exited.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        output += QString::fromUtf8(server.readAll());
        match = listening.match(output);
        return match.hasMatch() || server.state() == QProcess::NotRunning;
    }, 60'000));
    ASSERT_TRUE(match.hasMatch()) << output.toStdString();
    // The chosen port is stored in otherPort before the requests below, which check this started
    // server's answers.
    otherPort = quint16(match.captured(1).toUInt());
    EXPECT_EQ(match.captured(2), "http://localhost:" + match.captured(1));

    EXPECT_EQ(get("/").status, 200);
    // The vault API answers 401 to a request with no access token.
    EXPECT_EQ(get("/api/vault").status, 401);
    EXPECT_EQ(refresh("made-up").status, 400);
    server.kill();
    server.waitForFinished(60'000);
}

}  // namespace
}  // namespace qz::service::test
