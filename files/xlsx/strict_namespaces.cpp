/*
 * Rewrites a part's text from transitional to Strict namespace URIs, and tells whether a workbook
 * part is already Strict. isStrictWorkbook looks only at the root element's start tag.
 * toStrictNamespaces replaces each transitional URI in turn by plain substring search, so any
 * longer name that begins with the URI, such as a relationship type, is rewritten along with it.
 */
#include "files/xlsx/strict_namespaces.h"

#include <utility>

#include "files/xlsx/xml_patch.h"

namespace qz {

namespace {

constexpr std::string_view kStrictMain = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// Transitional namespaces and their Strict forms. Replacing a namespace also
// replaces what extends it: relationship types (".../relationships/styles")
// and chartDrawing under chart.
constexpr std::pair<std::string_view, std::string_view> kNamespaces[] = {
    {"http://schemas.openxmlformats.org/spreadsheetml/2006/main", kStrictMain},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships",
     "http://purl.oclc.org/ooxml/officeDocument/relationships"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/sharedTypes",
     "http://purl.oclc.org/ooxml/officeDocument/sharedTypes"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "http://purl.oclc.org/ooxml/drawingml/main"},
    {"http://schemas.openxmlformats.org/drawingml/2006/chart", "http://purl.oclc.org/ooxml/drawingml/chart"},
    {"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing",
     "http://purl.oclc.org/ooxml/drawingml/spreadsheetDrawing"},
};

}  // namespace

bool isStrictWorkbook(std::string_view workbookText) {
    auto root = xmlpatch::rootElement(workbookText);
    // Compares prefixes rather than URIs: the root is Strict when its own prefix is the one its
    // start tag binds to the Strict main namespace.
    return root && xmlpatch::prefixFor(root->startTag(workbookText), kStrictMain) == xmlpatch::prefixOf(root->qname);
}

std::string toStrictNamespaces(std::string text, std::string_view source) {
    for (const auto& [transitional, strict] : kNamespaces) {
        // A namespace that already appears in the part's earlier text is kept transitional, for
        // both the namespace and everything under it.
        if (source.find(transitional) != std::string_view::npos) continue;
        std::string out;
        std::size_t from = 0;
        // Matches are found left to right and never overlap; `from` moves past each replaced URI.
        for (std::size_t at; (at = text.find(transitional, from)) != std::string::npos; from = at + transitional.size()) {
            out.append(text, from, at - from);
            out += strict;
        }
        // `from` stays 0 only when nothing matched, because a match at offset 0 still moves it
        // past the URI; the text is then kept without a copy.
        if (from == 0) continue;
        out.append(text, from);
        text = std::move(out);
    }
    return text;
}

}  // namespace qz
