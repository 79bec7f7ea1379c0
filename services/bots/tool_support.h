// Shared steps of the bot tools: reading arguments, finding the workbook a
// call names (the open one or a file), its sheet, ranges and column names,
// and cell values as the bot sees them. Internal to services/bots.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/model/geometry.h"
#include "services/bots/tool_runner.h"

namespace qz::bot {

using nlohmann::json;

// A failure whose message goes to the bot as the call's error.
struct BotError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr int kMaxCellsPerWrite = 5000;

// ---- arguments ----------------------------------------------------------------
// A text argument; nothing when absent or null; BotError when another kind.
std::optional<std::string> textArg(const json& args, const char* key);
// A number argument: only a finite number counts; anything else is absent.
std::optional<double> numberArg(const json& args, const char* key);
// True only for the boolean true.
bool isTrue(const json& args, const char* key);
// A list argument: nothing when absent or null; BotError when not a list.
const json* listArg(const json& args, const char* key);
// The given value as it was sent, for messages: a text as is, else its JSON.
std::string shown(const json& v);
// A floor of the number clamped to [lo, hi], or `fallback` without one.
long long clampedInt(std::optional<double> v, long long fallback, long long lo, long long hi);

// ---- folders and paths ----------------------------------------------------------
// The shared-apps root whose name ends in "QZ Rare", else the first.
std::optional<std::string> gridFolderOf(const std::vector<std::string>& roots);
std::string gridFolder(const std::vector<std::string>& roots);  // BotError without roots
// The `folder` argument under the grid folder.
std::string folderArg(const json& args, BotDocumentAdapter& adapter);
// A bot-given path checked and made absolute (or kept relative to nothing).
std::string resolvePath(const std::string& path, BotDocumentAdapter& adapter, const std::optional<OpenWorkbook>& open);

// ---- targets --------------------------------------------------------------------
struct Target {
    bool live = false;
    std::string path;  // a file target's path
};
Target resolveTarget(const json& args, BotDocumentAdapter& adapter, const std::optional<OpenWorkbook>& open);

struct Loaded {
    Workbook wb;
    std::string label;  // the path, or the open workbook's name
    int activeSheet = 0;
    bool live = false;
    std::string path;   // the file's path (file targets)
};
Loaded loadTarget(const Target& target, BotDocumentAdapter& adapter, const std::optional<OpenWorkbook>& open);
// The whole step: resolve the call's path and load it.
Loaded loadFromArgs(const json& args, BotDocumentAdapter& adapter, const std::optional<OpenWorkbook>& open);

// The `sheet` argument, or the active sheet (the first when out of range).
std::size_t sheetArg(const json& args, const Workbook& wb, int activeSheet);

// The call's workbook and the sheet it names, for the tools that read one sheet.
struct LoadedSheet {
    Loaded loaded;
    std::size_t index = 0;
    const Sheet& sheet() const { return loaded.wb.sheet(index); }
};
LoadedSheet loadSheetFromArgs(const json& args, BotDocumentAdapter& adapter);

// ---- cells ------------------------------------------------------------------------
// Largest row and column of a cell with a formula or a non-empty value.
CellAddress contentExtent(const Sheet& sheet);  // (0, 0) when none
// null, a number, a text, a boolean, or an error's code.
json answeredValue(const Sheet& sheet, int row, int col);
bool isEmptyAnswer(const json& v);
// The text of an answered value (numbers as the grid shows them unformatted).
std::string answerText(const json& v);
// Range text as a bot writes it ("A1:D20", "A:C", "2:5", "b7").
CellRange parseRangeArg(const std::string& text, CellAddress extent);
std::string rangeText(const CellRange& r);
// Each column's header text, or its letters when the header cell is empty.
std::vector<std::string> headerNames(const Sheet& sheet, int headerRow, int columns);
// A header name (ignoring case) or 1–3 column letters.
int columnArg(const json& column, const std::vector<std::string>& headers);
// 1–3 ASCII letters read as a column number.
std::optional<int> columnLettersArg(const std::string& text);

// Writes one value as a bot does; false when a formula cell was left alone.
bool writeBotValue(Sheet& sheet, int row, int col, const json& value);

// The open workbook's summary for the listing tools, or null.
json openWorkbookJson(const std::optional<OpenWorkbook>& open);

}  // namespace qz::bot
