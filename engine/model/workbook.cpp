/*
 * Implements the edits and lookups on the in-memory workbook: typed cell input, style interning,
 * merges, sheet lookup by name, and the view extent of a sheet read from a file. Typed text enters
 * through setCellInput. The workbook overload may choose a number format and intern a style for
 * it. It then calls the sheet overload, which ensures the cell, hands the text to enterCellInput
 * and marks the cell dirty. Each merge edit keeps mergeMaster in step with merges by rebuilding
 * it, and sets dirtyMerges. Name lookups use the byName_ index and fall back to a scan when that
 * index is stale.
 */
#include "engine/model/workbook.h"
#include "engine/model/cell_input.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "engine/model/numeric_text.h"

namespace qz {

// Equal styles share one id: this returns the first style whose styleKey matches. Otherwise it
// appends the style and sets stylesDirty. Every existing key is recomputed on each call.
int internStyle(Workbook& wb, const CellStyle& style) {
    std::string key = styleKey(style);
    for (std::size_t i = 0; i < wb.styles.size(); ++i)
        if (styleKey(wb.styles[i]) == key) return static_cast<int>(i);
    wb.styles.push_back(style);
    wb.stylesDirty = true;
    return static_cast<int>(wb.styles.size() - 1);
}

// The first column format whose span holds col decides the result, so a matching format with no
// style gives 0 even if a later one has a style.
int storedStyleId(const Sheet& sheet, int row, int col) {
    if (const Cell* c = sheet.cells.find(row, col)) return c->styleId;
    for (const auto& cf : sheet.columns.get())
        if (col >= cf.min && col <= cf.max) return cf.styleId.value_or(0);
    return 0;
}

// ---- cells ----------------------------------------------------------------

Cell& ensureCell(Sheet& sheet, int row, int col, int styleId) { return sheet.cells.ensure(row, col, styleId); }

// Addresses packAddress cannot pack are never recorded, so isCellDirty answers false for them.
// Checking count before mut() means a cell that is already marked does not detach a shared set.
void markCellDirty(Sheet& sheet, int row, int col) {
    auto key = packAddress(row, col);
    if (!key) return;
    if (!sheet.dirtyCells) sheet.dirtyCells.emplace();
    if (!sheet.dirtyCells->get().count(*key)) sheet.dirtyCells->mut().insert(*key);
}

bool Sheet::isCellDirty(int row, int col) const {
    auto key = packAddress(row, col);
    return key && dirtyCells && dirtyCells->get().count(*key);
}

// With a styleId, a new cell is created in that style and an existing cell is restyled. Without
// one, an existing cell keeps its style and a new cell gets 0.
Cell& setCellInput(Sheet& sheet, int row, int col, const std::string& text, std::optional<int> styleId) {
    Cell& cell = ensureCell(sheet, row, col, styleId.value_or(0));
    if (styleId) cell.styleId = *styleId;
    enterCellInput(cell, text);
    markCellDirty(sheet, row, col);
    return cell;
}

void enterCellInput(Cell& cell, const std::string& text) {
    // "=" with nothing after it is no formula: a package could not carry it
    // (an empty formula reads back as none), so it stays the text typed.
    if (!text.empty() && text[0] == '=' && text.find_first_not_of(" \t\r\n", 1) != std::string::npos) {
        // A constant's typed value is no stored result of the new formula.
        if (!cell.hasFormula()) cell.cached.reset();
        // The text after "=" is stored, so "=A1+1" sets "A1+1". A cell that already had a formula
        // keeps its stored result.
        cell.setFormula(text.substr(1));
    } else if (text.empty()) {
        cell.clearFormula();
        cell.value = CellValue::null();
        cell.cached = CellValue::null();
    } else if (auto n = typedNumberValue(text); n && n->numFmt.empty()) {
        cell.clearFormula();
        cell.value = CellValue::number(n->value);
        cell.cached = cell.value;
    } else {
        cell.clearFormula();
        cell.value = CellValue::text(text);
        cell.cached = cell.value;
    }
}

Cell& setCellInput(Workbook& wb, std::size_t sheetIndex, int row, int col, const std::string& text) {
    Sheet& sheet = wb.mutSheet(sheetIndex);
    // Empty text and text starting with "=" are never read as numbers, so they pass straight to
    // the sheet overload.
    auto n = text.empty() || text[0] == '=' ? std::nullopt : typedNumberValue(text);
    if (!n || n->numFmt.empty()) return setCellInput(sheet, row, col, text);
    int id = storedStyleId(sheet, row, col);
    // An id outside styles falls back to 0, so the indexing below stays in range. This requires
    // styles to be non-empty.
    if (id < 0 || static_cast<std::size_t>(id) >= wb.styles.size()) id = 0;
    // A format the cell already has is the author's choice and stays.
    if (wb.styles[static_cast<std::size_t>(id)].numFmt == "General") {
        CellStyle shown = wb.styles[static_cast<std::size_t>(id)];
        shown.numFmt = n->numFmt;
        shown.numFmtId = n->numFmtId;
        // Interning lets repeated amounts with the same format in General cells reuse one style
        // id.
        id = internStyle(wb, shown);
    }
    // The value is passed as plain number text together with the chosen id, so the sheet overload
    // applies the style even to a cell that already exists.
    return setCellInput(sheet, row, col, numberToText(n->value), id);
}

// Any cell covered by a merge, other than its top-left cell, counts as content whatever it stores.
// Otherwise only a formula or a non-blank value counts; a cached result alone does not.
bool hasContent(const Sheet& sheet, int row, int col) {
    if (auto tl = sheet.mergeTopLeft(row, col); tl && !(tl->row == row && tl->col == col)) return true;
    const Cell* c = sheet.cells.find(row, col);
    if (!c) return false;
    return c->hasFormula() || !c->value.isBlank();
}

// This reads the index that rebuildMergeMaster builds, so it is only current if merges were not
// edited without a rebuild.
std::optional<CellAddress> Sheet::mergeTopLeft(long long row, long long col) const {
    return mergeMaster->find(row, col);
}

// ---- merges ---------------------------------------------------------------

namespace {
// Closed-interval overlap in which shared edges count: A1:B2 meets B2:C3. The corners of a are
// normalised; callers pass the query already ordered.
bool meets(const CellRange& a, int r1, int c1, int r2, int c2) {
    int ar1 = std::min(a.r1, a.r2), ar2 = std::max(a.r1, a.r2), ac1 = std::min(a.c1, a.c2), ac2 = std::max(a.c1, a.c2);
    return ar1 <= r2 && r1 <= ar2 && ac1 <= c2 && c1 <= ac2;
}
}  // namespace

void rebuildMergeMaster(Sheet& sheet) { sheet.mergeMaster.set(MergeIndex(sheet.merges.get())); }

// Removes every merge that overlaps the rectangle even partly, so unmerging C3 removes a merge
// A1:D4. The index is rebuilt only if something was removed, but dirtyMerges is set either way.
void unmergeCells(Sheet& sheet, int r1, int c1, int r2, int c2) {
    int nr1 = std::min(r1, r2), nr2 = std::max(r1, r2), nc1 = std::min(c1, c2), nc2 = std::max(c1, c2);
    const auto& ms = sheet.merges.get();
    bool any = std::any_of(ms.begin(), ms.end(), [&](const CellRange& m) { return meets(m, nr1, nc1, nr2, nc2); });
    if (any) {
        auto& list = sheet.merges.mut();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const CellRange& m) { return meets(m, nr1, nc1, nr2, nc2); }),
                   list.end());
        rebuildMergeMaster(sheet);
    }
    sheet.dirtyMerges = true;
}

