// One bot tool call through qzrare-service's bot API, as a scripted bot
// makes it: POST {service}/api/bot/call with the bot token, wait for the
// window's answer. The header is Qt-free so the command-line tool can use it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace qz {

struct BotCallAnswer {
    bool ok = false;
    nlohmann::json result;  // the tool's answer (ok)
    std::string error;      // the service's or the tool's error text (not ok)
};

// Refuses a service URL that would carry the token in the clear to another
// computer (plain http is for this machine only). Answers the problem, or
// an empty text when the URL will do.
std::string checkServiceUrl(const std::string& url);

// Blocks until the service answers (it waits for the window up to 30 s).
// Needs no running event loop; makes a QCoreApplication when none exists.
BotCallAnswer callBotTool(const std::string& serviceUrl, const std::string& token, const std::string& tool,
                          const nlohmann::json& args);

}  // namespace qz
