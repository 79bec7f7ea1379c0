/*
 * Dispatches one bot tool call by name through a fixed table of tool functions, each marked as
 * reading or writing. runTool checks write access first, then the name, then the shape of the
 * arguments. It then runs the tool and turns any exception into an error result, so ok is set only
 * when the tool returned. The listing tools here report the roots, the grid folder, the edit right
 * and the open workbook, and list a folder's spreadsheet files.
 */
#include "services/bots/tool_runner.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "services/bots/bot_paths.h"
#include "services/bots/tools.h"

namespace qz {

namespace {

using bot::json;
using ToolFn = ToolResult (*)(const json&, const ToolContext&);

// `writes` marks a tool that runTool refuses unless access is ReadWrite.
struct ToolEntry {
    const char* name;
    ToolFn run;
    bool writes;
};

constexpr ToolEntry kTools[] = {
    {"grid_list_roots", bot::listRoots, false},   {"grid_list_files", bot::listFiles, false},
    {"grid_get_sheets", bot::getSheets, false},   {"grid_read_range", bot::readRange, false},
    {"grid_read_rows", bot::readRows, false},     {"grid_search", bot::search, false},
    {"grid_query", bot::query, false},            {"grid_write_cells", bot::writeCells, true},
    {"grid_append_rows", bot::appendRows, true},  {"grid_create_file", bot::createFile, true},
};

// Linear scan by exact, case-sensitive name; an unknown name gives nullptr.
const ToolEntry* findTool(const std::string& name) {
    for (const ToolEntry& t : kTools)
        if (name == t.name) return &t;
    return nullptr;
}

// ok stays false. An empty message is replaced so the bot never gets a blank error.
ToolResult failed(std::string message) {
    ToolResult r;
    r.error = message.empty() ? std::string("The tool failed without saying why.") : std::move(message);
    return r;
}

}  // namespace

// Only the exact lower-case "edit" grants ReadWrite.
BotAccess botAccessFrom(const std::string& access) { return access == "edit" ? BotAccess::ReadWrite : BotAccess::ReadOnly; }

bool isWriteTool(const std::string& name) {
    const ToolEntry* t = findTool(name);
    return t && t->writes;
}

ToolResult runTool(const std::string& name, const nlohmann::json& args, const ToolContext& ctx) {
    const ToolEntry* tool = findTool(name);
    // Checked before anything is read: a read-only bot learns nothing from a write call.
    if (tool && tool->writes && ctx.access != BotAccess::ReadWrite) return failed("This bot has read-only access.");
    if (!tool) return failed("QZ Rare does not know the tool " + name + ". Update QZ Rare.");
    // A null argument value is treated as an empty object; arrays, texts and numbers are refused.
    if (!args.is_null() && !args.is_object()) return failed("The arguments must be a JSON object.");
    const json& given = args.is_object() ? args : json::object();
    try {
        ToolResult r = tool->run(given, ctx);
        r.ok = true;
        return r;
    } catch (const std::exception& e) {
        return failed(e.what());
    } catch (...) {
        // A thrown value that is not a std::exception has no text, so failed supplies its fallback
        // message.
        return failed({});
    }
}

// ---- the listing tools ---------------------------------------------------------------

namespace bot {

ToolResult listRoots(const json&, const ToolContext& ctx) {
    const std::vector<std::string> roots = ctx.adapter.roots();
    const auto grid = gridFolderOf(roots);
    ToolResult r;
    r.result = {{"folders", roots},
                {"gridFolder", grid ? json(*grid) : json(nullptr)},
                {"canEdit", ctx.access == BotAccess::ReadWrite},
                {"heldByUser", ctx.adapter.held()},
                {"openWorkbook", openWorkbookJson(ctx.adapter.open())}};
    return r;
}

// Each of the three extensions is asked for up to `limit` files. The merged list is sorted by path
// and cut to `limit`, so limit 200 may gather 600 and keep the first 200. Negative limits clamp to
// 1.
ToolResult listFiles(const json& args, const ToolContext& ctx) {
    const std::string folder = folderArg(args, ctx.adapter);
    const bool recursive = isTrue(args, "recursive");
    auto given = numberArg(args, "limit");
    if (given && *given == 0) given.reset();  // 0 asks for the default, as an absent limit does
    const auto limit = static_cast<std::size_t>(clampedInt(given, 200, 1, 1000));
    std::vector<std::string> files;
    for (const char* ext : {".xlsx", ".xlsm", ".csv"}) {
        auto found = ctx.adapter.listFiles(folder, ext, recursive, limit);
        files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    std::sort(files.begin(), files.end());
    if (files.size() > limit) files.resize(limit);
    const auto open = ctx.adapter.open();
    json list = json::array();
    for (const std::string& path : files) {
        // The open flag compares paths case-insensitively and with slashes normalized.
        const bool isOpen = open && open->path && samePath(path, *open->path);
        list.push_back({{"path", path}, {"name", lastPathPiece(path)}, {"open", isOpen}});
    }
    ToolResult r;
    r.result = {{"folder", folder}, {"files", std::move(list)}, {"openWorkbook", openWorkbookJson(open)}};
    return r;
}

}  // namespace bot

}  // namespace qz
