/*
 * Makes one blocking bot tool call from any program, with or without a running Qt application. The
 * service address is checked first. A JSON POST carrying the bot token as a bearer header is then
 * sent, and a local event loop waits for the reply. The answer becomes the tool's result when the
 * body says ok; otherwise it becomes the body's error text, a connection failure or the bare
 * status.
 */
#include "services/bots/bot_call.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

namespace qz {

namespace {

// Longer than the service's 30 s wait, so the service's own answer can arrive before the transfer
// is cut off.
constexpr int kTransferTimeoutMs = 45'000;  // the service gives the window 30 s

// Qt's network classes and event loop need an application object. One is made only when the
// process has none, and only once, with static arguments that outlive it.
void ensureApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "qzrare-cli";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);  // lives for the process
    (void)app;
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

std::string checkServiceUrl(const std::string& text) {
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return "The service address must be an http:// or https:// URL, e.g. http://localhost:8787.";
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        return "Use https:// for a service on another computer: the bot token must not travel in the clear.";
    return {};
}

BotCallAnswer callBotTool(const std::string& serviceUrl, const std::string& token, const std::string& tool,
                          const nlohmann::json& args) {
    BotCallAnswer out;
    if (std::string problem = checkServiceUrl(serviceUrl); !problem.empty()) {
        out.error = std::move(problem);
        return out;
    }
    ensureApplication();
    QUrl url(QString::fromStdString(serviceUrl));
    // Appends the API path without doubling a slash: a path of "/" becomes "/api/bot/call", and
    // "/base" becomes "/base/api/bot/call".
    url.setPath(url.path().chopped(url.path().endsWith('/') ? 1 : 0) + QStringLiteral("/api/bot/call"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("authorization", "Bearer " + QByteArray::fromStdString(token));
    request.setTransferTimeout(kTransferTimeoutMs);
    // The service grants edit access only to tokens allowed to write.
    const nlohmann::json body{{"tool", tool}, {"args", args}, {"access", "edit"}};

    QNetworkAccessManager net;
    // reply is declared after net, so it is deleted before the manager that created it.
    std::unique_ptr<QNetworkReply> reply(net.post(request, QByteArray::fromStdString(body.dump())));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The loop runs only if the reply has not finished yet, because a finished signal that already
    // fired would never end it.
    if (!reply->isFinished()) loop.exec();

    const QByteArray answer = reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Parsing runs without exceptions: a non-JSON body gives a discarded value that fails
    // is_object and falls through to the status checks.
    const nlohmann::json parsed = nlohmann::json::parse(answer.toStdString(), nullptr, false);
    if (parsed.is_object() && parsed.value("ok", false) == true) {
        out.ok = true;
        out.result = parsed.contains("result") ? parsed["result"] : nlohmann::json();
        return out;
    }
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()) {
        out.error = parsed["error"].get<std::string>();
    } else if (status == 0) {
        out.error = "Could not reach the service at " + serviceUrl + ": " + reply->errorString().toStdString();
    } else {
        out.error = "The service answered " + std::to_string(status) + " without a result.";
    }
    return out;
}

}  // namespace qz
