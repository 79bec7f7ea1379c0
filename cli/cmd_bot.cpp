// qzrare-cli bot: one tool call to the user's open QZ Rare window through
// qzrare-service's bot API, answer printed as JSON.
#include <cstdlib>
#include <iostream>

#include "cli/commands.h"
#include "services/bots/bot_call.h"

namespace qz::cli {
namespace {

// Makes one bot tool call from the command line. Options give the service URL and token; the first
// plain argument names the tool and an optional second one carries its arguments as a single JSON
// object. These go to callBotTool, and the answer is printed as indented JSON, or its error goes
// to standard error with exit code 1. When --token is absent, the token comes from the environment
// variable named here.
constexpr const char* kTokenVariable = "QZRARE_BOT_TOKEN";

int runBot(const std::vector<std::string>& args) {
    std::string service, token, tool;
    std::optional<std::string> jsonArgs;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--service" || a == "--token") {
            // A trailing --service or --token with nothing after it is a usage error.
            if (i + 1 >= args.size()) return usageError(a + " needs a value");
            (a == "--service" ? service : token) = args[++i];
        } else if (a.starts_with("--")) {
            return usageError("bot: unknown option " + a);
        } else if (tool.empty()) {
            tool = a;
        } else if (!jsonArgs) {
            jsonArgs = a;
        } else {
            return usageError("bot: too many arguments (quote the JSON arguments as one)");
        }
    }
    // The environment keeps the token out of the process list.
    if (token.empty())
        if (const char* fromEnv = std::getenv(kTokenVariable)) token = fromEnv;
    if (service.empty()) return usageError("bot: --service URL is required");
    if (token.empty()) return usageError(std::string("bot: --token BOT_TOKEN (or ") + kTokenVariable + ") is required");
    if (tool.empty()) return usageError("bot: name the TOOL to call");
    nlohmann::json callArgs = nlohmann::json::object();
    if (jsonArgs) {
        // Parsing without exceptions yields a discarded value on bad text, which fails the object
        // check just as an array or a number would.
        callArgs = nlohmann::json::parse(*jsonArgs, nullptr, false);
        if (!callArgs.is_object()) return usageError("bot: JSON_ARGS must be a JSON object, e.g. '{\"range\":\"A1:C5\"}'");
    }
    const BotCallAnswer answer = callBotTool(service, token, tool, callArgs);
    if (!answer.ok) {
        std::cerr << "qzrare-cli: " << answer.error << "\n";
        return 1;
    }
    // The replace handler writes invalid UTF-8 in the answer as replacement characters instead of
    // throwing.
    std::cout << answer.result.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    return 0;
}

const Register reg("bot", "bot --service URL --token BOT_TOKEN TOOL [JSON_ARGS]", runBot);

}  // namespace
}  // namespace qz::cli
