// The tools the runner dispatches to, one function each. Each throws BotError
// (or whatever its adapter throws) for the runner to answer as the error.
#pragma once

#include "services/bots/tool_support.h"

namespace qz::bot {

ToolResult listRoots(const json& args, const ToolContext& ctx);
ToolResult listFiles(const json& args, const ToolContext& ctx);
ToolResult getSheets(const json& args, const ToolContext& ctx);
ToolResult readRange(const json& args, const ToolContext& ctx);
ToolResult readRows(const json& args, const ToolContext& ctx);
ToolResult search(const json& args, const ToolContext& ctx);
ToolResult query(const json& args, const ToolContext& ctx);
ToolResult writeCells(const json& args, const ToolContext& ctx);
ToolResult appendRows(const json& args, const ToolContext& ctx);
ToolResult createFile(const json& args, const ToolContext& ctx);

}  // namespace qz::bot
