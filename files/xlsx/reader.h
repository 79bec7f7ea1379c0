// Opening a workbook package: readXlsx turns the bytes of an .xlsx/.xlsm
// file into a Workbook (cells, formulas, styles, theme, sizes, merges, views,
// conditional formats, list validations, chart anchors, external links).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

inline constexpr const char* kNotAWorkbookMessage = "This file does not look like an Excel workbook.";
inline constexpr const char* kNoSheetsMessage = "This workbook has no sheet list.";
inline constexpr const char* kNoWorksheetsMessage = "This workbook has no worksheets that can be opened.";
inline constexpr const char* kEncryptedMessage =
    "This workbook is password-protected. QZ Rare cannot open encrypted workbooks yet.";

// Throws XlsxError with the message the window shows: kEncryptedMessage for
// a password-protected workbook (an OLE compound file holding the encrypted
// package), the zip reader's text
// when the bytes are not an archive, kNotAWorkbookMessage without a
// workbook part (named by the package's officeDocument relationship, else
// xl/workbook.xml), kNoSheetsMessage when that part has no sheets element,
// kNoWorksheetsMessage when none of the listed worksheet parts exists, or
// one of the package's messages (package.h). Cells whose address is broken
// or past the sheet's edge are left out and counted in skippedCells. Part
// names match ignoring letter case and backslashes. The workbook keeps the bytes as sourceBytes.
// Synchronous; one call shares nothing with another, so callers may run it on
// a worker thread.
Workbook readXlsx(std::shared_ptr<const std::string> bytes, const std::string& name = "Workbook");
// The same, counting each sheet's cells instead of keeping them (a save's
// read-back check needs the counts, not a second model): the sheets come
// back empty and `cellCounts` gets one count of distinct cells per sheet.
// Sheet parts named in `judged` (entry names) are judged in the same pass
// as they are read: their text must be well-formed XML whose checksum is the
// directory's (XlsxError otherwise). Each name judged is taken out of the
// set; the rest was read by nothing here.
Workbook readXlsxCounting(std::shared_ptr<const std::string> bytes, const std::string& name,
                          std::vector<std::size_t>& cellCounts, std::set<std::string>* judged = nullptr);
Workbook readXlsx(const std::string& bytes, const std::string& name = "Workbook");

// The sheet list of a workbook part as the reader takes it, in order: each
// entry's name ("Sheet<position + 1>" without one) and worksheet part (the
// `r:id` relationship's target resolved from the workbook part, else
// xl/worksheets/sheet<position + 1>.xml).
// Nothing when the part has no sheets element. The package writer lists the
// sheets through this too, so a damaged part means the same to both.
struct ListedSheet {
    std::string name;
    std::string path;
};
std::optional<std::vector<ListedSheet>> listSheets(std::string_view workbookText,
                                                   const std::map<std::string, std::string>& rels,
                                                   std::string_view workbookPath = "xl/workbook.xml");

}  // namespace qz
