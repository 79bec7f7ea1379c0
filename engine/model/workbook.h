// The in-memory workbook and its sheets, and the operations on cells, styles
// and merges. The records they hold are in cell_style.h, sheet_records.h and
// links.h.
//
// Copies are cheap: a Workbook holds its sheets and large lists through
// copy-on-write holders (Cow), so cloneWorkbook copies pointers and each
// write detaches only what it touches. Read through the const accessors;
// write through mutSheet() / .mut().
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/model/cell_style.h"
#include "engine/model/cellstore.h"
#include "engine/model/cow.h"
#include "engine/model/defined_names.h"
#include "engine/model/links.h"
#include "engine/model/merge_index.h"
#include "engine/model/sheet_records.h"
#include "engine/model/structural_shift.h"
#include "engine/model/tables.h"
#include "engine/model/value.h"

namespace qz {

// ---- sheet and workbook ----------------------------------------------------

// Whole rows and columns inserted and deleted on a sheet, in order, since the
// workbook's source bytes were read. The package writer replays them on what
// it keeps of a worksheet part as written (validations the model does not
// hold, hyperlinks). The log names the bytes it is relative to: once the
// workbook takes other source bytes (a save hands it the written package) the
// log no longer applies, and the next structural edit starts a new one.
struct ShiftLog {
    std::weak_ptr<const std::string> source;
    std::vector<StructuralShift> shifts;
};

struct Sheet {
    std::string name = "Sheet1";
    int index = 0;
    // Package path of the worksheet part the sheet was read from (absent for
    // sheets made since). Copies keep it; the package writer uses it to find
    // a sheet's part across renames, moves and deletions of other sheets.
    std::optional<std::string> sourcePart;
    // False for a sheet read from a part that holds no cells (a chart or
    // dialog sheet): the model keeps none of it, the writer keeps its part as
    // it came, so a cell typed there would not be saved.
    bool holdsCells = true;
    Cow<std::vector<ColumnFormat>> columns;
    Cow<std::map<int, RowFormat>> rows;
    CellStore cells;
    Cow<std::vector<CellRange>> merges;
    // For every cell inside a merge (top-left included), the merge's top-left
    // cell; rebuilt from `merges` whenever they change (rebuildMergeMaster).
    Cow<MergeIndex> mergeMaster;
    Cow<std::vector<ConditionalFormat>> cf;
    Cow<std::vector<SheetChart>> charts;
    Cow<std::vector<ListValidation>> validations;
    bool showGridLines = true;
    double zoom = 100;
    double defaultColWidth = 10;
    double defaultRowHeight = 15;
    int viewMaxRow = 40;
    int viewMaxCol = 16;
    int freezeRow = 0;
    int freezeCol = 0;
    std::optional<CellRange> autoFilter;
    std::optional<std::string> tabColor;
    std::optional<PageSetup> pageSetup;
    Cow<ShiftLog> shiftLog;
    // Cells changed since the workbook was read (packed addresses). Absent = none.
    std::optional<Cow<std::unordered_set<std::uint64_t>>> dirtyCells;
    bool dirtyCols = false, dirtyRows = false, dirtyMerges = false, dirtyStructure = false, dirtyCf = false,
         dirtyValidations = false, dirtyDrawings = false;

