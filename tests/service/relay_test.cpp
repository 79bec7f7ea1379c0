// The relay end to end: windows connect over WebSocket with their access
// token as a subprotocol, say hello and keep presence, answer heartbeats, and
// receive bot calls sent through the bot API; expired sign-ins are closed
// with 4001.
#include "tests/service/service_fixture.h"

#include <QSignalSpy>

namespace qz::service::test {
namespace {

// Each test starts with one signed-in user and one bot token that is not allowed to edit.
class RelayTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        tokens = signIn(key, addUser("anna"));
        access = tokens["access_token"].toString();
        userId = tokens["user"].toObject()["id"].toString();
        botToken = addBot("Recruiter bot", false);
    }
    // Stores only the token's hash under the user and returns the plain token for the Bearer
    // header.
    QString addBot(const QString& name, bool allowEdit) {
        const QString token = newToken("qzbot_");
        store().addBotToken(userId, name, allowEdit, tokenHash(token), now);
        return token;
    }
    // A connected window that has said hello.
    std::unique_ptr<RelayWindow> openWindow(const QString& deviceId, const QString& deviceName = "Anna's MacBook") {
        auto window = std::make_unique<RelayWindow>();
        // Offers the relay protocol name and the user's access token as two subprotocols.
        window->open(port(), {"qz-relay.v1", "bearer." + access});
        // Waits for either outcome, then expects the connection to be open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->connected() || window->closed; }, 30'000));
        EXPECT_TRUE(window->connected());
        window->send({{"type", "hello"}, {"deviceId", deviceId}, {"deviceName", deviceName}, {"appVersion", "0.5.8"},
                      {"openFiles", QJsonArray()}, {"activeFile", QJsonValue::Null}});
        // A heartbeat round trip shows the hello has been taken in.
        const int pongs = window->count("pong");
        window->send({{"type", "ping"}});
        // Waiting for the count to rise past its earlier value means an older pong is not mistaken
        // for this one.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->count("pong") > pongs; }, 30'000));
        return window;
    }
    // Bot calls carry the bot token as a Bearer header and a compact JSON body.
    HttpAnswer botCall(const QJsonObject& body, const QString& token) {
        return call("POST", "/api/bot/call", QJsonDocument(body).toJson(QJsonDocument::Compact),
                    {{"authorization", "Bearer " + token.toUtf8()}});
    }

    SoftAuthenticator key;
    QJsonObject tokens;
    QString access, userId, botToken;
};

TEST_F(RelayTest, ASessionSaysHelloAnswersPingsAndCarriesABotCall) {
    auto window = openWindow("device-1");
    // Of the two offered subprotocols the service selects the relay protocol name.
    EXPECT_EQ(window->socket->subprotocol(), "qz-relay.v1");
    window->send({{"type", "presence"}, {"openFiles", QJsonArray{QJsonObject{{"path", "/w/a.xlsx"}, {"name", "a.xlsx"}}}},
                  {"activeFile", "/w/a.xlsx"}});
    window->answer = [](const QJsonObject& call) {
        return QJsonObject{{"type", "result"}, {"id", call["id"]}, {"ok", true},
                           {"result", QJsonObject{{"echo", call["args"].toObject()["sheet"]}}}};
    };

    // A bot call waits for the window's result and answers with it.
    const HttpAnswer answer = botCall({{"tool", "read_range"}, {"args", QJsonObject{{"sheet", "Placements"}}}}, botToken);
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_TRUE(answer.json["ok"].toBool());
    EXPECT_EQ(answer.json["result"].toObject()["echo"].toString(), "Placements");

    // Keeps the last call frame the window received.
    QJsonObject frame;
    for (const QJsonObject& m : window->received)
        if (m["type"] == "call") frame = m;
    EXPECT_FALSE(frame["id"].toString().isEmpty());
    EXPECT_EQ(frame["tool"].toString(), "read_range");
    EXPECT_EQ(frame["bot"].toObject()["name"].toString(), "Recruiter bot");
    EXPECT_FALSE(frame.contains("access"));   // this token may only read
}

