// The Strict form of the package format names its XML and relationship types
// with purl.oclc.org namespaces where the transitional form uses
// schemas.openxmlformats.org ones; the package conventions (content types,
// package relationships, markup compatibility) are the same in both. The
// writer's own markup is transitional: a save of a Strict package turns it
// Strict, so the package keeps one form.
#pragma once

#include <string>
#include <string_view>

namespace qz {

// Whether a workbook part's root element is in the Strict main namespace.
bool isStrictWorkbook(std::string_view workbookText);

// `text` with each transitional namespace (and relationship types under it)
// in its Strict form. A namespace `source` (the part as it was, if any)
// already names is left alone: the part used it on purpose.
std::string toStrictNamespaces(std::string text, std::string_view source = {});

}  // namespace qz
