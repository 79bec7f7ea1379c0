// Worksheet parts: patching one part of a source package, and the pieces a
// new part is built from. Internal to the writer.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"
#include "files/xlsx/writer_xml.h"
#include "files/xlsx/writer_sheetdata.h"
#include "files/xlsx/writer_shifts.h"

namespace qz {

// A source part as the reader sees it, cells left out: what the model is
// compared with to find settings the user changed (views, tab colour, page
// setup, conditional formats, validations...).
Sheet readSheetSource(std::string_view partText, const std::vector<DxfStyle>& dxfs, const ThemeColors& theme);

// A worksheet part cut in two: its sheetData element, and the rest of the
// part with an empty sheetData standing in for it. Settings are edited on
// the small rest, cells on the sheet data alone, and joinSheet puts them back
// together, so a large sheet is copied a few times instead of once per step.
struct SplitSheet {
    std::string skeleton;         // the part, sheetData emptied (absent when the part has none)
    std::string_view sourceData;  // the sheetData element as written (a view into the part text)
    std::optional<std::string> newData;  // the element as rewritten
    // Cell edits over sourceData, applied as the part is written (no second
    // copy of a large element); only while newData is not set.
    std::vector<TextSplice> dataSplices;
    // The element as one text; settle() first when splices may be pending.
    std::string_view sheetData() const { return newData ? std::string_view(*newData) : sourceData; }
    void settle() {
        if (dataSplices.empty()) return;
        newData = applySplices(sourceData, dataSplices);
        dataSplices.clear();
    }
};
// The views point into `partText`, which must outlive the split.
SplitSheet splitSheet(std::string_view partText);
std::string joinSheet(const SplitSheet& split);
// The pieces joinSheet puts together, handed to `sink` one after another
// (the sheet data is not copied).
void writeJoinedSheet(const SplitSheet& split, const ChunkSink& sink);
// Whether joinSheet would give exactly `text`, compared piece by piece.
bool joinsTo(const SplitSheet& split, std::string_view text);

// What patching one part needs beyond the sheet and the string index.
struct SheetPatchOptions {
    CellWriteContext cells;
    const Sheet* source = nullptr;  // readSheetSource of the part; computed when null
    // Replaces every conditionalFormatting element when set (empty: removes them).
    std::optional<std::string> conditionalFormatting;
    // Adds a drawing element with this relationship id (the part has none).
    std::optional<std::string> drawingRelId;
    // Rows and columns inserted and deleted since the source was read, for
    // what the part keeps as written (validations, hyperlinks).
    PartShifts shifts;
    bool formulaDropped = false;  // out: a formula cell of the part lost its formula
};
std::string patchSheet(SplitSheet split, const Sheet& sheet, const StringIndex& strings, SheetPatchOptions& options);
// The same, left in its two pieces (joinSheet gives the text).
SplitSheet patchSheetPieces(SplitSheet split, const Sheet& sheet, const StringIndex& strings, SheetPatchOptions& options);

// A new worksheet part for a sheet (building, or a sheet new to a patched
// package). Conditional formats and the drawing reference come ready-made.
// `validations` replaces the model's list validations when set (a copied
// sheet keeps the validations of its origin the model does not hold).
std::string newSheetXml(const Sheet& sheet, const CellWriteContext& ctx, const std::string& conditionalFormatting,
                        const std::optional<std::string>& drawingRelId,
                        const std::optional<std::string>& validations = std::nullopt);
// The same handed to `sink` in pieces, the sheet data never held whole.
void writeNewSheet(const Sheet& sheet, const CellWriteContext& ctx, const std::string& conditionalFormatting,
                   const std::optional<std::string>& drawingRelId, const std::optional<std::string>& validations,
                   const ChunkSink& sink);

// Replaces the root's first child named `name` by `xml` (removed when
// empty), or inserts it at its place in the worksheet's child order. `xml` is
// unprefixed and takes the part's prefix, unless `prefixed` says it has it.
std::string putWorksheetChild(std::string_view text, std::string_view name, const std::string& xml,
                              bool prefixed = false);

// ---- sheet settings (writer_sheet_settings.cpp) ----
std::string sheetViewsXml(const Sheet& sheet);
std::string sheetPrXml(const Sheet& sheet);  // tab colour and fit-to-page; empty when neither
std::string autoFilterXml(const Sheet& sheet);
std::string printSettingsXml(const Sheet& sheet);  // printOptions, pageMargins, pageSetup, headerFooter
std::string applySheetView(std::string_view text, const Sheet& model, const Sheet& source);
std::string applyTabColor(std::string_view text, const Sheet& model, const Sheet& source);
std::string applyAutoFilter(std::string_view text, const Sheet& model, const Sheet& source);
std::string applyPageSetup(std::string_view text, const Sheet& model, const Sheet& source);

// ---- validations (writer_validations.cpp) ----
std::string dataValidationsXml(const std::vector<ListValidation>& list);
// The dataValidations element for the model's list validations plus every
// validation of the source part the model does not hold (other kinds, lists
// over several ranges), kept as written but for `shifts` replayed on their
// ranges and formulas; in the part's prefix. Empty when there are none.
std::string dataValidationsKeeping(const std::vector<ListValidation>& list, std::string_view sourcePart,
                                   const PartShifts& shifts = {});

}  // namespace qz