// A one-cell range is ignored. Merges overlapping the new one are removed first, so stored merges
// never overlap.
void mergeCells(Sheet& sheet, CellRange range) {
    CellRange r{std::min(range.r1, range.r2), std::min(range.c1, range.c2), std::max(range.r1, range.r2),
                std::max(range.c1, range.c2)};
    if (r.r1 == r.r2 && r.c1 == r.c2) return;
    unmergeCells(sheet, r.r1, r.c1, r.r2, r.c2);
    sheet.merges.mut().push_back(r);
    rebuildMergeMaster(sheet);
    sheet.dirtyMerges = true;
}

// ---- workbook -------------------------------------------------------------

namespace {
std::string lower(const std::string& s) {
    std::string o = s;
    for (auto& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return o;
}
}  // namespace

const Sheet* Workbook::sheetByName(const std::string& n) const {
    auto i = sheetIndexByName(n);
    return i ? &sheet(*i) : nullptr;
}

// A hit in the index counts only if the sheet at that position still has the name.
std::optional<std::size_t> Workbook::sheetIndexByName(const std::string& n) const {
    auto it = byName_.find(n);
    if (it != byName_.end() && it->second < sheets.size() && sheets[it->second]->name == n) return it->second;
    // The index may be stale between a rename and the next rebuild: fall back to a scan.
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i]->name == n) return i;
    return std::nullopt;
}

