/*
 * Shared helpers for the bot tools. They read typed arguments from a call's JSON and confine paths
 * to the shared-apps roots or the open workbook. They load either a copy of the open workbook or a
 * file, pick sheets, columns and ranges, and convert cell values to and from JSON answers. Tools
 * usually go through loadFromArgs or loadSheetFromArgs, which run resolveTarget, then loadTarget,
 * then sheetArg. A refused argument surfaces as a BotError whose text is meant for the bot.
 */
#include "services/bots/tool_support.h"

#include <algorithm>
#include <cmath>

#include "engine/formula/unicode_text.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"
#include "services/bots/bot_paths.h"

namespace qz::bot {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty()) out += ", ";
        out += item;
    }
    return out;
}

// The extension check is case-insensitive, so "Data.XLSX" passes.
bool endsWithSupported(const std::string& path) {
    const std::string lower = lowerText(path);
    return lower.ends_with(".xlsx") || lower.ends_with(".xlsm") || lower.ends_with(".csv");
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<int> rowNumber(std::string_view s) {
    // At most seven digits keeps stoi from overflowing. "0" and rows past kMaxSheetRow are
    // refused.
    if (!allDigits(s) || s.size() > 7) return std::nullopt;
    const int row = std::stoi(std::string(s));
    if (row < 1 || row > kMaxSheetRow) return std::nullopt;
    return row;
}

}  // namespace

// ---- arguments ------------------------------------------------------------------

std::optional<std::string> textArg(const json& args, const char* key) {
    // An absent or null value gives nullopt; any other non-text value throws.
    const auto it = args.find(key);
    if (it == args.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) throw BotError(std::string(key) + " must be a text.");
    return it->get<std::string>();
}

