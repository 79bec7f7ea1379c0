// qzrare-cli bot against a real qzrare-service: its argument checks, the
// service's own error texts with exit status 1, and an answer from a window
// (played here by a relay connection) printed as JSON.
#include <QProcess>

#include <nlohmann/json.hpp>

#include "tests/service/service_fixture.h"

namespace qz::service::test {
namespace {

// Exit status and captured output of one tool run; status stays -1 when the process did not end
// normally.
struct CliResult {
    int status = -1;
    QString out, err;
};

class BotCliTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        const QJsonObject tokens = signIn(key, addUser("anna"));
        access = tokens["access_token"].toString();
        // The store keeps only the token's hash, tied to anna's user id with edit allowed (true),
        // so the test keeps the plain token to pass to the tool.
        botToken = newToken("qzbot_");
        store().addBotToken(tokens["user"].toObject()["id"].toString(), "Script", true, tokenHash(botToken), now);
    }
    // A plain-http loopback URL; the cases below show the tool refuses plain http to a remote
    // host.
    QString serviceUrl() const { return "http://127.0.0.1:" + QString::number(port()); }

    // The tool runs as its own process while this one keeps serving.
    CliResult cli(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        QProcess process;
        QProcessEnvironment clean = env;
        for (const char* proxy : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
            clean.remove(proxy);
        process.setProcessEnvironment(clean);
        process.start(QZ_CLI_PATH, QStringList{"bot"} + args);
        EXPECT_TRUE(process.waitForStarted());
        // qWaitFor keeps this process's event loop running while it waits, so the in-process
        // service can answer the child's HTTP requests during the wait of up to 120 s.
        EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 120'000));
        // A crash reports -1, so it can never match an expected exit status.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }

    SoftAuthenticator key;
    QString access, botToken;
};

TEST_F(BotCliTest, ArgumentsAreCheckedBeforeAnyCall) {
    struct Case {
        QStringList args;
        int status;
        const char* message;
    };
    const QString url = serviceUrl();
    // Status 2 marks a command line rejected before any request: a missing flag, tool or value,
    // malformed or non-object JSON_ARGS, or a stray extra argument. The two URL rejections end
    // with status 1; every case must print its message on stderr and nothing on stdout.
    const std::vector<Case> cases = {
        {{"--token", "t", "grid_list_roots"}, 2, "--service URL is required"},
        {{"--service", url, "grid_list_roots"}, 2, "--token BOT_TOKEN (or QZRARE_BOT_TOKEN) is required"},
        {{"--service", url, "--token", "t"}, 2, "name the TOOL to call"},
        {{"--service", url, "--token", "t", "grid_read_range", "[1]"}, 2, "JSON_ARGS must be a JSON object"},
        {{"--service", url, "--token", "t", "grid_read_range", "{\"range\":"}, 2, "JSON_ARGS must be a JSON object"},
        {{"--service", url, "--token", "t", "a", "{}", "extra"}, 2, "too many arguments"},
        {{"--service", url, "--token"}, 2, "--token needs a value"},
        {{"--service", "ftp://x", "--token", "t", "grid_list_roots"}, 1, "must be an http:// or https:// URL"},
        {{"--service", "http://accounts.example.com", "--token", "t", "grid_list_roots"}, 1,
         "Use https:// for a service on another computer: the bot token must not travel in the clear."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const CliResult r = cli(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST_F(BotCliTest, TheServicesRefusalsEndWithStatusOne) {
    // With no window connected, the service's own refusal text comes out after the tool's name
    // prefix, with status 1.
    const CliResult noWindow = cli({"--service", serviceUrl(), "--token", botToken, "grid_list_roots"});
    EXPECT_EQ(noWindow.status, 1);
    EXPECT_EQ(noWindow.err.trimmed(), "qzrare-cli: No QZ Rare window is connected.");
    EXPECT_TRUE(noWindow.out.isEmpty());

    // A well-formed but unknown bot token is refused by the service, not by the tool's argument
    // checks.
    const CliResult badToken = cli({"--service", serviceUrl(), "--token", "qzbot_wrong", "grid_list_roots"});
    EXPECT_EQ(badToken.status, 1);
    EXPECT_EQ(badToken.err.trimmed(), "qzrare-cli: This bot token is not valid.");
}

TEST_F(BotCliTest, AWindowsAnswerIsPrintedAsJsonAndItsErrorAsText) {
    RelayWindow window;
    // The user's access token rides as a second WebSocket subprotocol beside the relay protocol
    // name.
    window.open(port(), {"qz-relay.v1", "bearer." + access});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.connected() || window.closed; }, 30'000));
    window.send({{"type", "hello"}, {"deviceId", "d1"}, {"deviceName", "Laptop"}, {"appVersion", "0.5.8"},
                 {"openFiles", QJsonArray()}, {"activeFile", QJsonValue::Null}});
    window.send({{"type", "ping"}});
    // The pong shows the hello was taken in before any bot call is relayed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.count("pong") > 0; }, 30'000));
    window.answer = [](const QJsonObject& call) {
        const bool known = call["tool"] == "grid_read_range";
        QJsonObject out{{"type", "result"}, {"id", call["id"]}, {"ok", known}};
        if (known) out["result"] = QJsonObject{{"range", call["args"].toObject()["range"]}, {"access", call["access"]}};
        else out["error"] = "QZ Rare does not know the tool " + call["tool"].toString() + ". Update QZ Rare.";
        return out;
    };

    // The token may also come from the environment, out of the process list.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QZRARE_BOT_TOKEN", botToken);
    // No --token argument here: the token comes from the environment instead. The trailing slash
    // on the service URL is accepted too.
    const CliResult read = cli({"--service", serviceUrl() + "/", "grid_read_range", "{\"range\":\"A1:B2\"}"}, env);
    ASSERT_EQ(read.status, 0) << read.err.toStdString();
    const auto printed = nlohmann::json::parse(read.out.toStdString());
    // Only the window's result object is printed. Its access of "edit" shows the relayed call
    // carried edit access for this edit-enabled token.
    EXPECT_EQ(printed, nlohmann::json({{"range", "A1:B2"}, {"access", "edit"}}));

    // The window's error text becomes the tool's stderr message after its prefix, with exit status
    // 1.
    const CliResult unknown = cli({"--service", serviceUrl(), "--token", botToken, "grid_explode"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err.trimmed(), "qzrare-cli: QZ Rare does not know the tool grid_explode. Update QZ Rare.");
}

}  // namespace
}  // namespace qz::service::test
