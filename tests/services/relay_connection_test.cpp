// The window's relay connection against a real qzrare-service on 127.0.0.1
// (hello, bot calls, concurrency, truncation, reconnection and the 4001 rule)
// and, where the service always behaves (it answers every ping, never sends
// junk), against a bare WebSocket server the test controls.
#include <QJsonDocument>
#include <QNetworkReply>
#include <QWebSocketServer>
#include <deque>
#include <thread>

#include "services/relay/relay_connection.h"
#include "tests/service/service_fixture.h"

namespace qz {
namespace {

using service::test::HttpAnswer;
using service::test::ServiceTest;
using service::test::SoftAuthenticator;

// Compresses the relay's schedule so that whole retry sequences and heartbeats fit in
// milliseconds. With base 10 and cap 600, the waits run 10, 20, 40, 80, 160, 320, then 600 once
// doubling passes the cap. The 60,000 ms reauth period keeps reauthentication out of every test
// that does not lower it itself.
RelayTiming fastTiming() {
    RelayTiming t;
    t.heartbeatMs = 40;
    t.heartbeatAnswerMs = 5'000;
    t.reauthMs = 60'000;
    t.retryBaseMs = 10;
    t.retryCapMs = 600;
    return t;
}

// Invalid JSON or a non-object top level yields an empty object, so the checks that follow fail on
// undefined values instead of crashing.
QJsonObject parse(const QByteArray& text) { return QJsonDocument::fromJson(text).object(); }

std::string jsonText(const QJsonValue& v) {
    // QJsonDocument serialises only arrays and objects, so the value goes into a one-element array
    // and the brackets are cut off. For example, the string first becomes ["first"] and then
    // "first" with its quotes, which is how the relay expects a result's JSON text.
    const QByteArray wrapped = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2).toStdString();
}

// One relay with its preference store and the calls its handler received.
struct Harness {
    // In-memory preferences that the relay reads and writes through prefGet and prefSet. The
    // device id it creates lands here under kDeviceIdKey.
    std::map<QString, QString> prefs;
    // The token callback hands out whatever this holds at the moment it is asked. nullopt means no
    // token, and the tests use that to make connection attempts fail or to keep reauthentication
    // silent.
    std::optional<QString> token;
    // A call the handler kept back, together with its reply callback, so that a test can answer it
    // later, out of order or from another thread.
    struct Pending {
        RelayCall call;
        std::function<void(RelayAnswer)> reply;
    };
    // A deque because tests take held calls from the front, in the order the relay delivered them.
    std::deque<Pending> pending;
    bool holdCalls = false;   // keep calls unanswered until the test answers them
    std::unique_ptr<RelayConnection> relay;
    // Every status string in the order statusChanged emitted it.
    QStringList statuses;
    // The scheduled wait read at each switch to offline. Each entry is the delay before the next
    // connection attempt.
    std::vector<int> retryWaits;
    // Each activity signal with its busy flag, in emission order.
    QList<QPair<RelayEvent, bool>> reported;

