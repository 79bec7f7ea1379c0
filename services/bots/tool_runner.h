// The bot tools: one call (a tool name and its arguments) in, one answer or
// one error text out. The runner keeps no state between calls; it reaches
// workbooks and files only through the window's BotDocumentAdapter, and only
// inside the shared-apps roots or the open workbook. No Qt.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "services/bots/bot_document_adapter.h"

namespace qz {

enum class BotAccess { ReadOnly, ReadWrite };

// The relay's "access" field: "edit" allows the write tools, anything else does not.
BotAccess botAccessFrom(const std::string& access);

struct ToolContext {
    BotDocumentAdapter& adapter;
    BotAccess access = BotAccess::ReadOnly;
};

struct ToolResult {
    bool ok = false;
    nlohmann::json result;  // the answer sent to the bot (ok)
    std::string error;      // the text sent to the bot as the call's error (not ok)
    std::string file;       // path or label of the workbook touched, when one was
    std::string summary;    // what the bot did, for the activity list (write tools)
};

// Never throws: a malformed call or a failure below (a file that does not
// parse, a refused write) becomes an error answer with its message.
ToolResult runTool(const std::string& name, const nlohmann::json& args, const ToolContext& ctx);

// The tools that change a workbook or create a file.
bool isWriteTool(const std::string& name);

}  // namespace qz