    // The merge's top-left cell when (row, col) lies inside a merge.
    std::optional<CellAddress> mergeTopLeft(long long row, long long col) const;
    bool isCellDirty(int row, int col) const;
};

class Workbook;
using WorkbookPtr = std::shared_ptr<const Workbook>;
struct RecalcMemo;  // engine/recalc/memo.h

class Workbook {
public:
    std::string name = "Untitled.xlsx";
    std::vector<Cow<Sheet>> sheets;
    std::vector<CellStyle> styles{defaultCellStyle()};
    // Set when style ids are not the cellXfs indices of the source package's
    // styles part (see StylePartIndex); the package writer translates them.
    std::shared_ptr<const StylePartIndex> stylePart;
    ThemeColors theme;
    // What CELL("filename") returns for a sheet; absent = the workbook's name.
    std::function<std::string(const std::string& sheetName)> filenameForCellFn;
    int activeIndex = 0;
    // Serial day numbers count from 1904-01-01 (day 0) instead of 1899-12-30.
    bool date1904 = false;
    // The names the workbook part defines; none when it defines none.
    DefinedNamesPtr definedNames;
    // The tables of its sheets, as their parts define them; none when there are none.
    TablesPtr tables;
    std::shared_ptr<const std::string> sourceBytes;
    std::optional<std::string> sourcePath;
    std::optional<std::vector<ExternalLink>> externalLinks;
    // Cells the open left out because their address is not one or lies past
    // the sheet's edge; the window reports the number.
    std::size_t skippedCells = 0;
    std::optional<std::map<std::string, WorkbookPtr>> externalBooks;
    std::optional<std::string> externalMode;  // pending, cached, live
    bool externalLinksDirty = false;
    bool dirty = false;
    bool stylesDirty = false;
    std::optional<MatchReport> match;
    // What the last recalculation of this workbook learned (its state right
    // after the pass, dependencies, chain heights), so the recalculation after
    // the next edit can skip what cannot change. Copies carry it; it describes
    // the workbook as that pass left it, never a later state. Defined by the
    // recalculation layer.
    std::shared_ptr<const RecalcMemo> recalcMemo;

    std::string filenameForCell(const std::string& sheetName) const {
        return filenameForCellFn ? filenameForCellFn(sheetName) : name;
    }

    // Sheets by position.
    std::size_t sheetCount() const { return sheets.size(); }
    const Sheet& sheet(std::size_t i) const { return sheets[i].get(); }
    Sheet& mutSheet(std::size_t i) { return sheets[i].mut(); }
    // Exact-name index over sheets (sheetByName); rebuilt by rebuildSheetIndex.
    const Sheet* sheetByName(const std::string& name) const;
    std::optional<std::size_t> sheetIndexByName(const std::string& name) const;
    // Exact name first, else the first sheet equal ignoring letter case.
    std::optional<std::size_t> findSheet(const std::string& name) const;
    Sheet* mutSheetByName(const std::string& name);
    void rebuildSheetIndex();

private:
    std::unordered_map<std::string, std::size_t> byName_;
};

// The sheet's logged shifts when the log is relative to `source` (see
// ShiftLog), else none.
inline const std::vector<StructuralShift>& shiftsSince(const Sheet& sheet,
                                                       const std::shared_ptr<const std::string>& source) {
    static const std::vector<StructuralShift> none;
    return sheet.shiftLog->source.lock() == source ? sheet.shiftLog->shifts : none;
}

// ---- operations -------------------------------------------------------------

Cell& ensureCell(Sheet& sheet, int row, int col, int styleId = 0);
// Typed text into a cell: "=" starts a formula, empty text clears it, a
// decimal number is stored as a number, anything else as text.
Cell& setCellInput(Sheet& sheet, int row, int col, const std::string& text, std::optional<int> styleId = std::nullopt);
// As a user types it: an amount written with "$" or thousands separators is
// also a number, and a cell showing General takes the format that shows it so.
Cell& setCellInput(Workbook& wb, std::size_t sheetIndex, int row, int col, const std::string& text);
bool hasContent(const Sheet& sheet, int row, int col);
void markCellDirty(Sheet& sheet, int row, int col);

int internStyle(Workbook& wb, const CellStyle& style);

// The stored style of an address: the cell's, else its column's, else 0.
int storedStyleId(const Sheet& sheet, int row, int col);

void mergeCells(Sheet& sheet, CellRange range);
void unmergeCells(Sheet& sheet, int r1, int c1, int r2, int c2);
void rebuildMergeMaster(Sheet& sheet);

Sheet newSheet(const std::string& name = "Sheet1");
Sheet cloneSheet(const Sheet& sheet);
Workbook cloneWorkbook(const Workbook& wb);
Workbook newWorkbook(const std::string& name = "Untitled.xlsx");

// A sheet read from a file: viewMaxRow / viewMaxCol from its content.
void sheetExtent(Sheet& sheet);

}  // namespace qz