    // Every callback captures this, so a harness is kept in one place (on the stack or behind a
    // unique_ptr). Changes a test makes to token, prefs or holdCalls take effect at the relay's
    // next request.
    explicit Harness(const QUrl& url, RelayTiming timing = fastTiming()) {
        RelayConnection::Setup s;
        s.url = url;
        s.appVersion = "0.5.8";
        // Answers synchronously, so a token swapped between attempts is used by the very next try.
        s.token = [this](std::function<void(std::optional<QString>)> done) { done(token); };
        s.deviceName = [] { return QStringLiteral("Test computer"); };
        s.prefGet = [this](const QString& k) -> std::optional<QString> {
            auto it = prefs.find(k);
            return it == prefs.end() ? std::nullopt : std::optional<QString>(it->second);
        };
        s.prefSet = [this](const QString& k, const QString& v) { prefs[k] = v; };
        s.handler = [this](const RelayCall& call, std::function<void(RelayAnswer)> reply) {
            // With holdCalls set, the call is queued unanswered. Otherwise it is answered at once
            // by echoing the tool, args and bot name, plus the file and summary the first test
            // expects in the activity list.
            if (holdCalls) return pending.push_back({call, reply});
            reply({true, jsonText(QJsonObject{{"tool", call.tool}, {"args", call.args}, {"bot", call.botName}}),
                   {}, "/w/a.xlsx", "read 3 cells"});
        };
        s.timing = timing;
        s.random = [] { return 1.0; };   // the top of the jitter range: waits equal the schedule
        relay = std::make_unique<RelayConnection>(s);
        QObject::connect(relay.get(), &RelayConnection::statusChanged, [this](const QString& st) {
            statuses << st;
            // pendingRetryMs is read inside the offline notification, at which point the next
            // retry's delay is already known to the relay.
            if (st == kRelayOffline) retryWaits.push_back(relay->pendingRetryMs());
        });
        QObject::connect(relay.get(), &RelayConnection::activity,
                         [this](const RelayEvent& e, bool busy) { reported.push_back({e, busy}); });
    }
};

// Runs against the real service: SetUp signs in a user and registers a bot token for that user.
// Only the hash of the token is stored, so the raw token exists only in botToken.
class RelayConnectionTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        // tokens carries access_token, refresh_token and the user object used below.
        tokens = signIn(key, addUser("anna"));
        const QString userId = tokens["user"].toObject()["id"].toString();
        botToken = service::newToken("qzbot_");
        store().addBotToken(userId, "Recruiter bot", true, service::tokenHash(botToken), now);
    }
    QUrl relayUrl() const { return QUrl("ws://127.0.0.1:" + QString::number(port()) + "/relay"); }
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros need a function returning void.
    // A harness that never came online is still returned, and the caller's checks then fail.
    std::unique_ptr<Harness> online() {
        auto h = std::make_unique<Harness>(relayUrl());
        h->token = tokens["access_token"].toString();
        h->relay->start();
        EXPECT_TRUE(QTest::qWaitFor([&] { return h->relay->status() == kRelayOnline; }, 30'000));
        return h;
    }
    // A bot call sent without waiting for its answer.
    QNetworkReply* sendBotCall(const QJsonObject& body) {
        QNetworkRequest request(QUrl("http://127.0.0.1:" + QString::number(port()) + "/api/bot/call"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("authorization", "Bearer " + botToken.toUtf8());
        return net->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }
    // Blocks until the service answers, through the fixture's call helper.
    HttpAnswer botCall(const QJsonObject& body) {
        return call("POST", "/api/bot/call", QJsonDocument(body).toJson(QJsonDocument::Compact),
                    {{"authorization", "Bearer " + botToken.toUtf8()}});
    }

    SoftAuthenticator key;
    QJsonObject tokens;
    QString botToken;
};

TEST_F(RelayConnectionTest, SaysHelloWithItsDeviceAndAnswersBotCalls) {
    auto h = online();
    // Exactly these two statuses mean the first attempt succeeded, with no offline phase in
    // between.
    EXPECT_EQ(h->statuses, (QStringList{kRelayConnecting, kRelayOnline}));
    const QString device = h->prefs[kDeviceIdKey];
    // A UUID in its 36-character textual form with hyphens.
    EXPECT_EQ(device.size(), 36);   // a UUID, kept for the next start
    EXPECT_EQ(h->relay->deviceId(), device);

    // The service routes by the device id the hello carried.
    const HttpAnswer answer = botCall({{"tool", "grid_read_range"}, {"args", QJsonObject{{"range", "A1:C1"}}},
                                       {"device", device}, {"access", "edit"}});
    // Stops before the JSON checks if the status is not 200, and prints the body instead.
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_TRUE(answer.json["ok"].toBool());
    const QJsonObject result = answer.json["result"].toObject();
    EXPECT_EQ(result["tool"].toString(), "grid_read_range");
    EXPECT_EQ(result["args"].toObject()["range"].toString(), "A1:C1");
    EXPECT_EQ(result["bot"].toString(), "Recruiter bot");

    // "working…" while it runs, then the tool's own file and summary; only the latter is kept.
    ASSERT_EQ(h->reported.size(), 2);
    EXPECT_EQ(h->reported[0].first.summary, kRelayWorking);
    EXPECT_TRUE(h->reported[0].second);
    EXPECT_EQ(h->reported[1].first.summary, "read 3 cells");
    EXPECT_EQ(h->reported[1].first.file, "/w/a.xlsx");
    EXPECT_FALSE(h->reported[1].second);
    // The activity list keeps only the finished entry, not the working one.
    ASSERT_EQ(h->relay->events().size(), 1u);
    EXPECT_EQ(h->relay->events().front().bot, "Recruiter bot");
}

TEST_F(RelayConnectionTest, TwoCallsAtOnceRunTogetherAndKeepTheirOwnIds) {
    auto h = online();
    // Set after coming online so that the two calls below stay unanswered until the test replies.
    h->holdCalls = true;
    std::unique_ptr<QNetworkReply> first(sendBotCall({{"tool", "first"}}));
    std::unique_ptr<QNetworkReply> second(sendBotCall({{"tool", "second"}}));
    // Both calls reach the handler before either is answered, so they are in flight together,
    // which running() confirms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h->pending.size() == 2; }, 30'000));
    EXPECT_EQ(h->relay->running(), 2);
    EXPECT_NE(h->pending[0].call.id, h->pending[1].call.id);

    // Answered in the opposite order, from worker threads, as file tools do.
    std::vector<std::thread> workers;
    // Starts the worker for the second call first. Each worker gets its own copy of a Pending, so
    // no thread touches the deque.
    for (int i = 1; i >= 0; --i)
        workers.emplace_back([p = h->pending[static_cast<std::size_t>(i)]] {
            p.reply({true, jsonText(p.call.tool), {}, {}, {}});
            p.reply({true, "\"answered twice\"", {}, {}, {}});   // a second answer is dropped
        });
    // Every reply has been handed to the relay before the event loop runs again in qWaitFor.
    for (auto& w : workers) w.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return first->isFinished() && second->isFinished(); }, 30'000));
    // Each reply carries its own tool name, so results were matched to calls by id rather than by
    // answer order.
    EXPECT_EQ(parse(first->readAll())["result"].toString(), "first");
    EXPECT_EQ(parse(second->readAll())["result"].toString(), "second");
    EXPECT_EQ(h->relay->running(), 0);
    EXPECT_FALSE(h->relay->busy());
}

TEST_F(RelayConnectionTest, FailuresAndOversizedResultsAreAnsweredInTheirOwnShape) {
    auto h = online();
    h->holdCalls = true;
    // jsonText of n x characters is n + 2 characters long, because of the quotes. So n =
    // kRelayResultLimit − 2 lands exactly on the limit and n = kRelayResultLimit − 1 is one
    // character past it.
    const struct {
        const char* name;
        RelayAnswer answer;
        std::function<void(const QJsonObject&)> check;
    } cases[] = {
        {"exactly at the limit", {true, jsonText(QString(kRelayResultLimit - 2, 'x'))},
         [](const QJsonObject& a) { EXPECT_EQ(a["result"].toString().size(), kRelayResultLimit - 2); }},
        {"one past the limit", {true, jsonText(QString(kRelayResultLimit - 1, 'x'))},
         [](const QJsonObject& a) {
             // An oversized result comes back as an object carrying truncated, note and preview
             // instead of the text.
             const QJsonObject r = a["result"].toObject();
             EXPECT_TRUE(r["truncated"].toBool());
             EXPECT_EQ(r["note"].toString(), kRelayTooLargeNote);
             EXPECT_EQ(r["preview"].toString().size(), kRelayPreviewLength);
             // The opening quote shows that the preview is cut from the JSON text as sent, not
             // from the decoded string.
             EXPECT_TRUE(r["preview"].toString().startsWith("\"xxx"));
         }},
        {"no result", {true, ""}, [](const QJsonObject& a) { EXPECT_TRUE(a["result"].isNull()); }},
        {"failure", {false, {}, "No sheet named Q3. Call grid_get_sheets first."},
         [](const QJsonObject& a) {
             EXPECT_FALSE(a["ok"].toBool());
             EXPECT_EQ(a["error"].toString(), "No sheet named Q3. Call grid_get_sheets first.");
         }},
    };
    // Runs one call at a time. Waiting for a non-empty queue guarantees that the front entry is
    // this case's call.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QNetworkReply> reply(sendBotCall({{"tool", "grid_read_rows"}}));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !h->pending.empty(); }, 30'000));
        h->pending.front().reply(c.answer);
        h->pending.pop_front();
        ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 30'000));
        c.check(parse(reply->readAll()));
    }
    // A failure shows in the activity list with its text.
    ASSERT_FALSE(h->relay->events().empty());
    // The failure case runs last, so its entry is the newest and its summary is the error text.
    EXPECT_FALSE(h->relay->events().back().ok);
    EXPECT_EQ(h->relay->events().back().summary, "No sheet named Q3. Call grid_get_sheets first.");
}

TEST_F(RelayConnectionTest, ARefusedTokenKeepsRetryingInsteadOfHanging) {
    Harness h(relayUrl());
    h.token = "made-up";
    h.relay->start();
    // The third switch to offline proves that the relay kept going after the service refused the
    // token twice. A wait of 40 is base 10 doubled twice with the jitter draw at 1.0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.retryWaits.size() >= 3; }, 30'000));
    EXPECT_EQ(h.retryWaits[2], 40);
}

TEST_F(RelayConnectionTest, RetriesOnItsScheduleAndWaitsLongerAfter4001) {
    Harness h(relayUrl());
    // Without a token the connection cannot succeed, so every attempt ends offline and adds one
    // wait to the list.
    h.relay->start();   // no token yet: each try fails and the waits grow to the cap
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.retryWaits.size() >= 8; }, 30'000));
    // 10·2^k per attempt until 640 would exceed the cap, after which each wait is 600.
    EXPECT_EQ(std::vector<int>(h.retryWaits.begin(), h.retryWaits.begin() + 8),
              (std::vector<int>{10, 20, 40, 80, 160, 320, 600, 600}));

    // The relay picks this up on its next attempt, because the token callback reads the field each
    // time.
    h.token = tokens["access_token"].toString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.relay->status() == kRelayOnline; }, 30'000));
    EXPECT_EQ(h.relay->attempts(), 0);   // a good connection starts the schedule over

    // The service closes connections whose token ran out with 4001: the next wait is the third step.
    h.retryWaits.clear();
    // With no token the reconnect after the close cannot succeed, so a wait gets recorded.
    h.token.reset();
    // Moves the fixture's clock forward by 7,200,000 ms, two hours, so the service treats the
    // access token as run out.
    now += 2 * 3600 * 1000LL;
    // The list was cleared above, so its first entry is the wait scheduled right after the 4001
    // close.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.retryWaits.empty(); }, 30'000));
    EXPECT_EQ(h.retryWaits.front(), relayRetryDelay(2, fastTiming()));

    // A fresh token brings it back.
    h.token = refresh(tokens["refresh_token"].toString()).json["access_token"].toString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.relay->status() == kRelayOnline; }, 30'000));
}

