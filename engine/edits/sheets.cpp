/*
 * Applies sheet-level edits to a workbook: rename, insert, duplicate, delete, move and tab color.
 * Each returns false without changing anything when the index or name is refused. The edits that
 * change sheet order end in renumber. Renaming rewrites references on every sheet, in formulas,
 * list-validation sources and chart series, plus defined names and tables, before the name itself
 * changes.
 */
#include "engine/edits/sheets.h"

#include "engine/edits/defined_names.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

#include "engine/edits/refshift.h"
#include "engine/edits/structure.h"
#include "engine/model/text_trim.h"

namespace qz {

namespace {

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    // Uses ICU case folding, so non-ASCII letters also compare without case.
    return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool nameTaken(const Workbook& wb, const std::string& name) {
    // An exact comparison, used only to pick unused generated names.
    for (const auto& s : wb.sheets)
        if (s->name == name) return true;
    return false;
}

// Rewrites each sheet's index to its position, pulls activeIndex back into range, rebuilds the
// name index and marks the workbook dirty.
void renumber(Workbook& wb) {
    for (std::size_t i = 0; i < wb.sheetCount(); ++i)
        if (wb.sheet(i).index != static_cast<int>(i)) wb.mutSheet(i).index = static_cast<int>(i);
    // After the last sheet is removed while active, the new last sheet becomes active.
    if (wb.activeIndex >= static_cast<int>(wb.sheetCount())) wb.activeIndex = static_cast<int>(wb.sheetCount()) - 1;
    wb.rebuildSheetIndex();
    wb.dirty = true;
}

// Every reference naming the sheet takes its new name.
void renameReferences(Workbook& wb, std::size_t index, const std::string& newName) {
    // The target carries the old name, which is still in place while references are matched.
    SheetTarget target{&wb, index, wb.sheet(index).name};
    for (std::size_t j = 0; j < wb.sheetCount(); ++j) {
        const Sheet& s = wb.sheet(j);
        // Changes are collected by slot first, so a mutable sheet is requested only when something
        // changed.
        std::vector<std::pair<std::size_t, std::string>> cells;
        // Only formulas containing "!" can hold qualified references, so the rest are skipped.
        for (auto it = s.cells.begin(); it != s.cells.end(); ++it)
            if (it->formula && it->formula.get()->text().find('!') != std::string::npos)
                if (auto r = renameSheetReferences(it->formulaText(), target, newName))
                    cells.emplace_back(it.slot(), std::move(*r));
        // Works on a copy of the validations, stored back only if one changed.
        std::vector<ListValidation> validations = s.validations.get();
        bool validationsChanged = false;
        for (auto& v : validations)
            if (validationSourceIsReference(v.source))
                if (auto r = renameSheetReferences(v.source, target, newName)) {
                    v.source = std::move(*r);
                    validationsChanged = true;
                }
        std::vector<SheetChart> charts = s.charts.get();
        bool chartsChanged = false;
        for (auto& ch : charts)
            for (auto& se : ch.series)
                for (auto* ref : {&se.titleRef, &se.catRef, &se.valRef})
                    if (*ref)
                        if (auto r = renameSheetReferences(**ref, target, newName)) {
                            *ref = std::move(*r);
                            chartsChanged = true;
                        }
        if (cells.empty() && !validationsChanged && !chartsChanged) continue;
        Sheet& m = wb.mutSheet(j);
        for (auto& [slot, text] : cells) {
            Cell* c = m.cells.mutAtSlot(slot);
            c->setFormula(std::move(text));
            markCellDirty(m, c->row, c->col);
        }
        if (validationsChanged) {
            m.validations.set(std::move(validations));
            m.dirtyValidations = true;
        }
        if (chartsChanged) m.charts.set(std::move(charts));
    }
}

}  // namespace

bool renameSheet(Workbook& wb, std::size_t index, const std::string& name) {
    if (index >= wb.sheetCount()) return false;
    std::string trimmed(trimUnicodeSpace(name));
    if (trimmed.empty()) return false;
    // Other sheets are compared without case. Changing only the case of this sheet's own name
    // passes, such as "sheet1" to "Sheet1", while an identical name is refused just below.
    for (std::size_t i = 0; i < wb.sheetCount(); ++i)
        if (i != index && sameIgnoringCase(wb.sheet(i).name, trimmed)) return false;
    if (trimmed == wb.sheet(index).name) return false;
    // References and defined names are rewritten before the rename, because they match on the
    // current name.
    renameReferences(wb, index, trimmed);
    renameSheetInDefinedNames(wb, wb.sheet(index).name, index, trimmed);
    if (wb.tables) {
        std::vector<TableDef> tables = *wb.tables;
        for (TableDef& t : tables)
            if (t.sheet == wb.sheet(index).name) t.sheet = trimmed;
        wb.tables = std::make_shared<const std::vector<TableDef>>(std::move(tables));
    }
    wb.mutSheet(index).name = trimmed;
    wb.rebuildSheetIndex();
    wb.dirty = true;
    return true;
}

bool insertSheet(Workbook& wb, std::size_t index) {
    if (wb.sheetCount() == 0) return false;
    // An index past the end means the last sheet. The new sheet goes after it and copies its
    // layout and view settings but not its cells.
    if (index >= wb.sheetCount()) index = wb.sheetCount() - 1;
    const Sheet& from = wb.sheet(index);
    Sheet s = newSheet();
    s.columns = from.columns;
    s.showGridLines = from.showGridLines;
    s.zoom = from.zoom;
    s.defaultColWidth = from.defaultColWidth;
    s.defaultRowHeight = from.defaultRowHeight;
    s.viewMaxRow = from.viewMaxRow;
    s.viewMaxCol = from.viewMaxCol;
    s.freezeRow = from.freezeRow;
    s.freezeCol = from.freezeCol;
    s.tabColor = from.tabColor;
    s.pageSetup = from.pageSetup;
    // Numbering starts at count + 1: with three sheets it tries "Sheet4", then "Sheet5" if that is
    // taken.
    std::size_t n = wb.sheetCount() + 1;
    while (nameTaken(wb, "Sheet" + std::to_string(n))) ++n;
    s.name = "Sheet" + std::to_string(n);
    s.dirtyStructure = true;
    wb.sheets.insert(wb.sheets.begin() + static_cast<std::ptrdiff_t>(index) + 1, Cow<Sheet>(std::move(s)));
    renumber(wb);
    return true;
}

bool duplicateSheet(Workbook& wb, std::size_t index) {
    if (index >= wb.sheetCount()) return false;
    Sheet s = cloneSheet(wb.sheet(index));
    // The copy of "Data" is named "Data (2)", or "Data (3)" if that is taken.
    std::size_t n = 2;
    while (nameTaken(wb, s.name + " (" + std::to_string(n) + ")")) ++n;
    s.name = s.name + " (" + std::to_string(n) + ")";
    s.dirtyStructure = true;
    wb.sheets.insert(wb.sheets.begin() + static_cast<std::ptrdiff_t>(index) + 1, Cow<Sheet>(std::move(s)));
    renumber(wb);
    return true;
}

bool deleteSheet(Workbook& wb, std::size_t index) {
    // The last remaining sheet cannot be deleted.
    if (wb.sheetCount() <= 1 || index >= wb.sheetCount()) return false;
    wb.sheets.erase(wb.sheets.begin() + static_cast<std::ptrdiff_t>(index));
    renumber(wb);
    return true;
}

bool moveSheet(Workbook& wb, std::size_t from, std::size_t to) {
    if (from >= wb.sheetCount() || to >= wb.sheetCount() || from == to) return false;
    const auto first = wb.sheets.begin();
    const auto at = [&](std::size_t i) { return first + static_cast<std::ptrdiff_t>(i); };
    // Moving from 1 to 3 turns [a,b,c,d] into [a,c,d,b]. Moving from 3 to 1 turns it into
    // [a,d,b,c].
    if (from < to) std::rotate(at(from), at(from + 1), at(to + 1));
    else std::rotate(at(to), at(from), at(from + 1));
    renumber(wb);
    return true;
}

bool setTabColor(Workbook& wb, std::size_t index, const std::optional<std::string>& color) {
    if (index >= wb.sheetCount()) return false;
    Sheet& s = wb.mutSheet(index);
    // An empty optional clears the tab color.
    s.tabColor = color;
    s.dirtyStructure = true;
    wb.dirty = true;
    return true;
}

}  // namespace qz
