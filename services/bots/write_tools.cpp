// The writing tools: cells, appended rows and new files, and the write flow
// they share (dry run, the held workbook, live edits and file writes).
#include <algorithm>
#include <functional>

#include "engine/formula/unicode_text.h"
#include "engine/model/address.h"
#include "engine/model/text_trim.h"
#include "engine/recalc/recalc.h"
#include "services/bots/bot_paths.h"
#include "services/bots/tools.h"

namespace qz::bot {

namespace {

// createFile cuts a given sheet name to this many UTF-16 code units, measured with utf16Slice.
constexpr std::size_t kMaxSheetNameUnits = 31;

// Loads the call's target, lets `change` edit a copy and fill the answer's
// fields, then hands the copy to the window or writes the file.
ToolResult writeFlow(const json& args, const ToolContext& ctx, const std::string& summary,
                     const std::function<json(Workbook&, std::size_t sheetIndex)>& change) {
    // The open workbook is read once, so the same snapshot chooses the target, and later, when the
    // change is applied live, chooses the wording of the note through its path.
    const auto open = ctx.adapter.open();
    const Loaded loaded = loadFromArgs(args, ctx.adapter, open);
    // The change works on a clone. If `change` throws (checkOnSheet does when values run off the
    // sheet), or the call is a dry run, the loaded workbook is never handed on, so a half-made
    // edit is never kept.
    Workbook copy = cloneWorkbook(loaded.wb);
    // The sheet index comes from the copy, with the target's active sheet as the fallback when
    // `sheet` is absent.
    const std::size_t sheetIndex = sheetArg(args, copy, loaded.activeSheet);
    json fields = change(copy, sheetIndex);
    ToolResult r;
    r.file = loaded.label;
    // A dry run returns before recalculation and before the held check. It therefore succeeds even
    // while bot edits are paused, and it reports the fields `change` filled without writing
    // anything.
    if (isTrue(args, "dry_run")) {
        fields["dryRun"] = true;
        r.result = std::move(fields);
        r.summary = summary + " (dry run)";
        return r;
    }
    // Only a real write recalculates, so the workbook handed to the window or the file has formula
    // results that match the new values.
    recalculate(copy);
    if (loaded.live) {
        // Only live targets are refused while held; file targets below are written whatever held()
        // says.
        if (ctx.adapter.held()) throw BotError("Bot edits are paused for this workbook in QZ Rare (robot menu).");
        // The boolean from applyLive picks the note. When it is false, a path on the open workbook
        // means it is a file with unsaved changes; no path means it was never saved.
        const bool saved = ctx.adapter.applyLive(std::move(copy), summary);
        fields["file"] = loaded.label;
        fields["appliedTo"] = "open workbook";
        fields["saved"] = saved;
        fields["note"] = saved ? "Saved."
                         : open->path
                             ? "The workbook has unsaved changes in QZ Rare, so this edit was applied live but not saved to disk."
                             : "The workbook is not saved to a file yet; the edit was applied live.";
    } else {
        // A file target always reports saved as true; a failure inside writeWorkbook leaves this
        // function as a thrown error instead.
        ctx.adapter.writeWorkbook(loaded.path, std::move(copy));
        fields["file"] = loaded.label;
        fields["saved"] = true;
    }
    r.result = std::move(fields);
    r.summary = summary;
    return r;
}

// Values placed past the sheet's last row or column would be lost on save.
void checkOnSheet(long long row, long long col) {
    // The message names the last cell on the sheet, so the bot can see the limit it crossed.
    if (!onSheet(row, col))
        throw BotError("The values reach past the end of the sheet (" + cellKey(kMaxSheetRow, kMaxSheetCol) + ").");
}

// Accepts forms such as " $b$7 " by trimming Unicode space, removing every '$' and uppercasing
// only ASCII letters before A1 parsing. Empty text, text that does not parse, or an address off
// the sheet gives nothing.
std::optional<CellAddress> cellAddressArg(const std::string& text) {
    std::string t(trimUnicodeSpace(text));
    std::erase(t, '$');
    for (char& c : t)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto a = tryParseA1(t);
    if (t.empty() || !a || !onSheet(a->row, a->col)) return std::nullopt;
    // The int casts come only after onSheet has accepted the parsed row and column.
    return CellAddress{static_cast<int>(a->row), static_cast<int>(a->col)};
}

// Counts the way rowItems reads rows: a nested list counts its elements and any other item counts
// as one. For example [[1,2],3,[]] gives 3.
std::size_t valueCount(const json& rows) {
    std::size_t n = 0;
    for (const json& row : rows) n += row.is_array() ? row.size() : 1;
    return n;
}

// A row of `values` or `rows`: a list, or one value standing alone.
const json& rowItems(const json& row, json& single) {
    if (row.is_array()) return row;
    single = json::array({row});
    return single;
}

}  // namespace

ToolResult writeCells(const json& args, const ToolContext& ctx) {
    const json* values = listArg(args, "values");
    const json* cells = listArg(args, "cells");
    // Both forms may come in one call: `values` targets are collected first and `cells` after, and
    // they are written in that order.
    if (!values && !cells) throw BotError("Give values (with start_cell) or cells.");
    // The size limit is checked before any address is parsed. Each `cells` entry counts as one
    // cell.
    const std::size_t count = (values ? valueCount(*values) : 0) + (cells ? cells->size() : 0);
    if (count > kMaxCellsPerWrite)
        throw BotError("Too many cells (" + std::to_string(count) + "). The limit is 5000 per call.");

    // Every address is checked before anything is read or written.
    std::vector<std::pair<CellAddress, json>> targets;
    if (values) {
        const auto given = args.find("start_cell");
        // An absent or null start_cell means A1. A non-text start_cell leaves `start` empty, and
        // the error shows what was sent.
        const json startText = given == args.end() || given->is_null() ? json("A1") : *given;
        const auto start = startText.is_string() ? cellAddressArg(startText.get<std::string>()) : std::nullopt;
        if (!start) throw BotError("Bad start_cell \"" + shown(startText) + "\".");
        for (std::size_t i = 0; i < values->size(); ++i) {
            json single;
            const json& items = rowItems((*values)[i], single);
            for (std::size_t j = 0; j < items.size(); ++j) {
                // Offsets are added in long long so that a start near the edge plus a long row
                // cannot overflow int before checkOnSheet sees it. For example, start B2 with
                // [[1,2],[3]] targets B2, C2 and B3.
                const long long row = start->row + static_cast<long long>(i), col = start->col + static_cast<long long>(j);
                checkOnSheet(row, col);
                targets.push_back({{static_cast<int>(row), static_cast<int>(col)}, items[j]});
            }
        }
    }
    if (cells) {
        for (const json& entry : *cells) {
            // A non-object entry, or one whose `cell` is missing or not text, fails the whole
            // call. A null address shows as empty quotes.
            const json address = entry.is_object() ? entry.value("cell", json()) : json();
            const auto at = address.is_string() ? cellAddressArg(address.get<std::string>()) : std::nullopt;
            if (!at) throw BotError("Bad cell \"" + (address.is_null() ? std::string() : shown(address)) + "\".");
            // A missing `value` is passed on as JSON null.
            targets.push_back({*at, entry.value("value", json())});
        }
    }

    // writeFlow calls the lambda before it returns, so capturing `targets` and `args` by reference
    // is enough.
    return writeFlow(args, ctx, "updated cells", [&](Workbook& wb, std::size_t sheetIndex) {
        Sheet& sheet = wb.mutSheet(sheetIndex);
        int changed = 0;
        json skipped = json::array();
        for (const auto& [at, value] : targets) {
            // `changed` counts only writes that took effect. Formula cells that writeBotValue left
            // alone are listed by address, and that list is added to the answer only when it has
            // entries.
            if (writeBotValue(sheet, at.row, at.col, value)) ++changed;
            else skipped.push_back(cellKey(at.row, at.col));
        }
        json fields{{"sheet", sheet.name}, {"changed", changed}};
        if (!skipped.empty()) fields["skippedFormulaCells"] = std::move(skipped);
        return fields;
    });
}

ToolResult appendRows(const json& args, const ToolContext& ctx) {
    const json* rows = listArg(args, "rows");
    // A null, absent or empty `rows` list is refused.
    if (!rows || rows->empty()) throw BotError("rows is required.");
    if (valueCount(*rows) > kMaxCellsPerWrite) throw BotError("Too many cells. The limit is 5000 per call.");
    // A start_column that is absent, not text or not 1–3 letters falls back to column 1 without an
    // error.
    const int startCol = columnLettersArg(args.value("start_column", json()).is_string() ? args["start_column"].get<std::string>() : "")
                             .value_or(1);
    return writeFlow(args, ctx, "added rows", [&](Workbook& wb, std::size_t sheetIndex) {
        Sheet& sheet = wb.mutSheet(sheetIndex);
        // Appending starts below the last row holding content in any column, not only in the
        // columns being written. An empty sheet gives extent (0, 0), so the first row is 1.
        const int firstRow = contentExtent(sheet).row + 1;
        const long long lastRow = firstRow + static_cast<long long>(rows->size()) - 1;
        // The last row is checked before any writing. A later row that runs past the last column
        // still throws partway through, but only the copy was touched, so nothing is kept.
        checkOnSheet(lastRow, startCol);
        for (std::size_t i = 0; i < rows->size(); ++i) {
            json single;
            const json& items = rowItems((*rows)[i], single);
            if (!items.empty()) checkOnSheet(firstRow + static_cast<long long>(i), startCol + static_cast<long long>(items.size()) - 1);
            for (std::size_t j = 0; j < items.size(); ++j) {
                // Empty items are skipped, yet the row still counts. For example, a content extent
                // at row 10 and three rows give firstRow 11 and lastRow 13, even if the middle row
                // is all empty.
                if (isEmptyAnswer(items[j])) continue;
                writeBotValue(sheet, firstRow + static_cast<int>(i), startCol + static_cast<int>(j), items[j]);
            }
        }
        return json{{"sheet", sheet.name}, {"addedRows", rows->size()}, {"firstRow", firstRow}, {"lastRow", lastRow}};
    });
}

ToolResult createFile(const json& args, const ToolContext& ctx) {
    const std::string path = textArg(args, "path").value_or("");
    const json* rows = listArg(args, "rows");
    if (rows && valueCount(*rows) > kMaxCellsPerWrite) throw BotError("Too many cells. The limit is 5000 per call.");

    // The workbook is named after the last piece of the path. An ending of .csv in any case
    // becomes .xlsx, so "Data.CSV" names the workbook "Data.xlsx", while the file is still written
    // at the resolved path as given.
    std::string name = path.empty() ? std::string("Untitled.xlsx") : lastPathPiece(path);
    if (lowerText(name).ends_with(".csv")) name = name.substr(0, name.size() - 4) + ".xlsx";
    Workbook wb = newWorkbook(name);
    Sheet& sheet = wb.mutSheet(0);
    // Surrounding Unicode space is trimmed, so a name made only of spaces is treated as not given
    // and the default sheet name stays.
    const std::string sheetName(trimUnicodeSpace(textArg(args, "sheet_name").value_or("")));
    if (!sheetName.empty()) {
        // Names a package cannot hold would make the new file unreadable.
        if (sheetName.find_first_of(":\\/?*[]") != std::string::npos)
            throw BotError("A sheet name may not contain : \\ / ? * [ or ].");
        sheet.name = utf16Slice(sheetName, 0, kMaxSheetNameUnits);
        wb.rebuildSheetIndex();
    }
    std::size_t rowCount = 0;
    if (rows) {
        rowCount = rows->size();
        for (std::size_t i = 0; i < rows->size(); ++i) {
            json single;
            const json& items = rowItems((*rows)[i], single);
            for (std::size_t j = 0; j < items.size(); ++j) {
                if (isEmptyAnswer(items[j])) continue;
                // Only non-empty items are checked against the sheet's edge, so empty trailing
                // items past the last column do not fail the call. Item (i, j) lands on row i+1,
                // column j+1.
                checkOnSheet(static_cast<long long>(i) + 1, static_cast<long long>(j) + 1);
                writeBotValue(sheet, static_cast<int>(i) + 1, static_cast<int>(j) + 1, items[j]);
            }
        }
    }
    // Recalculation runs before either destination. finalSheet is read afterwards and reports the
    // trimmed and cut name, or the default one.
    recalculate(wb);
    const std::string finalSheet = wb.sheet(0).name;

    ToolResult r;
    if (!path.empty()) {
        // The path is resolved and checked only after the workbook is built. A .xlsm ending is
        // refused and an existing file is never overwritten.
        const std::string resolved = resolvePath(path, ctx.adapter, ctx.adapter.open());
        if (lowerText(resolved).ends_with(".xlsm")) throw BotError("Creating .xlsm files is not supported. Use .xlsx or .csv.");
        if (ctx.adapter.exists(resolved)) throw BotError("A file already exists at " + resolved + ". Choose another name.");
        ctx.adapter.writeWorkbook(resolved, std::move(wb));
        r.file = resolved;
        r.summary = "created a spreadsheet";
        r.result = {{"created", resolved}, {"sheet", finalSheet}, {"rows", rowCount}};
        return r;
    }
    // Without a path, the new workbook opens unsaved in the window. This is refused while edits
    // are held, and also when openUnsaved reports that the current workbook has unsaved changes.
    if (ctx.adapter.held()) throw BotError("Bot edits are paused in QZ Rare (robot menu).");
    if (!ctx.adapter.openUnsaved(std::move(wb)))
        throw BotError("The open workbook in QZ Rare has unsaved changes. Ask the user to save it first, or pass a path to create a file instead.");
    r.file = name;
    r.summary = "opened a new workbook";
    r.result = {{"opened", "new unsaved workbook in QZ Rare"},
                {"sheet", finalSheet},
                {"rows", rowCount},
                {"note", "Omit path in later calls to edit it."}};
    return r;
}

}  // namespace qz::bot