// ---- against a server the test controls -------------------------------------------

struct BareRelay {
    // A plain server the test drives directly. It answers pings only, which makes silence, junk
    // frames and close codes controllable.
    QWebSocketServer server{"bare", QWebSocketServer::NonSecureMode};
    // Raw pointers from nextPendingConnection, which the destructor deletes.
    std::vector<QWebSocket*> sockets;
    // One list of received frames per connection, indexed in connection order.
    std::vector<QList<QJsonObject>> frames;
    // The close code and reason of every socket that disconnected, as the server saw them.
    std::vector<std::pair<int, QString>> closes;
    bool answerPings = true;

    BareRelay() {
        // Offers the relay's subprotocol so that the handshake can settle on it.
        server.setSupportedSubprotocols({kRelaySubprotocol});
        // Port 0 lets the system pick a free port, and url() reads it back.
        EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
            // Drains every pending connection, since one signal can stand for several.
            while (QWebSocket* s = server.nextPendingConnection()) {
                // The lambda captures the index rather than a reference into frames, because
                // emplace_back may reallocate the vector.
                const std::size_t index = sockets.size();
                sockets.push_back(s);
                frames.emplace_back();
                QObject::connect(s, &QWebSocket::textMessageReceived, [this, s, index](const QString& text) {
                    const QJsonObject m = QJsonDocument::fromJson(text.toUtf8()).object();
                    frames[index].push_back(m);
                    if (m["type"] == "ping" && answerPings) s->sendTextMessage(R"({"type":"pong"})");
                });
                QObject::connect(s, &QWebSocket::disconnected,
                                 [this, s] { closes.push_back({int(s->closeCode()), s->closeReason()}); });
            }
        });
    }
    // The server's sockets are ours to delete; they report to these lists
    // only while the lists stand.
    ~BareRelay() {
        for (QWebSocket* s : sockets) {
            // With no arguments, disconnect() removes every connection from the socket, including
            // the lambdas that capture this.
            s->disconnect();
            delete s;
        }
    }
    // Copying is deleted because the server's lambdas capture this.
    BareRelay(const BareRelay&) = delete;
    BareRelay& operator=(const BareRelay&) = delete;
    QUrl url() const { return QUrl("ws://127.0.0.1:" + QString::number(server.serverPort()) + "/relay"); }
    // The caller must make sure the connection index exists, since frames is indexed without a
    // check.
    int count(std::size_t connection, const QString& type) const {
        int n = 0;
        for (const QJsonObject& m : frames[connection]) n += m["type"] == type ? 1 : 0;
        return n;
    }
    QList<QJsonObject> results(std::size_t connection) const {
        QList<QJsonObject> out;
        for (const QJsonObject& m : frames[connection])
            if (m["type"] == "result") out.push_back(m);
        return out;
    }
};