std::optional<double> numberArg(const json& args, const char* key) {
    const auto it = args.find(key);
    // Non-numbers, including number-like texts such as "10", and infinite or NaN values are
    // ignored, so the caller falls back to its default.
    if (it == args.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

bool isTrue(const json& args, const char* key) {
    const auto it = args.find(key);
    // Only a JSON true counts; the text "true" does not.
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

const json* listArg(const json& args, const char* key) {
    const auto it = args.find(key);
    // The returned pointer points into `args` and is valid only while `args` lives.
    if (it == args.end() || it->is_null()) return nullptr;
    if (!it->is_array()) throw BotError(std::string(key) + " must be a list.");
    return &*it;
}

// Texts are shown as they are; anything else as JSON, e.g. 3 gives "3" and a list gives its JSON
// text.
std::string shown(const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); }

long long clampedInt(std::optional<double> v, long long fallback, long long lo, long long hi) {
    // Floors before clamping: 2.7 within 1..200 gives 2, and -5 gives 1.
    if (!v) return fallback;
    const double floored = std::floor(*v);
    if (floored < static_cast<double>(lo)) return lo;
    if (floored > static_cast<double>(hi)) return hi;
    return static_cast<long long>(floored);
}

// ---- folders and paths ------------------------------------------------------------

std::optional<std::string> gridFolderOf(const std::vector<std::string>& roots) {
    // Prefers the first root whose path, with slashes normalized and lower-cased, ends with the
    // folder name tested here. Otherwise it takes the first root, or nullopt when there is none.
    for (const std::string& root : roots)
        if (lowerText(slashedPath(root)).ends_with("qz rare")) return root;
    if (roots.empty()) return std::nullopt;
    return roots.front();
}

std::string gridFolder(const std::vector<std::string>& roots) {
    auto folder = gridFolderOf(roots);
    if (!folder)
        throw BotError("QZ Rare has no QZ Rare folder on this computer yet. Omit path to use the open workbook.");
    return *folder;
}

std::string folderArg(const json& args, BotDocumentAdapter& adapter) {
    const std::vector<std::string> roots = adapter.roots();
    const std::string base = gridFolder(roots);
    const std::string folder = textArg(args, "folder").value_or("");
    if (folder.empty()) return base;
    // Any ".." substring is refused, even inside a name such as "a..b".
    if (folder.find("..") != std::string::npos) throw BotError("Bad folder.");
    const std::string joinedPath = base + "/" + folder;
    // A folder inside the root may be a link to anywhere: follow it first.
    if (!reachableInside(joinedPath, roots)) throw BotError("Bad folder.");
    return joinedPath;
}

std::string resolvePath(const std::string& path, BotDocumentAdapter& adapter, const std::optional<OpenWorkbook>& open) {
    std::size_t start = 0;
    // Splits on both slash kinds. The `<=` also visits the trailing empty piece, which passes both
    // checks.
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
        const std::string_view piece = std::string_view(path).substr(start, end - start);
        if (piece == "..") throw BotError("Paths may not contain \"..\".");
        // A lone "." piece is allowed; only longer names starting with "." count as hidden.
        if (piece.size() > 1 && piece[0] == '.') throw BotError("Hidden files and folders are not allowed.");
        start = end + 1;
    }
    if (!endsWithSupported(path)) throw BotError("Only .xlsx, .xlsm and .csv files are supported.");

    const std::vector<std::string> roots = adapter.roots();
    const std::optional<std::string> openPath = open ? open->path : std::nullopt;
    const char* outside = "That file is outside your QZ Apps folders. Open it in QZ Rare first, then omit path.";
    std::string resolved;
    // An absolute path must be the open workbook's path or lie textually inside a root. A relative
    // path is placed under the grid folder with backslashes turned to "/".
    if (isAbsoluteBotPath(path)) {
        const bool isOpen = openPath && samePath(path, *openPath);
        const bool inRoot = std::any_of(roots.begin(), roots.end(), [&](const std::string& r) { return isInsideRoot(path, r); });
        if (!isOpen && !inRoot) throw BotError(outside);
        resolved = path;
    } else {
        std::string relative = path;
        std::replace(relative.begin(), relative.end(), '\\', '/');
        resolved = gridFolder(roots) + "/" + relative;
    }
    // The text lies inside; a link on the way may still lead out of the roots.
    std::vector<std::string> files;
    // Passing the open workbook's file lets its path pass even when it lies outside every root.
    if (openPath) files.push_back(*openPath);
    if (!reachableInside(resolved, roots, files)) throw BotError(outside);
    return resolved;
}

// ---- targets ------------------------------------------------------------------------

Target resolveTarget(const json& args, BotDocumentAdapter& adapter, const std::optional<OpenWorkbook>& open) {
    // Resolves to the live workbook when the path is empty, equals the open workbook's path, or
    // resolves (also through links) to its file. Writes then go to the window's copy rather than
    // to disk.
    const std::string path = textArg(args, "path").value_or("");
    const std::optional<std::string> openPath = open ? open->path : std::nullopt;
    if (path.empty() || (openPath && samePath(path, *openPath))) return {true, {}};
    const std::string resolved = resolvePath(path, adapter, open);
    if (openPath && (samePath(resolved, *openPath) || samePath(realPath(resolved), realPath(*openPath))))
        return {true, {}};
    return {false, resolved};
}

Loaded loadTarget(const Target& target, BotDocumentAdapter& adapter, const std::optional<OpenWorkbook>& open) {
    Loaded out;
    // The live target is cloned, so a tool changes a copy and the window's workbook stays as it
    // is. An unsaved workbook is labelled by its name.
    if (target.live) {
        if (!open) throw BotError("No workbook is open in QZ Rare. Pass a path, or use grid_create_file.");
        out.wb = cloneWorkbook(open->wb);
        out.label = open->path.value_or(open->name);
        out.activeSheet = open->activeSheet;
        out.live = true;
        return out;
    }
    // Checking existence first gives a clearer message than a read failure would.
    if (!adapter.exists(target.path)) throw BotError("No file at " + target.path + ".");
    out.wb = adapter.readWorkbook(target.path);
    out.label = target.path;
    out.path = target.path;
    return out;
}

Loaded loadFromArgs(const json& args, BotDocumentAdapter& adapter, const std::optional<OpenWorkbook>& open) {
    return loadTarget(resolveTarget(args, adapter, open), adapter, open);
}

std::size_t sheetArg(const json& args, const Workbook& wb, int activeSheet) {
    // With no name, the active sheet is used if its index is valid, else the first sheet. An exact
    // name match wins over a case-insensitive one; the first match in sheet order wins.
    const std::string name = textArg(args, "sheet").value_or("");
    if (name.empty()) {
        if (activeSheet >= 0 && static_cast<std::size_t>(activeSheet) < wb.sheetCount())
            return static_cast<std::size_t>(activeSheet);
        if (wb.sheetCount() == 0) throw BotError("This workbook has no sheets.");
        return 0;
    }
    for (std::size_t i = 0; i < wb.sheetCount(); ++i)
        if (wb.sheet(i).name == name) return i;
    const std::string lower = lowerText(name);
    for (std::size_t i = 0; i < wb.sheetCount(); ++i)
        if (lowerText(wb.sheet(i).name) == lower) return i;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < wb.sheetCount(); ++i) names.push_back(wb.sheet(i).name);
    throw BotError("No sheet \"" + name + "\". Sheets: " + joined(names) + ".");
}

