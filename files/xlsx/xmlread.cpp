#include "files/xlsx/xmlread.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"

namespace qz::xml {

bool parseInPlace(pugi::xml_document& doc, std::string& buffer) {
    // parse_doctype is off: the DOCTYPE, with any entity declarations, is
    // skipped and never expanded. Only the five predefined entities and
    // character references are decoded (parse_escapes).
    unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                       pugi::parse_ws_pcdata_single;
    if (buffer.empty()) return false;
    pugi::xml_parse_result r = doc.load_buffer_inplace(buffer.data(), buffer.size(), options, pugi::encoding_auto);
    return static_cast<bool>(r);
}

bool wellFormed(std::string_view text) {
    // XML has no NUL character; the parser would stop there and judge only
    // the text before it. (Text in UTF-16 or UTF-32, told by a byte-order
    // mark or a NUL among its first bytes, holds NUL bytes as it should.)
    const bool wide = text.size() < 2 || text[0] == '\0' || text[1] == '\0' ||
                      static_cast<unsigned char>(text[0]) >= 0xFE;
    if (!wide && text.find('\0') != std::string_view::npos) return false;
    std::string copy(text);
    pugi::xml_document doc;
    return parseInPlace(doc, copy);
}

std::string_view localName(const char* qualified) {
    const char* colon = std::strrchr(qualified, ':');
    return colon ? std::string_view(colon + 1) : std::string_view(qualified);
}

pugi::xml_node child(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (isElement(n, local)) return n;
    return {};
}

std::vector<pugi::xml_node> children(pugi::xml_node parent, std::string_view local) {
    std::vector<pugi::xml_node> out;
    forEachChild(parent, local, [&](pugi::xml_node n) { out.push_back(n); });
    return out;
}

namespace {

// Next node of a depth-first walk of start's subtree, or null past its end.
pugi::xml_node nextInSubtree(pugi::xml_node n, pugi::xml_node start) {
    if (pugi::xml_node c = n.first_child()) return c;
    while (n && n != start) {
        if (pugi::xml_node s = n.next_sibling()) return s;
        n = n.parent();
    }
    return {};
}

template <class F>
void walk(pugi::xml_node start, F&& f) {
    for (pugi::xml_node n = start.first_child(); n; n = nextInSubtree(n, start))
        if (!f(n)) return;
}

}  // namespace

pugi::xml_node descendant(pugi::xml_node start, std::string_view local) {
    pugi::xml_node found;
    walk(start, [&](pugi::xml_node n) {
        if (isElement(n, local)) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

std::vector<pugi::xml_node> descendants(pugi::xml_node start, std::string_view local) {
    std::vector<pugi::xml_node> out;
    walk(start, [&](pugi::xml_node n) {
        if (isElement(n, local)) out.push_back(n);
        return true;
    });
    return out;
}

std::string rawText(pugi::xml_node n) {
    if (!n) return {};
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return n.value();
    pugi::xml_node only = n.first_child();
    if (only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
        return only.value();
    std::string out;
    walk(n, [&](pugi::xml_node c) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
        return true;
    });
    return out;
}

std::string text(pugi::xml_node n) { return std::string(trimUnicodeSpace(rawText(n))); }

pugi::xml_attribute attr(pugi::xml_node n, std::string_view name) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (name == a.name()) return a;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == name) return a;
    return {};
}

namespace {
bool isNameEnd(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>'; }
bool isPrefixChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || static_cast<unsigned char>(c) >= 0x80;
}
}  // namespace

namespace {

// Whether the name found at `at` is a whole tag name of the kind asked for;
// the position of its "<" in `lt`.
bool tagAt(std::string_view text, std::string_view local, std::size_t at, bool closing, std::size_t& lt) {
    std::size_t end = at + local.size();
    if (end >= text.size() || !isNameEnd(text[end])) return false;
    std::size_t j = at;
    if (j > 0 && text[j - 1] == ':') {
        --j;
        while (j > 0 && isPrefixChar(text[j - 1])) --j;
    }
    if (closing) {
        if (j >= 2 && text[j - 1] == '/' && text[j - 2] == '<') return lt = j - 2, true;
    } else if (j >= 1 && text[j - 1] == '<') {
        return lt = j - 1, true;
    }
    return false;
}

}  // namespace

std::size_t findTag(std::string_view text, std::string_view local, std::size_t from, bool closing) {
    // Searching for the name itself keeps a long part without such tags one
    // scan; memmem skips through the text far faster than a search that
    // stops at each occurrence of the name's first letter.
    while (from < text.size()) {
        const void* hit = ::memmem(text.data() + from, text.size() - from, local.data(), local.size());
        if (!hit) return std::string_view::npos;
        const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        from = at + 1;
        if (std::size_t lt; tagAt(text, local, at, closing, lt)) return lt;
    }
    return std::string_view::npos;
}

std::size_t findLastTag(std::string_view text, std::string_view local, std::size_t from, bool closing) {
    std::size_t pos = text.size();
    while (pos > 0) {
        const std::size_t at = text.rfind(local, pos - 1);
        if (at == std::string_view::npos) return at;
        std::size_t lt;
        if (tagAt(text, local, at, closing, lt)) return lt >= from ? lt : std::string_view::npos;
        pos = at;
    }
    return std::string_view::npos;
}

std::optional<double> parseNumber(std::string_view text) {
    // Plain decimal text (nearly every attribute) without the general reader's copy.
    double d;
    auto res = std::from_chars(text.data(), text.data() + text.size(), d);
    if (!text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(d)) return d;
    return numericTextValue(text);
}

std::optional<double> attrNumber(pugi::xml_node n, std::string_view name) {
    pugi::xml_attribute a = attr(n, name);
    if (!a) return std::nullopt;
    return parseNumber(a.value());
}

bool attrTrue(pugi::xml_node n, std::string_view name) {
    std::string_view v = attrOr(n, name);
    return v == "1" || v == "true";
}

}  // namespace qz::xml
