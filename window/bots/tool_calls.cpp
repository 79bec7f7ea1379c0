/*
 * Turns relay calls into bot tool runs on a private thread pool. run converts the call's arguments
 * to nlohmann JSON and picks read-write or read-only access from the call's edit flag. It then
 * queues a task that runs the tool and answers through reply on the worker thread. shutdown
 * refuses new calls, then waits for the pool while delivering queued calls meant for the window
 * object, so tasks waiting on window work can finish.
 */
#include "window/bots/tool_calls.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <nlohmann/json.hpp>

#include "services/bots/tool_runner.h"

namespace qz {

BotToolCalls::BotToolCalls(BotDocumentAdapter& adapter, QObject* windowSide) : adapter_(adapter), windowSide_(windowSide) {}

BotToolCalls::~BotToolCalls() { shutdown(); }

void BotToolCalls::run(const RelayCall& call, std::function<void(RelayAnswer)> reply) {
    // A refused call is still answered, with an error, so the relay is never left waiting.
    if (!open_) return reply({false, {}, QStringLiteral("The QZ Rare window is closing.")});
    // The relay parsed the frame already; its arguments are a JSON object by now.
    nlohmann::json args =
        nlohmann::json::parse(QJsonDocument(call.args).toJson(QJsonDocument::Compact).toStdString(), nullptr, false);
    if (!args.is_object()) args = nlohmann::json::object();
    const std::string tool = call.tool.toStdString();
    const BotAccess access = call.editAccess ? BotAccess::ReadWrite : BotAccess::ReadOnly;
    BotDocumentAdapter* adapter = &adapter_;
    // The task copies the adapter pointer, tool name, access and reply, so it does not use this;
    // reply is called from the worker thread.
    pool_.start([adapter, tool, args = std::move(args), access, reply = std::move(reply)] {
        const ToolResult r = runTool(tool, args, ToolContext{*adapter, access});
        RelayAnswer answer;
        answer.ok = r.ok;
        // Invalid UTF-8 in the result is replaced during the dump instead of throwing; file and
        // summary are passed on for both success and failure.
        if (r.ok) answer.resultJson = r.result.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        else answer.error = QString::fromStdString(r.error);
        answer.file = QString::fromStdString(r.file);
        answer.summary = QString::fromStdString(r.summary);
        reply(std::move(answer));
    });
}

void BotToolCalls::shutdown() {
    open_ = false;
    // A worker may be waiting for the window's thread, which is this one.
    while (!pool_.waitForDone(20)) QCoreApplication::sendPostedEvents(windowSide_, QEvent::MetaCall);
}

}  // namespace qz
