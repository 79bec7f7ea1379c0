/*
 * Finds tables and their columns by name, or the table holding a cell. Names are compared ASCII
 * case-insensitively; column names also lose carriage returns on both sides, so a header stored
 * with "\n" matches a formula's "\r\n". Lookups return a pointer into the shared vector or null
 * when tables is null or nothing matches, and the first match in vector order wins.
 */
#include "engine/model/tables.h"

#include "engine/model/ascii_case.h"

namespace qz {

namespace {

// Line breaks in headers are written "\n" in a part and often "\r\n" in formulas.
std::string withoutReturns(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out += c;
    return out;
}

}  // namespace

// The result is a 0-based position in columns.
std::optional<int> TableDef::column(std::string_view columnName) const {
    const std::string wanted = withoutReturns(columnName);
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (ascii::equalsIgnoreCase(withoutReturns(columns[i]), wanted)) return static_cast<int>(i);
    return std::nullopt;
}

const TableDef* findTable(const TablesPtr& tables, std::string_view name) {
    if (!tables) return nullptr;
    for (const TableDef& t : *tables)
        if (ascii::equalsIgnoreCase(t.name, name)) return &t;
    return nullptr;
}

// The sheet name must match exactly, letter case included, and the cell must lie inside ref as
// stored.
const TableDef* tableAt(const TablesPtr& tables, std::string_view sheet, long long row, long long col) {
    if (!tables) return nullptr;
    for (const TableDef& t : *tables)
        if (t.sheet == sheet && row >= t.ref.r1 && row <= t.ref.r2 && col >= t.ref.c1 && col <= t.ref.c2) return &t;
    return nullptr;
}

}  // namespace qz
