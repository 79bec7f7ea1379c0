// XML access rules shared by every part reader: elements by local name (any
// namespace prefix ignored), attributes by name with prefix fallback, trimmed
// text content, and one safe way to parse a part.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace qz::xml {

// Parses text in place into doc (the buffer must outlive the document).
// External entities and DTDs are never processed: the DOCTYPE is skipped and
// unknown entity references stay literal text. Whitespace-only text is kept
// when it is an element's only content (<t> </t>), dropped between elements.
// A part that is not well-formed yields whatever was parsed before the fault
// (possibly nothing); returns whether the parse was clean.
bool parseInPlace(pugi::xml_document& doc, std::string& buffer);
// Whether parseInPlace reads the whole text (a copy of it) cleanly.
bool wellFormed(std::string_view text);

// The part of a qualified name after its last ":".
std::string_view localName(const char* qualified);
inline bool isElement(pugi::xml_node n, std::string_view local) {
    return n.type() == pugi::node_element && localName(n.name()) == local;
}

// Direct element children only.
pugi::xml_node child(pugi::xml_node parent, std::string_view local);
std::vector<pugi::xml_node> children(pugi::xml_node parent, std::string_view local);
template <class F>
void forEachChild(pugi::xml_node parent, std::string_view local, F&& f) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (isElement(n, local)) f(n);
}

// Depth-first in document order, the start element itself not counted.
pugi::xml_node descendant(pugi::xml_node start, std::string_view local);
std::vector<pugi::xml_node> descendants(pugi::xml_node start, std::string_view local);

// Whole text content, untrimmed / trimmed ("" when the node is empty).
std::string rawText(pugi::xml_node n);
std::string text(pugi::xml_node n);

// The attribute with exactly this name, else the first whose local name or
// qualified name is the name (so "id" also finds "r:id").
pugi::xml_attribute attr(pugi::xml_node n, std::string_view name);
inline std::optional<std::string_view> attrValue(pugi::xml_node n, std::string_view name) {
    pugi::xml_attribute a = attr(n, name);
    if (!a) return std::nullopt;
    return std::string_view(a.value());
}
inline std::string_view attrOr(pugi::xml_node n, std::string_view name, std::string_view fallback = {}) {
    pugi::xml_attribute a = attr(n, name);
    return a ? std::string_view(a.value()) : fallback;
}
// The rule of attr for several names at once, over the (qualified name,
// value) pairs `forEach` hands to its visitor in document order: exact
// names win over prefixed ones; a default V where absent.
template <class V, std::size_t N, class ForEach>
std::array<V, N> pickAttrs(ForEach&& forEach, const std::array<std::string_view, N>& names) {
    std::array<V, N> exact{}, prefixed{};
    std::array<bool, N> hasExact{}, hasPrefixed{};
    forEach([&](std::string_view qn, V value) {
        std::string_view local = qn.substr(qn.rfind(':') == std::string_view::npos ? 0 : qn.rfind(':') + 1);
        for (std::size_t k = 0; k < N; ++k) {
            if (qn == names[k]) {
                if (!hasExact[k]) exact[k] = value, hasExact[k] = true;
            } else if (local == names[k] && !hasPrefixed[k]) {
                prefixed[k] = value, hasPrefixed[k] = true;
            }
        }
    });
    for (std::size_t k = 0; k < N; ++k)
        if (!hasExact[k]) exact[k] = prefixed[k];
    return exact;
}
// Several attributes of an element in one pass; null where absent.
template <std::size_t N>
std::array<const char*, N> attrs(pugi::xml_node n, const std::array<std::string_view, N>& names) {
    return pickAttrs<const char*, N>(
        [&](auto&& visit) {
            for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) visit(a.name(), a.value());
        },
        names);
}

// The attribute's value as a finite number (trimmed), else nothing.
std::optional<double> attrNumber(pugi::xml_node n, std::string_view name);
// "1" or "true".
bool attrTrue(pugi::xml_node n, std::string_view name);

// Text-level search for markup (parts searched without parsing): the
// position of the "<" of the next start tag (or end tag, when closing) whose
// local name is `local`, from `from`; npos when none. Text inside comments or
// CDATA is not told apart.
std::size_t findTag(std::string_view text, std::string_view local, std::size_t from, bool closing);
// The same searching backwards: the last such tag whose "<" is at or after
// `from`, else npos.
std::size_t findLastTag(std::string_view text, std::string_view local, std::size_t from, bool closing);

// A text as a finite number the way file attributes spell numbers (plain
// decimal, optional sign and exponent, surrounding white space allowed).
std::optional<double> parseNumber(std::string_view text);

}  // namespace qz::xml
