// The state of one patching save: the source package, the replacement set,
// and the three package-wide parts several steps edit (content types,
// workbook relationships, workbook part). Internal to the writer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/workbook.h"
#include "files/xlsx/package.h"
#include "files/xlsx/writer.h"
#include "files/xlsx/writer_parts.h"

namespace qz {

inline constexpr const char* kWorksheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
inline constexpr const char* kStylesType = "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml";
inline constexpr const char* kSharedStringsType =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml";
inline constexpr const char* kMainType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
inline constexpr const char* kDrawingType = "application/vnd.openxmlformats-officedocument.drawing+xml";
inline constexpr const char* kChartType = "application/vnd.openxmlformats-officedocument.drawingml.chart+xml";

class PatchContext {
public:
    PatchContext(Package& pkg, ReplacementSet& set);

    // A part as the save sees it: the set first, then the package. With
    // `blocks`, where the DEFLATE blocks of a part read from the package
    // start (left empty unless its text is the inflated bytes).
    std::optional<std::string> read(const std::string& path, DeflateBlocks* blocks = nullptr) const;
    bool exists(const std::string& path) const;
    // The first path prefix + N + suffix (N from 1) that no part uses.
    std::string freePath(const std::string& prefix, const std::string& suffix) const;

    // Package-wide parts, edited in place by the steps; empty when absent.
    std::string contentTypes, workbookRels, workbook;
    bool hasContentTypes = false, hasWorkbookRels = false, hasWorkbook = false;
    // Puts the three into the set where they changed (content types always
    // when `forceContentTypes`).
    void commitShared(bool forceContentTypes);

    // Adds a content-type override unless declared.
    void declare(const std::string& part, const std::string& type);
    // A new workbook relationship; returns its id.
    std::string addWorkbookRel(const std::string& type, const std::string& target);

    Package& pkg;
    ReplacementSet& set;
    // Where the workbook part, its relationships, the shared strings and the
    // styles live in this package (as the reader finds them).
    const std::string workbookPath, workbookRelsPath;
    std::string sharedStringsPath, stylesPath;

private:
    std::string ct0_, rels0_, wb0_;
};

// Where a model sheet's part lives in the written package.
struct SheetPlacement {
    std::string path;
    bool isNew = false;     // written whole from the model
    std::size_t position = 0;  // among the workbook part's sheet entries
};

// Carries the model's sheet list into the package: renames, new parts for
// sheets made since reading (registered with relationships and content
// types), deletions (with their defined names), order. Returns one
// placement per model sheet; `calcChainStale` is set when sheets went away.
std::vector<SheetPlacement> placeSheets(const Workbook& wb, PatchContext& ctx, bool& calcChainStale);
// Defined names whose formula the model changed since reading (structural
// edits, renamed sheets) take the model's text; every other name keeps its
// bytes. Run on the
// workbook part after placeSheets, whose positions it reads.
std::string patchDefinedNames(std::string_view workbookText, const Workbook& wb);

// The hidden name spreadsheet programs pair with a sheet's auto-filter
// (_xlnm._FilterDatabase, local to the sheet): set to the filter range, or
// removed when the sheet has none. Some programs drop a filter without it.
std::string setFilterDatabaseName(std::string_view workbookText, std::size_t sheetPosition, const Sheet& sheet);

// Removes the calculation chain (programs rebuild it) with its override and relationship.
void dropCalcChain(PatchContext& ctx);

// A chart written new by this save: where it now lives.
struct WrittenChart {
    std::size_t sheet = 0, chart = 0;
    std::string drawingPath;
    int anchorIndex = 0;
};

// What a save learnt about where things now live, applied to the workbook
// once the save succeeded.
struct SaveNotes {
    std::vector<WrittenChart> charts;
    std::vector<std::pair<std::size_t, std::string>> sheetParts;  // sheets written to new parts
    bool built = false;  // a new package (style ids are its cellXfs indices)
};

// The two modes (writer_package.cpp, writer_build.cpp), with the save's
// link list, writing the archive to `out`.
void patchPackageTo(const Workbook& wb, const std::shared_ptr<const std::string>& bytes, bool keepMacros,
                    std::vector<ExternalLink>& links, SaveNotes& notes, PackageOutput& out);
void buildPackageTo(const Workbook& wb, std::vector<ExternalLink>& links, SaveNotes& notes, PackageOutput& out);

// Charts of a sheet: moved anchors rewritten in its drawing parts, and
// charts without a drawing anchor written as new chart parts. Returns the
// relationship id the worksheet needs for a new drawing element (nothing
// when the sheet already has one or there is nothing new).
std::optional<std::string> writeSheetCharts(const Workbook& wb, std::size_t sheetIndex, const std::string& sheetPath,
                                            std::string_view sheetText, bool newPart, PatchContext& ctx,
                                            std::vector<WrittenChart>& written);

}  // namespace qz