std::optional<std::size_t> Workbook::findSheet(const std::string& n) const {
    if (auto i = sheetIndexByName(n)) return i;
    // Letter case ignored: ASCII folding plus exact comparison of the rest.
    std::string ln = lower(n);
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (lower(sheets[i]->name) == ln) return i;
    return std::nullopt;
}

Sheet* Workbook::mutSheetByName(const std::string& n) {
    auto i = sheetIndexByName(n);
    return i ? &mutSheet(*i) : nullptr;
}

// emplace keeps the first position for duplicate names, matching the scan in sheetIndexByName,
// which also finds the earliest sheet.
void Workbook::rebuildSheetIndex() {
    byName_.clear();
    for (std::size_t i = 0; i < sheets.size(); ++i) byName_.emplace(sheets[i]->name, i);
}

Sheet newSheet(const std::string& name) {
    Sheet s;
    s.name = name;
    return s;
}

Sheet cloneSheet(const Sheet& sheet) { return sheet; }  // copy-on-write members share until written

Workbook cloneWorkbook(const Workbook& wb) { return wb; }

// The default style goes in at id 0, which storedStyleId and the workbook overload of setCellInput
// use as their fallback. The index is built so name lookups hit at once.
Workbook newWorkbook(const std::string& name) {
    Workbook wb;
    wb.name = name;
    wb.sheets.emplace_back(newSheet("Sheet1"));
    wb.styles = {defaultCellStyle()};
    wb.theme = defaultTheme();
    wb.activeIndex = 0;
    wb.dirty = true;
    wb.rebuildSheetIndex();
    return wb;
}

// Merges and conditional-format ranges raise the extent only when they start at most two columns
// past the data; charts always raise it. One spare column and two spare rows are added, with at
// least 8 columns and 20 rows. Data reaching E10 gives 8 and 20; data reaching L30 gives 13 and
// 32.
void sheetExtent(Sheet& sheet) {
    int maxRow = 1, maxCol = 1;
    for (const Cell& c : sheet.cells) {
        bool content = c.hasFormula() || (c.cached && !c.cached->isBlank()) || !c.value.isBlank();
        if (!content) continue;
        maxRow = std::max(maxRow, c.row);
        maxCol = std::max(maxCol, c.col);
    }
    auto raise = [&](const CellRange& r) {
        // With data up to column 3, a range starting in column 5 counts and one starting in column
        // 6 does not.
        if (r.c1 <= maxCol + 2) {
            maxRow = std::max(maxRow, r.r2);
            maxCol = std::max(maxCol, r.c2);
        }
    };
    for (const auto& m : sheet.merges.get()) raise(m);
    for (const auto& rule : sheet.cf.get())
        for (const auto& r : rule.ranges) raise(r);
    for (const auto& ch : sheet.charts.get()) {
        maxRow = std::max(maxRow, ch.to.row + 1);
        maxCol = std::max(maxCol, ch.to.col + 1);
    }
    // No upper cap: data anywhere in a file must stay reachable.
    sheet.viewMaxCol = std::max(maxCol + 1, 8);
    sheet.viewMaxRow = std::max(maxRow + 2, 20);
}

}  // namespace qz
