// External workbook links, the reading side: the linked books named by a
// package, completing that list from formulas, and rewriting formulas from
// book numbers ([1]Sheet1!A1) to file names ('C:/Data/[Budget.xlsx]Sheet1'!A1).
// The rewriting helper and findOrAddLink serve the writer's direction too.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/formula/parser.h"
#include "engine/model/workbook.h"

namespace qz {

// Reads a package part by path (nothing when absent).
using ReadPartFn = std::function<std::optional<std::string>(std::string_view path)>;

// The workbook part's externalReferences, each led through the workbook
// relationships to its link part and that part's first relationship.
std::vector<ExternalLink> readExternalLinks(const ReadPartFn& readPart, std::string_view workbookText,
                                            const std::map<std::string, std::string>& workbookRels);

// The link a reference names, appended to links when none matches.
ExternalLink& findOrAddLink(std::vector<ExternalLink>& links, const ExternalRef& ref);

// Copies of links followed by links for books that formulas name and the list lacks.
std::vector<ExternalLink> collectExternalLinks(const std::vector<Cow<Sheet>>& sheets, const std::vector<ExternalLink>& links);

// Replaces every external reference of a formula, last to first, by what
// replace returns for it (nothing keeps it). cellPart is the text after the
// reference's last "!" ($ markers kept), or its own key when it has no "!".
// The formula keeps or lacks its leading "=" as given.
using ExternalReplaceFn = std::function<std::optional<std::string>(const ReferenceSpan& ref, const std::string& cellPart)>;
std::string rewriteExternalReferences(std::string_view formula, const ExternalReplaceFn& replace);

// Book numbers to file names, after reading.
std::string linkFormulaToPaths(std::string_view formula, const std::vector<ExternalLink>& links);

// Whether a formula can hold an external reference at all (every external
// form has a "[" in its prefix): a cheap filter before scanning.
inline bool mayHaveExternalRef(std::string_view formula) { return formula.find('[') != std::string_view::npos; }

}  // namespace qz
