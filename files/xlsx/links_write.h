// The writing side of links to other workbooks: formulas back to book
// numbers, and the link parts, relationships, content types and
// externalReferences entries of a package.
#pragma once

#include <string>
#include <vector>

#include "engine/model/workbook.h"
#include "files/xlsx/writer_parts.h"

namespace qz {

// Formula text with every reference into another book written as
// '[n]Sheet'!Cell (links are added for books not yet listed).
std::string linkFormulaToIndexes(const std::string& formula, std::vector<ExternalLink>& links);

// The location a link part records for a target: absolute paths as file:///
// URLs, relative ones with forward slashes.
std::string linkLocation(const std::string& target);

// Adds or updates the link parts of `wb.externalLinks` in the replacement set
// (reading the package through `read`). Does nothing without links unless
// `externalLinksDirty`.
void writeExternalLinkParts(ReplacementSet& set, const Workbook& wb, const PartReader& read);

}  // namespace qz