class BareRelayTest : public ::testing::Test {
protected:
    void SetUp() override { service::test::app(); }
};

TEST_F(BareRelayTest, RetryWaitsDoubleFromTheBaseUpToTheCapAndJitterDownToHalf) {
    // A default-constructed RelayTiming: 1,000 doubles per attempt, and 64,000 is capped to
    // 60,000.
    const RelayTiming t;   // the real schedule
    const int expected[] = {1'000, 2'000, 4'000, 8'000, 16'000, 32'000, 60'000, 60'000, 60'000};
    for (int attempt = 0; attempt < 9; ++attempt) EXPECT_EQ(relayRetryDelay(attempt, t), expected[attempt]) << attempt;

    // The lowest draw waits half the step.
    RelayConnection::Setup s;
    s.random = [] { return 0.0; };
    s.timing = t;
    RelayConnection relay(s);
    relay.start();   // no token source: straight to the first retry
    // With no token source, start() reaches offline before it returns.
    EXPECT_EQ(relay.status(), kRelayOffline);
    // 500 is half of the first 1,000 ms step.
    EXPECT_EQ(relay.pendingRetryMs(), 500);
    relay.stop();
    EXPECT_EQ(relay.status(), kRelayOff);
    // -1 means no retry is scheduled after stop().
    EXPECT_EQ(relay.pendingRetryMs(), -1);
}

TEST(RelayAddress, FollowsTheAccountServiceWithTheWebSocketScheme) {
    // https maps to wss and http to ws. The port is kept, while path, query and fragment give way
    // to /relay. Surrounding spaces and the case of scheme and host do not matter. Any other
    // scheme, a missing scheme or an empty origin gives an empty URL, whose toString() is "".
    const struct { const char* origin; const char* relay; } cases[] = {
        {"https://accounts.example.com", "wss://accounts.example.com/relay"},
        {"http://localhost:8787", "ws://localhost:8787/relay"},
        {"https://accounts.example.com:8443/base/?x=1#top", "wss://accounts.example.com:8443/relay"},
        {" HTTPS://Accounts.example.com ", "wss://accounts.example.com/relay"},
        {"ftp://accounts.example.com", ""},
        {"accounts.example.com", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(relayUrlFor(c.origin).toString(), c.relay) << c.origin;
}

TEST_F(BareRelayTest, PresenceGoesOutOnlyWhenItChangesAndHelloCarriesIt) {
    BareRelay server;
    Harness h(server.url());
    h.token = "access-token-1";
    const QJsonArray files{QJsonObject{{"path", "/w/a.xlsx"}, {"name", "a.xlsx"}, {"dirty", false}, {"unsaved", false}}};
    h.relay->setPresence(files, "/w/a.xlsx");   // before the connection: kept for the hello
    h.relay->start();
    // Checks that frames is non-empty first, because count indexes frames[0] directly.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.frames.empty() && server.count(0, "hello") == 1; }, 30'000));
    const QJsonObject hello = server.frames[0].front();
    EXPECT_EQ(hello["deviceName"].toString(), "Test computer");
    EXPECT_EQ(hello["appVersion"].toString(), "0.5.8");
    EXPECT_EQ(hello["openFiles"].toArray(), files);
    EXPECT_EQ(hello["activeFile"].toString(), "/w/a.xlsx");

    // The first call repeats what the hello already carried, the second changes the presence, and
    // the third repeats that change. Only the second should go out as a presence frame.
    h.relay->setPresence(files, "/w/a.xlsx");
    h.relay->setPresence(QJsonArray(), QJsonValue::Null);
    h.relay->setPresence(QJsonArray(), QJsonValue::Null);
    // A ping after them shows everything sent before it has arrived.
    const int pings = server.count(0, "ping");
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count(0, "ping") > pings; }, 30'000));
    EXPECT_EQ(server.count(0, "presence"), 1);
}

TEST_F(BareRelayTest, ReauthenticationSendsTheTokenTheAccountHasNow) {
    BareRelay server;
    RelayTiming timing = fastTiming();
    // Reauthenticates every 30 ms, shorter than the 40 ms heartbeat.
    timing.reauthMs = 30;
    Harness h(server.url(), timing);
    h.token = "token-one";
    h.relay->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.frames.empty() && server.count(0, "auth") >= 1; }, 30'000));
    h.token = "token-two";   // refreshed meanwhile (by this window or another)
    // Scans for the most recent auth frame, so earlier token-one frames do not count.
    auto lastAuth = [&] {
        QString token;
        for (const QJsonObject& m : server.frames[0])
            if (m["type"] == "auth") token = m["token"].toString();
        return token;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return lastAuth() == "token-two"; }, 30'000));
    h.token.reset();   // no token: nothing is sent, the connection stays
    const int auths = server.count(0, "auth");
    const int pings = server.count(0, "ping");
    // More than three new pings span several 30 ms reauth periods, enough time for any stray auth
    // to show up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.count(0, "ping") > pings + 3; }, 30'000));
    EXPECT_LE(server.count(0, "auth"), auths + 1);   // at most one already on its way
    EXPECT_EQ(h.relay->status(), kRelayOnline);
}

TEST_F(BareRelayTest, JunkFramesAndCallsWithoutIdGetNoAnswerAndTokensNeverLeave) {
    BareRelay server;
    Harness h(server.url());
    h.token = "access-token-that-must-stay-home";
    h.relay->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.relay->status() == kRelayOnline && !server.sockets.empty(); }, 30'000));
    QWebSocket* s = server.sockets[0];
    // Not JSON, a non-object, a call without an id, a call with a numeric id, and an unknown type;
    // a binary frame follows. None of these may produce a result.
    for (const char* frame : {"not json", "[1,2]", R"({"type":"call","tool":"grid_list_roots"})",
                              R"({"type":"call","id":7,"tool":"grid_list_roots"})", R"({"type":"mystery"})"})
        s->sendTextMessage(frame);
    s->sendBinaryMessage("\x01\x02");
    // A tool answer that happens to contain the access token.
    h.holdCalls = true;
    // The bot is given as an object with a name field.
    s->sendTextMessage(R"({"type":"call","id":"c2","tool":"grid_read_range","bot":{"name":"Bot"}})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.pending.empty(); }, 30'000));
    h.pending.front().reply({true, jsonText(QString("cell says access-token-that-must-stay-home"))});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.results(0).isEmpty(); }, 30'000));
    const QList<QJsonObject> results = server.results(0);
    // Only one result on a socket that delivered the junk earlier shows that none of the earlier
    // frames was answered.
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0]["id"].toString(), "c2");
    // The access token must not appear in a result even when the tool's own output contains it.
    EXPECT_FALSE(results[0]["result"].toString().contains("access-token-that-must-stay-home"));
    EXPECT_EQ(h.relay->status(), kRelayOnline);
}

