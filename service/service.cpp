/*
 * Runs the HTTP side of the service. start opens the store and wraps the listening socket in a
 * FrontDoor, with TLS if configured. It then settles the public URL before building the Relay and
 * SignIn, which read it through the shared config. Relay::admit checks the /relay WebSocket route,
 * and every other route is a QHttpServer handler that turns a Reply into a response. Most handlers
 * answer at once. The bot call and unknown paths write a raw HTTP answer to the socket themselves,
 * and the bot call does so only after the chosen window replies.
 */
#include "service/service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPointer>
#include <QTcpSocket>
#include <QUrlQuery>

#include "service/encoding.h"
#include "service/front_door.h"
#include "service/relay.h"
#include "service/sign_in.h"
#include "service/store.h"
#include "service/sync_store.h"

namespace qz::service {
namespace {

Q_LOGGING_CATEGORY(lcService, "qz.service")

using Method = QHttpServerRequest::Method;

// A Reply with no content type becomes a status-only response, and every answer closes the
// connection afterwards.
QHttpServerResponse toResponse(const Reply& reply) {
    const auto status = static_cast<QHttpServerResponse::StatusCode>(reply.status);
    QHttpServerResponse response = reply.contentType.isEmpty() ? QHttpServerResponse(status)
                                                                : QHttpServerResponse(reply.contentType, reply.body, status);
    for (const auto& [name, value] : reply.headers) response.addHeader(name, value);
    response.addHeader("Connection", "close");
    return response;
}

// A whole HTTP answer written straight to the socket, for answers given later.
QByteArray rawResponse(const Reply& reply) {
    // Built by hand because this answer is written to the socket directly, without
    // QHttpServerResponse. Content-Length comes from the body so the client knows where the answer
    // ends.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\nContent-Type: " + reply.contentType +
                     "\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\nConnection: close\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    return out + "\r\n" + reply.body;
}

// The JSON object of a request body; form-encoded bodies are read too, as OAuth clients send them.
std::optional<QJsonObject> bodyObject(const QHttpServerRequest& r) {
    // Form fields become string values of the object. A JSON body that fails to parse or is not an
    // object gives nullopt, which the routes answer with kNotJson.
    if (r.value("content-type").toLower().startsWith("application/x-www-form-urlencoded")) {
        QJsonObject o;
        const auto form = parseForm(QString::fromUtf8(r.body()));
        for (auto it = form.cbegin(); it != form.cend(); ++it) o.insert(it.key(), it.value());
        return o;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(r.body(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return doc.object();
}

const Reply kNotJson = Reply::error(400, "The request body is not a JSON object.");
const Reply kUnauthorized = [] {
    Reply r = Reply::error(401, "Your sign-in has expired. Sign in again.");
    // The WWW-Authenticate: Bearer header marks the refusal as one of the access token, not of the
    // request.
    r.headers.push_back({"WWW-Authenticate", "Bearer"});
    return r;
}();

QString contentTypeOf(const QString& path) {
    if (path.endsWith(".json")) return "application/json";
    if (path.endsWith(".sig") || path.endsWith(".minisig") || path.endsWith(".txt")) return "text/plain";
    // Everything not recognised, such as the update packages themselves, is served as
    // application/octet-stream.
    return "application/octet-stream";
}

}  // namespace

qint64 systemClock() { return QDateTime::currentMSecsSinceEpoch(); }

QUrl effectivePublicUrl(const ServiceConfig& config, quint16 port) {
    if (!config.publicUrl.isEmpty()) return config.publicUrl;
    const QString scheme = config.tlsCert.isEmpty() ? "http" : "https";
    return QUrl(scheme + "://localhost:" + QString::number(port));
}

Service::Service(ServiceConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {}

Service::~Service() = default;

// Before start, or when start failed before the front door existed, the port is 0.
quint16 Service::port() const { return front_ ? front_->serverPort() : 0; }

bool Service::start(QString* error) {
    try {
        // A store that cannot open its data folder throws, and the message is handed back through
        // error.
        store_ = std::make_unique<Store>(config_.dataDir);
    } catch (const std::exception& e) {
        *error = QString::fromUtf8(e.what());
        return false;
    }
    front_ = new FrontDoor(config_.requestBodyLimit, this);
    if (!setUpTls(error)) return false;
    if (!front_->listen(config_.address, config_.port)) {
        *error = "Cannot listen on " + config_.address.toString() + ':' + QString::number(config_.port) + ": " +
                 front_->errorString();
        return false;
    }
    if (config_.publicUrl.isEmpty() && !config_.address.isLoopback())
        qCWarning(lcService) << "listening beyond this computer without --public-url: passkeys work only at"
                             << "http://localhost, so give the address users open";
    // This uses serverPort after listen, so a configured port 0 is replaced by the port actually
    // bound. It must run before the Relay and SignIn are built, because they keep a reference to
    // config_.
    config_.publicUrl = effectivePublicUrl(config_, front_->serverPort());
    relay_ = new Relay(*store_, config_, this);
    // SignIn is given the relay, so the relay has to exist first.
    signIn_ = std::make_unique<SignIn>(*store_, config_, *relay_);
    front_->setWebSocketRoute("/relay", relay_->server(), [this](const RequestHead& head) { return relay_->admit(head); });
    http_ = new QHttpServer(this);
    addRoutes();
    http_->bind(front_);
    qCInfo(lcService).noquote() << "listening on" << config_.address.toString() + ':' + QString::number(port())
                                << "as" << config_.publicUrl.toString() << "with data in" << config_.dataDir;
    return true;
}

bool Service::setUpTls(QString* error) {
    // TLS is off only when both paths are empty. Naming one without the other fails at the open
    // below.
    if (config_.tlsCert.isEmpty() && config_.tlsKey.isEmpty()) return true;
    QFile certFile(config_.tlsCert), keyFile(config_.tlsKey);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *error = "Cannot read the TLS certificate or key file.";
        return false;
    }
    const QSslCertificate cert(&certFile, QSsl::Pem);
    QSslKey key(&keyFile, QSsl::Ec, QSsl::Pem);
    if (key.isNull()) {
        // The key is tried as EC first and then as RSA. The seek rewinds the file, which the first
        // attempt already read.
        keyFile.seek(0);
        key = QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem);
    }
    if (cert.isNull() || key.isNull()) {
        *error = "The TLS certificate or key is not valid PEM.";
        return false;
    }
    front_->setTls(cert, key);
    return true;
}

void Service::addRoutes() {
    SignIn& signIn = *signIn_;
    Store& store = *store_;
    auto post = [this](auto handler) {
        // Bodies that are not a JSON or form object are refused with 400 before the handler runs.
        // The handler gets the parsed object and the peer address.
        return [this, handler](const QHttpServerRequest& r) {
            const auto body = bodyObject(r);
            return toResponse(body ? handler(*body, r.remoteAddress()) : kNotJson);
        };
    };
    // Calls that need "authorization: Bearer" with a live access token.
    auto withBearer = [this](auto handler) {
        return [this, handler](const QHttpServerRequest& r) {
            // bearer checks the authorization header. Without a live token the handler never runs
            // and the answer is 401 with WWW-Authenticate.
            const auto grant = signIn_->bearer(r.value("authorization"));
            return toResponse(grant ? handler(*grant, r) : kUnauthorized);
        };
    };
    // The query is passed still percent-encoded, and SignIn does the decoding.
    auto query = [](const QHttpServerRequest& r) { return r.url().query(QUrl::FullyEncoded); };

    http_->route("/", Method::Get, [&signIn, &store](const QHttpServerRequest& r) {
        const auto user = signIn.sessionUser(r.value("cookie"));
        // Signed out, the page offers passkey sign-in. Signed in, it shows the account and whether
        // a sync vault exists.
        if (!user) return toResponse(Reply::page(pages::home()));
        return toResponse(Reply::page(pages::account(user->displayName, user->name, store.vault(user->id).has_value())));
    });
    // The account page's own calls: its session cookie, sent from its own origin only.
    auto fromAccountPage = [&signIn](auto handler) {
        return [&signIn, handler](const QHttpServerRequest& r) {
            // The Origin header must equal SignIn's origin exactly. A missing header reads as an
            // empty string and is refused with 403.
            if (QString::fromUtf8(r.value("origin")) != signIn.origin())
                return toResponse(Reply::error(403, "This request did not come from the account page."));
            const auto user = signIn.sessionUser(r.value("cookie"));
            return toResponse(user ? handler(*user, r) : Reply::error(401, "Sign in to your account first."));
        };
    };
    http_->route("/account/reset-sync", Method::Post, fromAccountPage([&store](const User& u, const QHttpServerRequest&) {
        store.resetVault(u.id);
        qCInfo(lcService).noquote() << u.name << "reset encrypted sync";
        return Reply::json({{"ok", true}});
    }));
    http_->route("/account/sign-out", Method::Post, fromAccountPage([&signIn](const User&, const QHttpServerRequest& r) {
        signIn.endSession(r.value("cookie"));
        Reply reply = Reply::json({{"ok", true}});
        // Max-Age=0 with the same name and path makes the browser drop the session cookie.
        reply.headers.push_back({"Set-Cookie", "qz_account=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0"});
        return reply;
    }));
    http_->route("/app/authorize", Method::Get, [&signIn, query](const QHttpServerRequest& r) {
        return toResponse(signIn.authorizePage(query(r)));
    });
    http_->route("/app/deny", Method::Get, [&signIn, query](const QHttpServerRequest& r) {
        return toResponse(signIn.deny(query(r)));
    });
    http_->route("/app/enrol", Method::Get, [&signIn, query](const QHttpServerRequest& r) {
        return toResponse(signIn.enrolPage(query(r)));
    });
    using Body = const QJsonObject&;
    using Peer = const QHostAddress&;
    http_->route("/api/passkey/register/options", Method::Post,
                 post([&signIn](Body b, Peer p) { return signIn.registerOptions(b, p); }));
    http_->route("/api/passkey/register/verify", Method::Post,
                 post([&signIn](Body b, Peer p) { return signIn.registerVerify(b, p); }));
    http_->route("/api/passkey/login/options", Method::Post,
                 post([&signIn](Body b, Peer p) { return signIn.loginOptions(b, p); }));
    http_->route("/api/passkey/login/verify", Method::Post,
                 post([&signIn](Body b, Peer p) { return signIn.loginVerify(b, p); }));
    http_->route("/api/token", Method::Post, post([&signIn](Body b, Peer p) { return signIn.token(b, p); }));
    http_->route("/api/logout", Method::Post,
                 withBearer([&signIn](const TokenGrant& g, const QHttpServerRequest&) { return signIn.logout(g); }));

    http_->route("/api/vault", Method::Get,
                 withBearer([&store](const TokenGrant& g, const QHttpServerRequest&) { return getVault(store, g); }));
    http_->route("/api/vault", Method::Put, withBearer([this, &store](const TokenGrant& g, const QHttpServerRequest& r) {
        const auto body = bodyObject(r);
        return body ? putVault(store, g, *body, config_.clock()) : kNotJson;
    }));
    http_->route("/api/vault", Method::Delete,
                 withBearer([&store](const TokenGrant& g, const QHttpServerRequest&) { return deleteVault(store, g); }));
    http_->route("/api/settings/<arg>", Method::Get, [this, &store](const QString& appId, const QHttpServerRequest& r) {
        const auto grant = signIn_->bearer(r.value("authorization"));
        return toResponse(grant ? getSettings(store, *grant, appId) : kUnauthorized);
    });
    http_->route("/api/settings/<arg>", Method::Put, [this, &store](const QString& appId, const QHttpServerRequest& r) {
        const auto grant = signIn_->bearer(r.value("authorization"));
        if (!grant) return toResponse(kUnauthorized);
        // The size is checked on the raw body before parsing, so an oversized upload is refused
        // with 413 without its JSON ever being built.
        if (r.body().size() > config_.settingsBodyLimit)
            return toResponse(Reply::error(413, "The settings are too large to keep (1 MiB at most)."));
        const auto body = bodyObject(r);
        return toResponse(body ? putSettings(store, *grant, appId, *body, config_.clock()) : kNotJson);
    });

    http_->route("/api/bot/call", Method::Post, [this, &store](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
        // The route takes the responder so the answer can wait for the relay. If the connection is
        // gone, the QPointer becomes null and answer writes nothing.
        QPointer<QTcpSocket> socket = responder.socket();
        auto answer = [socket](const Reply& reply) {
            if (socket) socket->write(rawResponse(reply));
        };
        const QByteArray auth = r.value("authorization");
        // The Bearer prefix is matched without regard to case, and the rest is trimmed and hashed.
        // Any other scheme or an unknown token gives 401.
        const auto bot = auth.left(7).toLower() == "bearer " ? store.botToken(tokenHash(QString::fromLatin1(auth.mid(7).trimmed())))
                                                             : std::nullopt;
        if (!bot) return answer(Reply::error(401, "This bot token is not valid."));
        const auto body = bodyObject(r);
        if (!body) return answer(kNotJson);
        const QString tool = body->value("tool").toString();
        if (tool.isEmpty()) return answer(Reply::error(400, "Name the tool to call in \"tool\"."));
        // A missing or null args is accepted and sent as an empty object. Anything else that is
        // not an object is refused.
        if (!body->value("args").isUndefined() && !body->value("args").isObject() && !body->value("args").isNull())
            return answer(Reply::error(400, "\"args\" must be an object."));
        QJsonObject call{{"tool", tool}, {"args", body->value("args").toObject()}, {"bot", QJsonObject{{"name", bot->name}}}};
        // Edit access is passed on only when the request asks for it and the bot token allows it.
        // Otherwise the call carries no access field.
        if (body->value("access").toString() == "edit" && bot->allowEdit) call["access"] = "edit";
        qCInfo(lcService).noquote() << "bot" << bot->name << "calls" << tool;
        // The relay's status and body are passed back unchanged: the window's result, 409 with no
        // window, 502 on disconnect or 504 on timeout.
        relay_->call(bot->userId, body->value("device").toString(), call,
                     [answer](Relay::Answer a) { answer(Reply::json(a.body, a.status)); });
    });

    http_->setMissingHandler([this](const QHttpServerRequest& r, QHttpServerResponder&& responder) {
        const QString path = r.url().path();
        Reply reply = Reply::error(404, "Not found.");
        if (r.method() == Method::Get && path.startsWith("/updates/")) {
            // Only plain files inside DATA/updates, never a way out of it.
            const QDir root(QDir(config_.dataDir).filePath("updates"));
            // Cutting nine characters strips "/updates/", so /updates/cellvane/latest.json maps to
            // cellvane/latest.json under DATA/updates.
            const QString relative = path.mid(9);
            const bool plain = !relative.isEmpty() && !relative.split('/').contains("..") &&
                               !relative.startsWith('/') && !relative.contains('\\');
            const QFileInfo info(root.filePath(relative));
            QFile file(info.filePath());
            // canonicalFilePath resolves symbolic links, so a link inside the folder that points
            // outside fails the prefix test. A missing file gives an empty path and fails as well.
            if (plain && info.isFile() && info.canonicalFilePath().startsWith(root.canonicalPath() + '/') &&
                file.open(QIODevice::ReadOnly))
                reply = {200, contentTypeOf(path).toLatin1(), file.readAll(), {{"Cache-Control", "no-cache"}}};
        }
        // Every other request, including other methods and unknown paths, gets the JSON 404
        // written raw to the socket.
        responder.socket()->write(rawResponse(reply));
    });
}

}  // namespace qz::service