LoadedSheet loadSheetFromArgs(const json& args, BotDocumentAdapter& adapter) {
    // The open workbook is asked for once, and the same snapshot serves both target resolution and
    // loading.
    LoadedSheet out{loadFromArgs(args, adapter, adapter.open())};
    out.index = sheetArg(args, out.loaded.wb, out.loaded.activeSheet);
    return out;
}

// ---- cells -----------------------------------------------------------------------------

CellAddress contentExtent(const Sheet& sheet) {
    // Stays {0, 0} for a sheet with no values. A formula cell counts even when its value is blank.
    CellAddress extent{0, 0};
    for (const Cell& cell : sheet.cells) {
        if (!cell.hasFormula() && cell.value.isBlank()) continue;
        extent.row = std::max(extent.row, cell.row);
        extent.col = std::max(extent.col, cell.col);
    }
    return extent;
}

json answeredValue(const Sheet& sheet, int row, int col) {
    const Cell* cell = sheet.cells.find(row, col);
    // A missing cell and a Null value both answer null; an error answers its code.
    if (!cell) return nullptr;
    const CellValue& v = cell->value;
    switch (v.kind()) {
        case CellValue::Kind::Null: return nullptr;
        case CellValue::Kind::Number: return v.asNumber();
        case CellValue::Kind::Text: return v.asText();
        case CellValue::Kind::Boolean: return v.asBoolean();
        case CellValue::Kind::Error: return v.asError().code;
    }
    return nullptr;
}

// Only null and "" count as empty; 0 and false do not.
bool isEmptyAnswer(const json& v) { return v.is_null() || (v.is_string() && v.get_ref<const std::string&>().empty()); }

// Booleans answer TRUE or FALSE, numbers go through numberToText, and other JSON gives its dump.
std::string answerText(const json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>() ? "TRUE" : "FALSE";
    if (v.is_number()) return numberToText(v.get<double>());
    return v.dump();
}

std::optional<int> columnLettersArg(const std::string& text) {
    // Letters are read in base 26 without a zero: "AB" is 1 × 26 + 2 = 28. At most three letters,
    // and the result is capped by kMaxSheetCol.
    if (text.empty() || text.size() > 3) return std::nullopt;
    int col = 0;
    for (char c : text) {
        const char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        if (u < 'A' || u > 'Z') return std::nullopt;
        col = col * 26 + (u - 'A' + 1);
    }
    if (col > kMaxSheetCol) return std::nullopt;
    return col;
}

