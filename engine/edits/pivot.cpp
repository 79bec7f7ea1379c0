/*
 * Builds a two-column summary of a table, grouping its rows by one column and aggregating another.
 * The table's first row holds headers; pivotSummary gathers rows under trimmed, non-empty group
 * keys, each with a row count and the numbers found, orders keys by collation ignoring case, and
 * formats each figure as text. insertPivotSummary writes those strings below the table as typed
 * input, and pivotColumnNames gives the labels for choosing columns.
 */
#include "engine/edits/pivot.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "engine/formula/criteria.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/selection.h"
#include "engine/model/text_trim.h"

namespace qz {

namespace {

std::string cellText(const Sheet& sheet, int row, int col) {
    const Cell* c = sheet.cells.find(row, col);
    // A missing cell reads as empty text.
    return c ? toTextOrCode(c->value) : std::string();
}

// A value cell as a number: booleans count 1 and 0, text reads as an amount
// once "$" and "," are dropped; anything else is no number.
std::optional<double> pivotNumber(const Sheet& sheet, int row, int col) {
    const Cell* c = sheet.cells.find(row, col);
    if (!c) return std::nullopt;
    const CellValue& v = c->value;
    // Infinite or NaN numbers are not counted as numbers.
    if (v.isNumber()) return std::isfinite(v.asNumber()) ? std::optional<double>(v.asNumber()) : std::nullopt;
    if (v.isBoolean()) return v.asBoolean() ? 1.0 : 0.0;
    if (!v.isText()) return std::nullopt;
    std::string plain;
    // "$" and "," are dropped anywhere, so "$1,200" reads as 1200.
    for (char ch : v.asText())
        if (ch != '$' && ch != ',') plain += ch;
    return numericTextValue(trimSpace(plain));
}

struct Group {
    int rows = 0;
    std::vector<double> numbers;
};

double figure(const Group& g, PivotKind kind) {
    // Count counts every keyed row, numeric or not; the others use only the numbers, and give 0
    // when there are none. Values 3, "x", 5 give count 3, sum 8, average 4.
    if (kind == PivotKind::Count) return g.rows;
    if (g.numbers.empty()) return 0;
    switch (kind) {
        case PivotKind::Min: return *std::min_element(g.numbers.begin(), g.numbers.end());
        case PivotKind::Max: return *std::max_element(g.numbers.begin(), g.numbers.end());
        default: break;
    }
    double sum = 0;
    for (double x : g.numbers) sum += x;
    return kind == PivotKind::Average ? sum / static_cast<double>(g.numbers.size()) : sum;
}

}  // namespace

const char* pivotKindLabel(PivotKind kind) {
    switch (kind) {
        case PivotKind::Sum: return "Sum";
        case PivotKind::Count: return "Count";
        case PivotKind::Average: return "Average";
        case PivotKind::Min: return "Min";
        case PivotKind::Max: return "Max";
    }
    // Reached only for a kind outside the listed enumerators.
    return "Sum";
}

const std::vector<PivotKind>& pivotKinds() {
    // Built once, in the order kinds are offered.
    static const std::vector<PivotKind> all{PivotKind::Sum, PivotKind::Count, PivotKind::Average, PivotKind::Min,
                                            PivotKind::Max};
    return all;
}

std::vector<std::string> pivotColumnNames(const Sheet& sheet, const CellRange& t) {
    const CellRange table = normalizeRange(t);
    std::vector<std::string> names;
    for (int col = table.c1; col <= table.c2; ++col) {
        std::string name = cellText(sheet, table.r1, col);
        // An empty header falls back to the header cell's address.
        names.push_back(name.empty() ? cellKey(table.r1, col) : name);
    }
    return names;
}

std::vector<std::vector<std::string>> pivotSummary(const Sheet& sheet, const CellRange& t, const PivotRequest& request) {
    const CellRange table = normalizeRange(t);
    std::string groupHeader = cellText(sheet, table.r1, request.groupCol);
    std::string valueHeader = cellText(sheet, table.r1, request.valueCol);
    if (groupHeader.empty()) groupHeader = "Row";
    if (valueHeader.empty()) valueHeader = "Value";
    std::vector<std::vector<std::string>> out{
        {groupHeader, std::string(pivotKindLabel(request.kind)) + " of " + valueHeader}};

    // A whole-column selection reaches a million rows; past the last cell there are no keys.
    int lastRow = table.r1;
    // Only stored cells in the group and value columns extend the scan; it starts at the header
    // row, so with no data nothing is grouped.
    for (const Cell& c : sheet.cells)
        if (c.row > lastRow && (c.col == request.groupCol || c.col == request.valueCol)) lastRow = c.row;
    std::map<std::string, Group> groups;
    for (int row = table.r1 + 1; row <= std::min(table.r2, lastRow); ++row) {
        // Keys are trimmed of Unicode space and blank keys skipped, so those rows count nowhere;
        // equal keys share one group, while keys differing only in case stay separate.
        const std::string key(trimUnicodeSpace(cellText(sheet, row, request.groupCol)));
        if (key.empty()) continue;
        Group& g = groups[key];
        ++g.rows;
        if (auto x = pivotNumber(sheet, row, request.valueCol)) g.numbers.push_back(*x);
    }
    std::vector<const std::pair<const std::string, Group>*> ordered;
    for (const auto& entry : groups) ordered.push_back(&entry);
    // Keys equal to the collation (letter case aside) keep their byte order.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto* a, const auto* b) { return collateIgnoringCase(a->first, b->first) < 0; });
    // Each figure is written through numberToText.
    for (const auto* entry : ordered) out.push_back({entry->first, numberToText(figure(entry->second, request.kind))});
    return out;
}

void insertPivotSummary(Sheet& sheet, const CellRange& t, const std::vector<std::vector<std::string>>& summary) {
    const CellRange table = normalizeRange(t);
    for (std::size_t i = 0; i < summary.size(); ++i)
        for (std::size_t j = 0; j < summary[i].size(); ++j) {
            // The summary starts two rows below the table's last row, at its first column: a table
            // on rows 1–10 puts the header row at 12. Long long keeps the sum from overflowing,
            // and cells off the sheet are skipped.
            const long long row = table.r2 + 2LL + static_cast<long long>(i), col = table.c1 + static_cast<long long>(j);
            if (onSheet(row, col)) setCellInput(sheet, static_cast<int>(row), static_cast<int>(col), summary[i][j]);
        }
}

}  // namespace qz
