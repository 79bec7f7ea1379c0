// Text-pattern editing of XML parts. The patching writer changes parts by
// finding elements in their text and replacing exactly those, so attribute
// order, prefixes, unknown elements and formatting elsewhere stay as written.
// Elements are matched by local name: any namespace prefix is accepted.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::xmlpatch {

inline constexpr std::size_t npos = std::string_view::npos;

// Offsets of one element inside a text.
struct Element {
    std::size_t begin = 0;       // the '<' of the start tag
    std::size_t openEnd = 0;     // just past the start tag's '>'
    std::size_t closeBegin = 0;  // the '<' of the closing tag; == openEnd when self-closing
    std::size_t end = 0;         // just past the whole element
    bool selfClosing = false;
    std::string_view qname;      // name as written, prefix included (view into the text)

    std::string_view startTag(std::string_view text) const { return text.substr(begin, openEnd - begin); }
    std::string_view inner(std::string_view text) const { return text.substr(openEnd, closeBegin - openEnd); }
    std::string_view whole(std::string_view text) const { return text.substr(begin, end - begin); }
};

// Just past the '>' of the start tag whose '<' is at `pos`, quotes respected; npos when unclosed.
std::size_t tagEnd(std::string_view text, std::size_t pos);
// The qualified name of the tag whose '<' is at `pos`.
std::string_view nameAt(std::string_view text, std::size_t pos);

// The local part of a qualified name ("x:row" -> "row").
std::string_view localName(std::string_view qname);

// The first element named `local` (any prefix) whose start tag begins in
// [from, to). Comments, CDATA and processing instructions are skipped.
std::optional<Element> findElement(std::string_view text, std::string_view local, std::size_t from = 0,
                                   std::size_t to = npos);

// The element whose start tag begins at `pos` ('<'), measured to its end.
std::optional<Element> elementAt(std::string_view text, std::size_t pos);

// The root element (first element of the text). Its end is taken from the
// last closing tag of its name, so finding it costs nothing however large
// the part is.
std::optional<Element> rootElement(std::string_view text);

// The '<' of the first start tag named `local` (any prefix) at or after
// `from`, without measuring the element.
std::optional<std::size_t> findStartTag(std::string_view text, std::string_view local, std::size_t from = 0);

// Direct children of an element, in document order.
std::vector<Element> children(std::string_view text, const Element& parent);
// Calls `visit` on each element child of `parent` in order until it returns
// true, holding no list (parts may have millions of children); comments,
// processing instructions and CDATA are skipped, and a stray closing tag
// (malformed) ends the walk.
void walkChildren(std::string_view text, const Element& parent, const std::function<bool(const Element&)>& visit);

// Direct children of `parent` named `local`.
std::vector<Element> childrenNamed(std::string_view text, const Element& parent, std::string_view local);
std::optional<Element> firstChild(std::string_view text, const Element& parent, std::string_view local);

// Attributes of a start tag, raw (entities not decoded). Exact qualified name.
std::optional<std::string_view> attr(std::string_view startTag, std::string_view qname);
// By local name, as the reader finds them: exact name first, else any prefix.
std::optional<std::string_view> attrLocal(std::string_view startTag, std::string_view local);

// A start tag with attribute `qname` set to `rawValue` (already escaped):
// replaced in place when present, else appended before the tag's end.
std::string setAttr(std::string_view startTag, std::string_view qname, std::string_view rawValue);
std::string removeAttr(std::string_view startTag, std::string_view qname);

// The namespace prefix bound to `uri` in a start tag ("" for the default
// namespace), or nothing when the tag does not declare it.
std::optional<std::string> prefixFor(std::string_view startTag, std::string_view uri);

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;". Characters
// XML 1.0 cannot carry (controls other than tab, line feed and carriage
// return) are written as _xHHHH_ so the part stays well-formed; bytes that
// are not well-formed UTF-8 (and U+FFFE, U+FFFF) become U+FFFD.
std::string escapeXml(std::string_view text);
void appendEscaped(std::string& out, std::string_view text);
// Cell text (string items): escaped as appendEscaped does, a carriage
// return as _x000D_ and the underscore of a literal "_xHHHH_" as _x005F_,
// so decodeXstring gives the text back.
void appendEscapedText(std::string& out, std::string_view text);
// Formula text: as appendEscapedText, with the white space at its ends and
// a leading "=" spelled as escapes, since readers trim a formula and drop a
// "=" that some writers put before it.
void appendEscapedFormula(std::string& out, std::string_view text);
// String-item text with each _xHHHH_ escape turned back into its character.
std::string decodeXstring(std::string_view text);
// Decodes the five predefined entities and numeric character references.
std::string decodeXml(std::string_view text);

// Inserts `xml` as a new child of `parent`, after the last present child
// whose name precedes `name` in `order` (at the start when none does).
// A self-closing parent is opened. Returns the new text.
std::string insertChildInOrder(std::string_view text, const Element& parent, std::string_view name,
                               const std::vector<std::string_view>& order, std::string_view xml);

// Generated markup for a part whose elements carry a namespace prefix: every
// element name in `xml` gets "prefix:" (no change for an empty prefix).
std::string withPrefix(std::string_view xml, std::string_view prefix);
// The prefix of an element's qualified name ("" when none).
std::string_view prefixOf(std::string_view qname);

// Replaces the span [begin, end) of `text` with `with`.
std::string splice(std::string_view text, std::size_t begin, std::size_t end, std::string_view with);

// The child order of `worksheet` and of `workbook` (ECMA-376).
const std::vector<std::string_view>& worksheetOrder();
const std::vector<std::string_view>& workbookOrder();
const std::vector<std::string_view>& stylesheetOrder();

}  // namespace qz::xmlpatch
