// Reading the system clipboard when pasting: tab-separated plain text and
// the first table of an HTML fragment. (Copying writes selectionToTsv,
// engine/edits/clipboard.h.)
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Lines at CR LF, CR or LF (a final empty line dropped), fields at TAB; no quoting.
std::vector<std::vector<std::string>> parseTsv(std::string_view text);

// The rows of the document's first table (head, body and foot rows in order),
// each cell's text with no-break spaces as spaces and trailing white space
// removed. Nothing when there is no table.
std::optional<std::vector<std::vector<std::string>>> parseHtmlTable(std::string_view html);

}  // namespace qz
