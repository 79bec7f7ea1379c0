// The reading tools: sheets, ranges, rows, search and query.
#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/formula/unicode_text.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"
#include "services/bots/bot_paths.h"
#include "services/bots/tools.h"

namespace qz::bot {

namespace {

// Caps the cells one readRange call returns. With 26 columns (A:Z) that is 5000 / 26 = 192 rows; a
// range wider than 5000 columns still returns one row.
constexpr int kMaxReadCells = 5000;
// A folder-wide search reads at most this many files. Each extension's listing is also asked for
// no more than this.
constexpr std::size_t kMaxSearchFiles = 300;

// One page of a list. `start` is 1-based and `limit` is the page size; pageArgs fills both.
struct Page {
    long long start = 1;
    long long limit = 50;
};

// Start is clamped to 1..2^40, and limit defaults to 50 within 1..200. Fractions are floored by
// clampedInt.
Page pageArgs(const json& args) {
    return {clampedInt(numberArg(args, "start"), 1, 1, 1LL << 40), clampedInt(numberArg(args, "limit"), 50, 1, 200)};
}

// The page's items, plus `start` and `nextStart` (null on the last page).
void putPage(json& out, const char* key, const json& all, const Page& page) {
    // Example: start 51, limit 50, total 120 copies indices 50..99 and sets nextStart to 101
    // because 100 < 120. With total 100, nextStart is null. A start past the end gives an empty
    // page.
    json items = json::array();
    const auto total = static_cast<long long>(all.size());
    for (long long i = page.start - 1; i < total && i < page.start - 1 + page.limit; ++i)
        items.push_back(all[static_cast<std::size_t>(i)]);
    out["total"] = total;
    out["start"] = page.start;
    out[key] = std::move(items);
    out["nextStart"] = page.start - 1 + page.limit < total ? json(page.start + page.limit) : json(nullptr);
}

// Uses the default locale's collator, or the root locale's if that cannot be made; the result may
// still be null. With primaryNumeric, PRIMARY strength ignores case and accents, and numeric
// collation puts "item 9" before "item 10".
std::unique_ptr<icu::Collator> collator(bool primaryNumeric) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getDefault(), status));
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (c && primaryNumeric) {
        c->setStrength(icu::Collator::PRIMARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    return c;
}

int collate(icu::Collator* c, const std::string& a, const std::string& b) {
    // Without a collator, or when ICU reports a failure, comparison falls back to bytewise
    // std::string order.
    if (!c) return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    const auto r = c->compareUTF8(a, b, status);
    return U_FAILURE(status) ? a.compare(b) : static_cast<int>(r);
}

// A finite number, or text that reads as one.
std::optional<double> asNumber(const json& v) {
    if (v.is_number()) return v.get<double>();
    // Text is trimmed of Unicode spaces before parsing, so a cell holding " 12 " can compare as
    // the number 12.
    if (v.is_string()) return numericTextValue(trimUnicodeSpace(v.get_ref<const std::string&>()));
    return std::nullopt;
}

// Case-folded display text, used by the eq and contains operators.
std::string lowered(const json& v) { return lowerText(answerText(v)); }

bool filterHolds(const std::string& op, const json& value, const json& operand, icu::Collator* coll) {
    if (op == "empty") return isEmptyAnswer(value);
    if (op == "not_empty") return !isEmptyAnswer(value);
    if (op == "eq") {
        // A numeric operand compares numerically, so cell text "12" equals operand 12 while "abc"
        // never does. Any other operand compares as case-insensitive text.
        if (operand.is_number()) {
            const auto n = asNumber(value);
            return n && *n == operand.get<double>();
        }
        return lowered(value) == lowered(operand);
    }
    // An empty or missing operand lowers to "", which every text contains, so such a filter holds
    // on every row.
    if (op == "contains") return lowered(value).find(lowered(operand)) != std::string::npos;
    // The ordering operators never match an empty cell.
    if (isEmptyAnswer(value)) return false;
    int cmp = 0;
    const auto a = asNumber(value), b = asNumber(operand);
    // Numbers are used only when both sides read as numbers, e.g. "10" > "9". Otherwise the locale
    // collator orders the display texts.
    if (a && b) cmp = *a < *b ? -1 : (*a > *b ? 1 : 0);
    else cmp = collate(coll, answerText(value), answerText(operand));
    if (op == "gt") return cmp > 0;
    if (op == "lt") return cmp < 0;
    if (op == "gte") return cmp >= 0;
    return cmp <= 0;  // "lte" and any other operator
}

int compareForSort(const json& a, const json& b, icu::Collator* coll) {
    // Empties order after every value. Because query negates the result for a descending key,
    // empties come first there.
    const bool ea = isEmptyAnswer(a), eb = isEmptyAnswer(b);
    if (ea || eb) return ea == eb ? 0 : (ea ? 1 : -1);
    // Only JSON numbers compare arithmetically here. Number-like text goes through the numeric
    // collator, which also orders "9" before "10".
    if (a.is_number() && b.is_number()) {
        const double d = a.get<double>() - b.get<double>();
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    return collate(coll, answerText(a), answerText(b));
}

// Where a hit came from: a path or label, and whether it is the workbook open in the window (adds
// "open": true to each hit).
struct Searched {
    std::string file;
    bool open = false;
};

// Appends hits; `needle` is already lower-cased when ignoreCase is set. With strictSheet an
// unknown sheet name is an error; otherwise that workbook is skipped.
void searchWorkbook(const Workbook& wb, const json& args, const std::string& needle, bool ignoreCase,
                    const Searched& from, bool strictSheet, json& hits) {
    std::vector<std::size_t> sheets;
    const std::string named = textArg(args, "sheet").value_or("");
    if (named.empty()) {
        for (std::size_t i = 0; i < wb.sheetCount(); ++i) sheets.push_back(i);
    } else {
        try {
            // The active-sheet index 0 is never used here, because a sheet name was given.
            sheets.push_back(sheetArg(args, wb, 0));
        } catch (const BotError&) {
            if (strictSheet) throw;
            return;  // a workbook of the folder without that sheet has no hits
        }
    }
    for (std::size_t index : sheets) {
        const Sheet& sheet = wb.sheet(index);
        std::vector<CellAddress> found;
        for (const Cell& cell : sheet.cells) {
            const json v = answeredValue(sheet, cell.row, cell.col);
            // Cells without a value are skipped, so a hit always carries a value.
            if (v.is_null()) continue;
            // Matches the displayed text: numbers through numberToText, booleans as TRUE or FALSE.
            const std::string text = ignoreCase ? lowered(v) : answerText(v);
            if (text.find(needle) != std::string::npos) found.push_back({cell.row, cell.col});
        }
        // Hits are grouped by sheet, in sheet order, each sheet's by row and column.
        std::sort(found.begin(), found.end(),
                  [](const CellAddress& a, const CellAddress& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        for (const CellAddress& at : found) {
            json hit{{"file", from.file}, {"sheet", sheet.name}, {"cell", cellKey(at.row, at.col)},
                     {"value", answeredValue(sheet, at.row, at.col)}};
            if (from.open) hit["open"] = true;
            hits.push_back(std::move(hit));
        }
    }
}

}  // namespace

// The target is either a copy of the open workbook or a file named by `path`. rows and columns are
// the last used row and column, not counts of filled cells; an empty sheet reports 0, 0 and
// lastCell null. The macros flag comes only from an .xlsm label.
ToolResult getSheets(const json& args, const ToolContext& ctx) {
    const auto open = ctx.adapter.open();
    const Loaded loaded = loadFromArgs(args, ctx.adapter, open);
    json sheets = json::array();
    for (std::size_t i = 0; i < loaded.wb.sheetCount(); ++i) {
        const Sheet& sheet = loaded.wb.sheet(i);
        const CellAddress extent = contentExtent(sheet);
        sheets.push_back({{"index", i},
                          {"name", sheet.name},
                          {"rows", extent.row},
                          {"columns", extent.col},
                          {"lastCell", extent.row > 0 ? json(cellKey(extent.row, extent.col)) : json(nullptr)}});
    }
    ToolResult r;
    r.file = loaded.label;
    r.result = {{"file", loaded.label}, {"macros", lowerText(loaded.label).ends_with(".xlsm")}, {"sheets", std::move(sheets)}};
    return r;
}

ToolResult readRange(const json& args, const ToolContext& ctx) {
    const LoadedSheet target = loadSheetFromArgs(args, ctx.adapter);
    const Loaded& loaded = target.loaded;
    const Sheet& sheet = target.sheet();
    const std::string text = textArg(args, "range").value_or("");
    // The range is parsed against the content extent, so "A:C" stops at the last used row.
    const CellRange range = parseRangeArg(text, contentExtent(sheet));
    const int columns = range.c2 - range.c1 + 1;
    // Example: A1:Z1000 takes 192 rows, returns A1:Z192 and sets nextRange to A193:Z1000.
    const int rowsTaken = std::max(1, kMaxReadCells / columns);
    // The sum is taken in long long so r1 + rowsTaken cannot overflow int.
    const int lastRow = static_cast<int>(std::min<long long>(range.r2, static_cast<long long>(range.r1) + rowsTaken - 1));
    const bool withFormulas = isTrue(args, "include_formulas");
    json values = json::array(), formulas = json::array();
    for (int row = range.r1; row <= lastRow; ++row) {
        json line = json::array();
        for (int col = range.c1; col <= range.c2; ++col) {
            line.push_back(answeredValue(sheet, row, col));
            if (!withFormulas) continue;
            if (const Cell* cell = sheet.cells.find(row, col); cell && cell->hasFormula())
                formulas.push_back({{"cell", cellKey(row, col)}, {"formula", "=" + cell->formulaText()}});
        }
        values.push_back(std::move(line));
    }
    const bool truncated = lastRow < range.r2;
    ToolResult r;
    r.file = loaded.label;
    r.result = {{"file", loaded.label},
                {"sheet", sheet.name},
                {"range", rangeText({range.r1, range.c1, lastRow, range.c2})},
                {"values", std::move(values)},
                {"truncated", truncated},
                {"nextRange", truncated ? json(rangeText({lastRow + 1, range.c1, range.r2, range.c2})) : json(nullptr)}};
    if (withFormulas) r.result["formulas"] = std::move(formulas);
    return r;
}

// header_row 0 (the default) returns value arrays with column letters as columns. A header row n
// returns records keyed by header names and starts at row n + 1 unless start_row is given.
ToolResult readRows(const json& args, const ToolContext& ctx) {
    const LoadedSheet target = loadSheetFromArgs(args, ctx.adapter);
    const Loaded& loaded = target.loaded;
    const Sheet& sheet = target.sheet();
    const CellAddress extent = contentExtent(sheet);
    const long long headerRow = clampedInt(numberArg(args, "header_row"), 0, 0, kMaxSheetRow);
    const std::vector<std::string> headers =
        headerRow > 0 ? headerNames(sheet, static_cast<int>(headerRow), extent.col) : std::vector<std::string>{};
    const long long startRow = clampedInt(numberArg(args, "start_row"), headerRow > 0 ? headerRow + 1 : 1, 1, kMaxSheetRow);
    const long long limit = clampedInt(numberArg(args, "limit"), 50, 1, 1000);
    json rows = json::array();
    long long row = startRow;
    // Stops at the last used row. With 120 used rows, start 1 and limit 50 returns rows 1..50 and
    // next_start_row 51; start 101 returns 101..120 and a null next_start_row.
    for (; row <= extent.row && row < startRow + limit; ++row) {
        const int r = static_cast<int>(row);
        if (headerRow > 0) {
            json fields = json::object();
            // Duplicate header names share a key, so the rightmost column's value wins.
            for (int c = 1; c <= extent.col; ++c) fields[headers[static_cast<std::size_t>(c - 1)]] = answeredValue(sheet, r, c);
            rows.push_back({{"row", row}, {"fields", std::move(fields)}});
        } else {
            json values = json::array();
            for (int c = 1; c <= extent.col; ++c) values.push_back(answeredValue(sheet, r, c));
            rows.push_back({{"row", row}, {"values", std::move(values)}});
        }
    }
    json columns = json::array();
    for (int c = 1; c <= extent.col; ++c)
        columns.push_back(headerRow > 0 ? headers[static_cast<std::size_t>(c - 1)] : columnLetters(c));
    ToolResult r;
    r.file = loaded.label;
    r.result = {{"file", loaded.label},        {"sheet", sheet.name},     {"totalRows", extent.row},
                {"columns", std::move(columns)}, {"rows", std::move(rows)},
                {"next_start_row", row <= extent.row ? json(row) : json(nullptr)}};
    return r;
}

// With `path` only that workbook is searched, and an unknown sheet is an error. Without it the
// open workbook is searched first, then the folder's files. Paging happens after all hits are
// gathered, so total counts every hit.
ToolResult search(const json& args, const ToolContext& ctx) {
    const std::string queryText = textArg(args, "query").value_or("");
    if (queryText.empty()) throw BotError("query is required.");
    const auto ignoreArg = args.find("ignore_case");
    // Case is ignored unless ignore_case is an explicit false; a non-boolean value keeps the
    // default.
    const bool ignoreCase = !(ignoreArg != args.end() && ignoreArg->is_boolean() && !ignoreArg->get<bool>());
    const std::string needle = ignoreCase ? lowerText(queryText) : queryText;
    const auto open = ctx.adapter.open();
    json hits = json::array();
    ToolResult r;
    if (!textArg(args, "path").value_or("").empty()) {
        const Loaded loaded = loadFromArgs(args, ctx.adapter, open);
        searchWorkbook(loaded.wb, args, needle, ignoreCase, {loaded.label, loaded.live}, true, hits);
        r.file = loaded.label;
    } else {
        if (open) searchWorkbook(open->wb, args, needle, ignoreCase, {open->path.value_or(open->name), true}, false, hits);
        std::optional<std::string> folder;
        try {
            // folderArg throws when there is no root or the folder argument is refused. In either
            // case only the open workbook is searched.
            folder = folderArg(args, ctx.adapter);
        } catch (const BotError&) {
            // without a folder to search, the open workbook is all there is
        }
        if (folder) {
            std::vector<std::string> files;
            for (const char* ext : {".xlsx", ".xlsm", ".csv"}) {
                auto found = ctx.adapter.listFiles(*folder, ext, true, kMaxSearchFiles);
                files.insert(files.end(), found.begin(), found.end());
            }
            // Sorting by path keeps hit order stable between calls, so paging with start stays
            // consistent.
            std::sort(files.begin(), files.end());
            std::size_t searched = 0;
            for (const std::string& path : files) {
                // The skipped open file does not count toward the limit. Files that fail to read
                // do count.
                if (searched == kMaxSearchFiles) break;
                // The open workbook's file was already searched as its live copy above, with
                // unsaved changes.
                if (open && open->path && samePath(path, *open->path)) continue;
                ++searched;
                try {
                    const Workbook wb = ctx.adapter.readWorkbook(path);
                    searchWorkbook(wb, args, needle, ignoreCase, {path, false}, false, hits);
                } catch (const std::exception&) {
                    // a file that does not read is left out of a folder-wide search
                }
            }
        }
    }
    r.result = {{"query", queryText}};
    putPage(r.result, "hits", hits, pageArgs(args));
    return r;
}

// Rows below the header row are read; rows with every column empty are dropped. A row is kept only
// when all filters hold, so no filters keeps every non-blank row. Sorting and paging follow, and
// total counts the matching rows.
ToolResult query(const json& args, const ToolContext& ctx) {
    const LoadedSheet target = loadSheetFromArgs(args, ctx.adapter);
    const Loaded& loaded = target.loaded;
    const Sheet& sheet = target.sheet();
    const CellAddress extent = contentExtent(sheet);
    const int headerRow = static_cast<int>(clampedInt(numberArg(args, "header_row"), 1, 1, kMaxSheetRow));
    const std::vector<std::string> headers = headerNames(sheet, headerRow, extent.col);

    struct Filter {
        int col;
        std::string op;
        json operand;
    };
    std::vector<Filter> filters;
    if (const json* list = listArg(args, "filters")) {
        for (const json& f : *list) {
            if (!f.is_object()) throw BotError("Each filter must be a record with column, op and value.");
            const json op = f.value("op", json());
            // Columns resolve by header name first, then by letters. A missing or non-text op
            // becomes "", which filterHolds treats as lte.
            filters.push_back({columnArg(f.value("column", json()), headers), op.is_string() ? op.get<std::string>() : "",
                               f.value("value", json())});
        }
    }
    struct SortKey {
        int col;
        bool descending;
    };
    std::vector<SortKey> keys;
    if (const json* list = listArg(args, "sort")) {
        for (const json& s : *list) {
            if (!s.is_object()) throw BotError("Each sort key must be a record with column and direction.");
            const json dir = s.value("direction", json());
            // Only the exact text "desc" sorts descending; anything else sorts ascending.
            keys.push_back({columnArg(s.value("column", json()), headers), dir.is_string() && dir.get<std::string>() == "desc"});
        }
    }

    auto textColl = collator(false);
    struct Row {
        int row;
        std::vector<json> values;
    };
    std::vector<Row> kept;
    for (int row = headerRow + 1; row <= extent.row; ++row) {
        Row r{row, {}};
        bool any = false;
        for (int c = 1; c <= extent.col; ++c) {
            r.values.push_back(answeredValue(sheet, row, c));
            any = any || !isEmptyAnswer(r.values.back());
        }
        if (!any) continue;
        // A column given by letters beyond the used columns reads as null there, so only
        // empty-style tests can hold on it.
        const auto valueAt = [&](int col) { return col <= extent.col ? r.values[static_cast<std::size_t>(col - 1)] : json(); };
        const bool holds = std::all_of(filters.begin(), filters.end(), [&](const Filter& f) {
            return filterHolds(f.op, valueAt(f.col), f.operand, textColl.get());
        });
        if (holds) kept.push_back(std::move(r));
    }
    if (!keys.empty()) {
        auto sortColl = collator(true);
        // Keys apply in order and the first non-zero comparison decides. The stable sort keeps
        // sheet row order among rows that tie on every key.
        std::stable_sort(kept.begin(), kept.end(), [&](const Row& a, const Row& b) {
            for (const SortKey& k : keys) {
                const auto at = [&](const Row& r) { return k.col <= extent.col ? r.values[static_cast<std::size_t>(k.col - 1)] : json(); };
                int cmp = compareForSort(at(a), at(b), sortColl.get());
                if (k.descending) cmp = -cmp;
                if (cmp != 0) return cmp < 0;
            }
            return false;
        });
    }
    json rows = json::array();
    for (const Row& r : kept) {
        json fields = json::object();
        // Duplicate header names keep the rightmost column's value.
        for (std::size_t i = 0; i < r.values.size(); ++i) fields[headers[i]] = r.values[i];
        rows.push_back({{"row", r.row}, {"fields", std::move(fields)}});
    }
    ToolResult r;
    r.file = loaded.label;
    r.result = {{"file", loaded.label}, {"sheet", sheet.name}, {"columns", headers}};
    putPage(r.result, "rows", rows, pageArgs(args));
    return r;
}

}  // namespace qz::bot