CellRange parseRangeArg(const std::string& text, CellAddress extent) {
    // The text is trimmed, "$" signs are dropped and letters are upper-cased. Without a colon both
    // ends are the whole text, so "C" is column C and "5" is row 5.
    std::string t(trimUnicodeSpace(text));
    std::erase(t, '$');
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto colon = t.find(':');
    const std::string a = colon == std::string::npos ? t : t.substr(0, colon);
    const std::string b = colon == std::string::npos ? t : t.substr(colon + 1);
    const auto bad = [&] { return BotError("Bad range \"" + text + "\". Use A1:D20, A:C, 2:5, or one cell."); };
    CellRange r;
    if (auto ca = columnLettersArg(a), cb = columnLettersArg(b); ca && cb) {
        // Column form: rows run from 1 to the last used row, at least 1. "C:A" gives A1:C{last
        // row} after the swap below.
        r = {1, *ca, std::max(1, extent.row), *cb};
    } else if (auto ra = rowNumber(a), rb = rowNumber(b); ra && rb) {
        r = {*ra, 1, *rb, std::max(1, extent.col)};
    } else {
        const auto pa = tryParseA1(a), pb = tryParseA1(b);
        // Mixed ends such as "A:3" fit none of the forms and end here as a bad range.
        if (a.empty() || !pa || !pb || !onSheet(pa->row, pa->col) || !onSheet(pb->row, pb->col)) throw bad();
        r = {static_cast<int>(pa->row), static_cast<int>(pa->col), static_cast<int>(pb->row), static_cast<int>(pb->col)};
    }
    // Reversed ends read the same rectangle whichever form they came in.
    return {std::min(r.r1, r.r2), std::min(r.c1, r.c2), std::max(r.r1, r.r2), std::max(r.c1, r.c2)};
}

std::string rangeText(const CellRange& r) {
    // A single cell is written without a colon, e.g. "B2" rather than "B2:B2".
    if (r.r1 == r.r2 && r.c1 == r.c2) return cellKey(r.r1, r.c1);
    return cellKey(r.r1, r.c1) + ":" + cellKey(r.r2, r.c2);
}

std::vector<std::string> headerNames(const Sheet& sheet, int headerRow, int columns) {
    std::vector<std::string> names;
    for (int c = 1; c <= columns; ++c) {
        const json v = answeredValue(sheet, headerRow, c);
        // Blank header cells take their column letters, so every column has a name.
        names.push_back(isEmptyAnswer(v) ? columnLetters(c) : answerText(v));
    }
    return names;
}

int columnArg(const json& column, const std::vector<std::string>& headers) {
    // Header names are tried before letters. A header reading "B" in column D makes "B" mean
    // column 4, and a JSON number 2025 matches a header showing "2025".
    const std::string text = column.is_null() ? std::string() : shown(column);
    const std::string lower = lowerText(text);
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (lowerText(headers[i]) == lower) return static_cast<int>(i) + 1;
    if (auto col = columnLettersArg(text)) return *col;
    throw BotError("No column \"" + text + "\". Columns: " + joined(headers) + ".");
}

bool writeBotValue(Sheet& sheet, int row, int col, const json& value) {
    const bool formulaText = value.is_string() && value.get_ref<const std::string&>().starts_with("=");
    // Returns false without writing when the cell holds a formula and the new value is not formula
    // text, so plain values never replace formulas.
    if (const Cell* existing = sheet.cells.find(row, col); existing && existing->hasFormula() && !formulaText)
        return false;
    if (value.is_string()) {
        setCellInput(sheet, row, col, value.get<std::string>());
        return true;
    }
    // Non-text values first pass an empty input, then their value is set directly without being
    // parsed as typed text. Null stops after the empty input.
    setCellInput(sheet, row, col, std::string());
    if (value.is_null()) return true;
    CellValue v;
    if (value.is_boolean()) v = CellValue::boolean(value.get<bool>());
    else if (value.is_number()) v = CellValue::number(value.get<double>());
    else v = CellValue::text(value.dump());  // a list or record is kept as its JSON text
    Cell& cell = ensureCell(sheet, row, col);
    cell.value = v;
    // Value and cached are both set, then the cell is marked dirty.
    cell.cached = v;
    markCellDirty(sheet, row, col);
    return true;
}

json openWorkbookJson(const std::optional<OpenWorkbook>& open) {
    // Null when no workbook is open; the path is null for an unsaved workbook.
    if (!open) return nullptr;
    return {{"path", open->path ? json(*open->path) : json(nullptr)}, {"name", open->name}, {"dirty", open->dirty}};
}

}  // namespace qz::bot