TEST_F(RelayTest, BotCallsPassOnFailuresAndEditAccessOnlyWhenAllowed) {
    auto window = openWindow("device-1");
    window->answer = [](const QJsonObject& call) {
        const bool edit = call["access"].toString() == "edit";
        QJsonObject out{{"type", "result"}, {"id", call["id"]}, {"ok", edit}};
        if (edit) out["result"] = "written";
        else out["error"] = "Writing needs edit access.";
        return out;
    };
    const QString editor = addBot("Editor bot", true);
    // The frame carries edit access only when the token allows editing and the request asks for
    // it. Otherwise the window's refusal comes back to the bot.
    const struct { const char* name; QString token; bool askEdit; bool ok; } cases[] = {
        {"read-only token asking edit", botToken, true, false},
        {"edit token not asking", editor, false, false},
        {"edit token asking", editor, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject body{{"tool", "write_range"}, {"args", QJsonObject()}};
        if (c.askEdit) body["access"] = "edit";
        const HttpAnswer answer = botCall(body, c.token);
        // A failure reported by the window still answers HTTP 200; the failure is in ok and error.
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.json["ok"].toBool(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(answer.json["error"].toString(), "Writing needs edit access.");
        }
    }
}

TEST_F(RelayTest, BotCallsWithoutAWindowOrWithABadTokenAreRefused) {
    // 409 with no window connected, 401 for an unknown token or a user's access token, and 400 for
    // a body without a tool.
    HttpAnswer answer = botCall({{"tool", "list_files"}}, botToken);
    EXPECT_EQ(answer.status, 409);
    EXPECT_EQ(answer.error(), "No QZ Rare window is connected.");
    answer = botCall({{"tool", "list_files"}}, "qzbot_wrong");
    EXPECT_EQ(answer.status, 401);
    answer = botCall({{"tool", "list_files"}}, access);   // a user's access token is not a bot token
    EXPECT_EQ(answer.status, 401);
    answer = botCall({{"args", QJsonObject()}}, botToken);
    EXPECT_EQ(answer.status, 400);
}

TEST_F(RelayTest, CallsGoToTheNamedDeviceElseTheMostRecentlyActiveWindow) {
    auto office = openWindow("office-id", "Office iMac");
    auto laptop = openWindow("laptop-id", "Laptop");
    for (RelayWindow* w : {office.get(), laptop.get()})
        w->answer = [w, name = w == office.get() ? "office" : "laptop"](const QJsonObject& call) {
            return QJsonObject{{"type", "result"}, {"id", call["id"]}, {"ok", true}, {"result", name}};
        };
    // With no device named, the call goes to the laptop, which said hello after the office window.
    EXPECT_EQ(botCall({{"tool", "t"}}, botToken).json["result"].toString(), "laptop");    // newest hello
    EXPECT_EQ(botCall({{"tool", "t"}, {"device", "office-id"}}, botToken).json["result"].toString(), "office");
    // A device may be named by its id or by its display name.
    EXPECT_EQ(botCall({{"tool", "t"}, {"device", "Laptop"}}, botToken).json["result"].toString(), "laptop");
    // A named device with no window answers 409, as when no window is connected at all.
    EXPECT_EQ(botCall({{"tool", "t"}, {"device", "nowhere"}}, botToken).status, 409);

    // The clock moves one second so the office window's presence is newer than the laptop's hello.
    now += 1000;
    office->send({{"type", "presence"}, {"openFiles", QJsonArray()}, {"activeFile", "/w/b.xlsx"}});
    const int pongs = office->count("pong");
    office->send({{"type", "ping"}});
    // The pong confirms the presence was taken in before the next call is routed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return office->count("pong") > pongs; }, 30'000));
    EXPECT_EQ(botCall({{"tool", "t"}}, botToken).json["result"].toString(), "office");
}

TEST_F(RelayTest, AWindowThatLeavesMidCallAnswersTheBot) {
    auto window = openWindow("device-1");
    // The window drops its connection when the call arrives and never sends a result.
    window->answer = [&window](const QJsonObject&) {
        window->socket->abort();
        return QJsonObject();
    };
    const HttpAnswer answer = botCall({{"tool", "read_range"}}, botToken);
    // The bot gets 502 with ok false and an error text when the window leaves mid-call.
    EXPECT_EQ(answer.status, 502);
    EXPECT_FALSE(answer.json["ok"].toBool());
    EXPECT_FALSE(answer.json["error"].toString().isEmpty());
}

TEST_F(RelayTest, UpgradesWithoutAGoodTokenAreRefused) {
    // An upgrade needs both the relay subprotocol and a user's access token. A missing, made-up or
    // bot token, or another subprotocol, is refused.
    const struct { const char* name; QStringList protocols; } cases[] = {
        {"no token", {"qz-relay.v1"}},
        {"made-up token", {"qz-relay.v1", "bearer.made-up"}},
        {"bot token", {"qz-relay.v1", "bearer." + botToken}},
        {"other subprotocol", {"chat", "bearer." + access}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelayWindow window;
        window.open(port(), c.protocols);
        // A refused upgrade may show up as a socket error rather than a close, so errors are
        // watched as well.
        QSignalSpy errors(window.socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.connected() || errors.count() > 0 || window.closed; }, 30'000));
        EXPECT_FALSE(window.connected());
    }
}

TEST_F(RelayTest, ExpiredTokensAreClosedWith4001UnlessReauthenticated) {
    auto stale = openWindow("device-1");
    auto renewed = openWindow("device-2");

    // Ten minutes on, the second window re-authenticates with a fresh token.
    now += 10 * 60 * 1000;
    // Refreshing at the 10-minute mark gives a new access token, sent to the second window as an
    // auth frame.
    const QString fresh = refresh(tokens["refresh_token"].toString()).json["access_token"].toString();
    renewed->send({{"type", "auth"}, {"token", fresh}});
    renewed->send({{"type", "ping"}});   // its pong shows the auth was taken in first
    // Two pongs: one from openWindow and one for this ping. Frames are handled in order, so the
    // auth came first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return renewed->count("pong") == 2; }, 30'000));

    // Sixty minutes in all have passed, past the hour the first access token was issued for.
    now += 50 * 60 * 1000;   // the first token has expired
    ASSERT_TRUE(QTest::qWaitFor([&] { return stale->closed; }, 30'000));
    // The window still on the old token is closed with code 4001.
    EXPECT_EQ(int(stale->socket->closeCode()), 4001);
    const int pongs = renewed->count("pong");
    renewed->send({{"type", "ping"}});
    // The window that re-authenticated still gets its pong and stays open.
    ASSERT_TRUE(QTest::qWaitFor([&] { return renewed->count("pong") > pongs || renewed->closed; }, 30'000));
    EXPECT_FALSE(renewed->closed);

    // A bad re-authentication ends the connection at once.
    renewed->send({{"type", "auth"}, {"token", "made-up"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return renewed->closed; }, 30'000));
    EXPECT_EQ(int(renewed->socket->closeCode()), 4001);
}

TEST_F(RelayTest, LogoutClosesTheFamilysWindows) {
    auto window = openWindow("device-1");
    // Logging out with the window's access token closes that window with code 4001.
    EXPECT_EQ(post("/api/logout", {}, access).status, 204);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->closed; }, 30'000));
    EXPECT_EQ(int(window->socket->closeCode()), 4001);
}

TEST_F(RelayTest, UnknownFramesAndStrayResultsAreIgnored) {
    auto window = openWindow("device-1");
    // Sends four kinds of unusable frame: text that is not JSON, an unknown type, a result for a
    // call never made, and binary data.
    window->socket->sendTextMessage("not json");
    window->send({{"type", "mystery"}});
    window->send({{"type", "result"}, {"id", "never-issued"}, {"ok", true}});
    window->socket->sendBinaryMessage("\x01\x02");
    const int pongs = window->count("pong");
    window->send({{"type", "ping"}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->count("pong") > pongs; }, 30'000));
    // Exactly one more pong shows that the ignored frames drew no replies.
    EXPECT_EQ(window->count("pong"), pongs + 1);
    EXPECT_TRUE(window->connected());
}

TEST_F(RelayTest, FramesPastTheLimitEndTheConnection) {
    auto window = openWindow("device-1");
    // 4 << 20 is 4,194,304; one more ASCII character puts the text one byte past that limit.
    window->socket->sendTextMessage(QString((4 << 20) + 1, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->closed; }, 60'000));
    // The service closes such a connection with the WebSocket "too much data" close code.
    EXPECT_EQ(window->socket->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
}

class RelayTimeoutTest : public RelayTest {
    // A 50 ms limit on waiting for a window's answer.
    void configure(ServiceConfig& c) override { c.botCallTimeoutMs = 50; }
};

TEST_F(RelayTimeoutTest, AWindowThatNeverAnswersTimesOut) {
    auto window = openWindow("device-1");   // no answer set: the call goes unanswered
    const HttpAnswer answer = botCall({{"tool", "read_range"}}, botToken);
    // An unanswered call ends in 504 with ok false, after the window got the call exactly once.
    EXPECT_EQ(answer.status, 504);
    EXPECT_FALSE(answer.json["ok"].toBool());
    EXPECT_EQ(window->count("call"), 1);
}

class RelayCapTest : public RelayTest {
    // At most two relay connections per user.
    void configure(ServiceConfig& c) override { c.relayConnectionsPerUser = 2; }
};

TEST_F(RelayCapTest, ConnectionsPerUserAreCapped) {
    auto first = openWindow("a");
    auto second = openWindow("b");
    RelayWindow third;
    third.open(port(), {"qz-relay.v1", "bearer." + access});
    QSignalSpy errors(third.socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error));
    ASSERT_TRUE(QTest::qWaitFor([&] { return third.connected() || errors.count() > 0 || third.closed; }, 30'000));
    // With two windows open, a third upgrade for the same user is refused.
    EXPECT_FALSE(third.connected());
    second->socket->close();
    // Closing one window frees a slot once the service counts only one connection for the user.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service->relay().connectionCount(userId) == 1; }, 30'000));
    // A new window then fits under the cap again.
    auto again = openWindow("c");
    EXPECT_TRUE(again->connected());
}

}  // namespace
}  // namespace qz::service::test
