// The in-memory workbook: records for the workbook, its sheets, styles,
// merges, conditional formats, validations, charts, page setup and links.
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

#include "engine/model/cellstore.h"
#include "engine/model/cow.h"
#include "engine/model/structural_shift.h"
#include "engine/model/value.h"

namespace qz {

// ---- styles ---------------------------------------------------------------

struct BorderSide {
    std::string style;  // SpreadsheetML line style: "thin", "medium", "double", ...
    std::string color;  // "#RRGGBB"
    bool operator==(const BorderSide&) const = default;
};

// Sides in the order they were added (styleKey compares the record as a whole,
// order included).
struct Border {
    std::vector<std::pair<std::string, BorderSide>> sides;  // names: "left", "right", "top", "bottom"
    const BorderSide* get(const std::string& side) const;
    void set(const std::string& side, BorderSide value);  // replaces in place or appends
    void remove(const std::string& side);
    bool empty() const { return sides.empty(); }
    bool operator==(const Border&) const = default;
};

struct CellStyle {
    std::string fontName = "Calibri";
    double fontSize = 11;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strike = false;
    std::string fontColor = "#000000";
    std::optional<std::string> fill;  // none: no fill
    std::string hAlign = "general";   // general, left, center, right
    std::string vAlign = "bottom";    // top, center, bottom
    bool wrap = false;
    double textRotation = 0;
    Border border;
    int numFmtId = 0;
    std::string numFmt = "General";
    bool hidden = false;
    bool operator==(const CellStyle&) const = default;
};

const CellStyle& defaultCellStyle();
std::string styleKey(const CellStyle& style);

struct ThemeColors {
    std::string dk1 = "#000000", lt1 = "#FFFFFF", dk2 = "#5B5854", lt2 = "#C9C3BA";
    std::string accent1 = "#5CB1AB", accent2 = "#8FAD4B", accent3 = "#FFD84A", accent4 = "#F7825C",
                accent5 = "#958BBD", accent6 = "#A3917D";
    std::string hlink = "#0000FF", folHlink = "#FF00FF";
    bool operator==(const ThemeColors&) const = default;
};
const ThemeColors& defaultTheme();

// ---- geometry records ------------------------------------------------------

struct CellAddress {
    int row = 1;
    int col = 1;
    bool operator==(const CellAddress&) const = default;
};

struct CellRange {
    int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
    bool operator==(const CellRange&) const = default;
};

struct ColumnFormat {
    int min = 1, max = 1;
    double width = 8.43;
    bool hidden = false;
    std::optional<int> styleId;
    bool operator==(const ColumnFormat&) const = default;
};

struct RowFormat {
    int row = 1;
    double height = 15;
    bool hidden = false;
    std::optional<int> styleId;
    bool customHeight = false;
    bool operator==(const RowFormat&) const = default;
};

// ---- conditional formats, validations, charts, page setup -----------------

struct DxfStyle {
    std::optional<std::string> fontColor;
    std::optional<bool> bold, italic, strike;
    std::optional<double> fontSize;
    std::optional<std::string> fill;
    std::optional<Border> border;
    bool operator==(const DxfStyle&) const = default;
};

struct ConditionalFormat {
    std::string type = "other";  // cellIs, top10, other
    std::optional<std::string> op;  // the rule's "operator"
    std::optional<std::string> formula;
    std::optional<double> rank;
    bool percent = false;
    bool bottom = false;
    double priority = 0;
    bool stopIfTrue = false;
    DxfStyle dxf;
    std::vector<CellRange> ranges;
    bool operator==(const ConditionalFormat&) const = default;
};

struct ListValidation {
    int r1 = 1, c1 = 1, r2 = 1, c2 = 1;
    std::string type = "list";
    std::string source;
    bool allowBlank = true;
    bool operator==(const ListValidation&) const = default;
};

struct ChartSeries {
    int idx = 0;
    std::optional<std::string> titleRef, catRef, valRef, color;
    bool operator==(const ChartSeries&) const = default;
};

struct ChartAnchor {
    int col = 0, row = 0;  // 0-based, as in drawing parts
    double colOffPx = 0, rowOffPx = 0;
    bool operator==(const ChartAnchor&) const = default;
};

struct SheetChart {
    std::string id;
    std::string type = "unknown";  // column, bar, line, unknown
    std::optional<std::string> grouping;
    std::vector<ChartSeries> series;
    ChartAnchor from, to;
    std::optional<std::string> drawingPath;
    std::optional<int> anchorIndex;
    bool dirtyAnchor = false;
    bool operator==(const SheetChart&) const = default;
};

struct PageMargins {
    double top = 0.5, bottom = 0.5, left = 0.5, right = 0.5;
    bool operator==(const PageMargins&) const = default;
};

struct PageSetup {
    std::string size = "letter";  // letter, legal, a4
    std::string orientation = "portrait";
    PageMargins margins;
    std::string fit = "width";  // width, page, actual
    bool printGridlines = false;
    std::string header, footer;
    bool operator==(const PageSetup&) const = default;
};

// ---- links and the match report -------------------------------------------

struct ExternalRef {
    std::string file;
    std::optional<int> index;
    std::optional<std::string> path;
    bool operator==(const ExternalRef&) const = default;
};

struct ExternalLink {
    int index = 1;
    std::string target;
    std::string displayName;
    std::string status = "unknown";  // unknown, ok, missing
    std::optional<std::string> resolvedPath;
    bool operator==(const ExternalLink&) const = default;
};

struct FunctionMatch {
    int total = 0;
    int matched = 0;
    bool operator==(const FunctionMatch&) const = default;
};

struct MatchReport {
    int total = 0, matched = 0, mismatched = 0, errors = 0, skipped = 0;
    std::map<std::string, FunctionMatch> byFunction;
    double percent = 100;
    bool operator==(const MatchReport&) const = default;
};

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
    Cow<std::vector<ColumnFormat>> columns;
    Cow<std::map<int, RowFormat>> rows;
    CellStore cells;
    Cow<std::vector<CellRange>> merges;
    // For every cell inside a merge (top-left included), the merge's top-left
    // cell. Keyed by packed address (see packAddress).
    Cow<std::unordered_map<std::uint64_t, CellAddress>> mergeMaster;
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
    ThemeColors theme;
    // What CELL("filename") returns for a sheet; absent = the workbook's name.
    std::function<std::string(const std::string& sheetName)> filenameForCellFn;
    int activeIndex = 0;
    std::shared_ptr<const std::string> sourceBytes;
    std::optional<std::string> sourcePath;
    std::optional<std::vector<ExternalLink>> externalLinks;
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
Cell& setCellInput(Sheet& sheet, int row, int col, const std::string& text, std::optional<int> styleId = std::nullopt);
bool hasContent(const Sheet& sheet, int row, int col);
void markCellDirty(Sheet& sheet, int row, int col);

int internStyle(Workbook& wb, const CellStyle& style);

// A partial style applied by formatting commands: only present fields change.
struct StylePatch {
    std::optional<std::string> fontName;
    std::optional<double> fontSize;
    std::optional<bool> bold, italic, underline, strike;
    std::optional<std::string> fontColor;
    std::optional<std::optional<std::string>> fill;  // set to nullopt-inside to clear
    std::optional<std::string> hAlign, vAlign;
    std::optional<bool> wrap;
    std::optional<double> textRotation;
    std::optional<Border> border;
    std::optional<int> numFmtId;
    std::optional<std::string> numFmt;
    std::optional<bool> hidden;
};
CellStyle applyPatch(CellStyle base, const StylePatch& patch);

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
