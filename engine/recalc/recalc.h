// Whole-workbook recalculation, the match report, and external links.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/formula/ast.h"
#include "engine/model/workbook.h"

namespace qz {

// A full pass: every formula computed afresh.
MatchReport recalculate(Workbook& wb);
// Rebuild the sheet index, recalculate, set dirty. When the workbook was
// recalculated before (a copy of an earlier workbook carries what that pass
// learned), only the formulas the edit can change are computed again, with
// the same results, error texts and match report as a full pass.
Workbook& commitEdit(Workbook& wb);

bool valuesMatch(const CellValue& computed, const CellValue& stored);
std::string classifyFormula(std::string_view text);
bool hasExternalRef(const FormulaNode& tree);

WorkbookPtr findExternalBook(const Workbook& wb, const ExternalRef& ref);
std::vector<std::string> linkCandidates(const std::string& workbookPath, const std::string& target);
void changeLinkSource(Workbook& wb, int index, const std::string& path);

// Reading linked files: bytes of a path (throws on failure), and a package
// reader turning bytes into a workbook (throws when it is not a workbook).
using ReadBytesFn = std::function<std::string(const std::string& path)>;
using ReadWorkbookFn = std::function<Workbook(const std::string& bytes, const std::string& name)>;
// Reads every link's workbook (the first candidate path that reads as one;
// a link none of whose candidates does is "missing") and recalculates. An
// empty reader reads none.
std::vector<ExternalLink> updateLinks(Workbook& wb, const ReadBytesFn& readBytes, const ReadWorkbookFn& reader);

}  // namespace qz