TEST_F(BareRelayTest, AMissedHeartbeatDropsTheConnectionAndStopSaysBye) {
    BareRelay server;
    server.answerPings = false;
    RelayTiming timing = fastTiming();
    // The relay waits only 100 ms for a pong, so the silent server is detected quickly.
    timing.heartbeatAnswerMs = 100;
    Harness h(server.url(), timing);
    h.token = "t";
    h.relay->start();
    // A second socket shows that the relay dropped the first connection and reconnected.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.sockets.size() >= 2; }, 30'000));   // dropped and reconnected
    EXPECT_TRUE(h.statuses.contains(kRelayOffline));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.closes.empty(); }, 30'000));
    // Even the drop after a missed heartbeat closes with the normal code 1000.
    EXPECT_EQ(server.closes.front().first, 1000);

    server.answerPings = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.relay->status() == kRelayOnline; }, 30'000));
    const std::size_t before = server.closes.size();
    h.relay->stop();
    EXPECT_EQ(h.relay->status(), kRelayOff);   // at once
    EXPECT_EQ(h.relay->pendingRetryMs(), -1);  // and no retry pending
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.closes.size() > before; }, 30'000));
    // A deliberate stop closes with code 1000 and the reason bye.
    EXPECT_EQ(server.closes.back(), (std::pair<int, QString>{1000, "bye"}));
}

}  // namespace
}  // namespace qz
