/*
 * Edits XML as raw text, working with offsets rather than building a tree. It finds elements and
 * their extents, walks direct children, reads and rewrites attributes inside a start tag, and
 * splices new markup into the document. Every Element offset indexes the text it was found in, so
 * a splice shifts all later offsets, and elements must be found again after each edit. The file
 * also converts text to and from XML entities and the "_xHHHH_" escapes for characters XML cannot
 * carry, including formula text with edge white space. Fixed name lists give the child order used
 * when inserting into worksheet, workbook and stylesheet roots.
 */
#include "files/xlsx/xml_patch.h"

#include <algorithm>
#include <cstring>

#include "engine/formula/unicode_text.h"
#include "engine/model/text_trim.h"

namespace qz::xmlpatch {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A name stops at white space, '>' or '/', which is what tells "<a" apart from "<ab" and lets
// "<a/>" end its name before the slash.
bool endsName(char c) { return isSpace(c) || c == '>' || c == '/'; }

// Fast substring search (two-way via memmem) from `from`; npos when absent.
std::size_t findText(std::string_view text, std::string_view what, std::size_t from, std::size_t to = npos) {
    // Clamping makes the default npos mean "to the end of the text".
    if (to > text.size()) to = text.size();
    // An empty needle, an empty range or a range shorter than the needle finds nothing.
    if (from >= to || what.empty() || to - from < what.size()) return npos;
    const void* p = memmem(text.data() + from, to - from, what.data(), what.size());
    // The offset is counted from the start of the whole text, not from `from`.
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data()) : npos;
}

// Skips a comment, CDATA section, doctype or processing instruction at `pos`
// ('<'); returns the offset after it, or pos when it is none of those.
std::size_t skipSpecial(std::string_view text, std::size_t pos) {
    // A '<' in the last byte cannot open any special construct.
    if (pos + 1 >= text.size()) return pos;
    char c = text[pos + 1];
    auto past = [&](std::string_view end) {
        std::size_t e = findText(text, end, pos + 2);
        // An unterminated construct swallows the rest of the text, so scanning callers run out of
        // input and stop.
        return e == npos ? text.size() : e + end.size();
    };
    if (c == '?') return past("?>");
    if (c == '!') {
        if (text.compare(pos, 4, "<!--") == 0) return past("-->");
        if (text.compare(pos, 9, "<![CDATA[") == 0) return past("]]>");
        return past(">");
    }
    // Returning pos unchanged is the signal callers test with skipped != pos.
    return pos;
}

}  // namespace

// End of the start tag beginning at `pos` (just past '>'), quotes respected.
std::size_t tagEnd(std::string_view text, std::size_t pos) {
    // Quote state is tracked so that a '>' inside a quoted attribute value does not end the tag;
    // for `<a b=">">` the result is the offset after the last '>'.
    char quote = 0;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            return i + 1;
        }
    }
    // An unclosed tag, e.g. truncated text, gives npos.
    return npos;
}

// For a closing tag "</x>" the character after '<' is '/', which ends the name at once, so the
// result is empty; elementAt relies on this to reject closing tags.
std::string_view nameAt(std::string_view text, std::size_t pos) {
    std::size_t s = pos + 1, e = s;
    while (e < text.size() && !endsName(text[e])) ++e;
    return text.substr(s, e - s);
}

namespace {

// Start of a real start tag of `qname` in [from, to): "<qname" followed by a
// name-ending character.
std::size_t findStartTag(std::string_view text, std::string_view open, std::size_t from, std::size_t to) {
    // `open` is "<" plus the qualified name; a hit such as "<rowBreaks" while looking for "<row"
    // fails the name-end test and the search resumes one byte later.
    while (true) {
        std::size_t p = findText(text, open, from, to);
        if (p == npos) return npos;
        std::size_t after = p + open.size();
        // A match at the very end of the text, with no character after it, is not accepted.
        if (after < text.size() && endsName(text[after])) return p;
        from = p + 1;
    }
}

// Offsets are relative to the tag string handed to attributes(), not to the whole document.
struct Attribute {
    std::string_view name;
    std::size_t valueBegin = 0, valueEnd = 0;  // offsets in the tag, without quotes
    // Including the leading white space lets removeAttr cut [begin, end) without leaving a double
    // space.
    std::size_t begin = 0, end = 0;            // the whole "name=value" with its leading space
};

// Skips the element name, then repeatedly reads white space, a name, '=', and a quoted value; it
// stops at '>' or '/' and also at the first malformed attribute, returning those parsed so far.
// For `<c r="A1" t='s'>` it yields r with value A1 and t with value s.
std::vector<Attribute> attributes(std::string_view tag) {
    std::vector<Attribute> out;
    std::size_t i = 1;
    while (i < tag.size() && !endsName(tag[i])) ++i;
    while (i < tag.size()) {
        std::size_t lead = i;
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || tag[i] == '>' || tag[i] == '/') break;
        std::size_t ns = i;
        while (i < tag.size() && tag[i] != '=' && !isSpace(tag[i]) && tag[i] != '>' && tag[i] != '/') ++i;
        Attribute a;
        a.name = tag.substr(ns, i - ns);
        while (i < tag.size() && isSpace(tag[i])) ++i;
        // An attribute with no '=' ends parsing; it and everything after it are not returned.
        if (i >= tag.size() || tag[i] != '=') break;
        ++i;
        while (i < tag.size() && isSpace(tag[i])) ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) break;
        char q = tag[i++];
        a.valueBegin = i;
        // The value runs to the next copy of its own quote, so the other quote kind may appear
        // inside it.
        std::size_t e = tag.find(q, i);
        if (e == npos) break;
        a.valueEnd = e;
        a.begin = lead;
        a.end = e + 1;
        i = e + 1;
        out.push_back(a);
    }
    return out;
}

}  // namespace

// The part after the last colon: "x:row" and "row" both give "row".
std::string_view localName(std::string_view qname) {
    auto c = qname.rfind(':');
    return c == npos ? qname : qname.substr(c + 1);
}

// Requires '<' at pos; a closing tag or an empty name gives nullopt. Nesting is matched by the
// exact qualified name text, counting depth until the matching close tag.
std::optional<Element> elementAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size() || text[pos] != '<') return std::nullopt;
    Element el;
    el.begin = pos;
    el.qname = nameAt(text, pos);
    if (el.qname.empty()) return std::nullopt;
    el.openEnd = tagEnd(text, pos);
    if (el.openEnd == npos) return std::nullopt;
    // The character before '>' is '/' for "<x/>"; closeBegin == end == openEnd then marks empty
    // content.
    if (text[el.openEnd - 2] == '/') {
        el.selfClosing = true;
        el.closeBegin = el.end = el.openEnd;
        return el;
    }
    const std::string open = "<" + std::string(el.qname);
    const std::string close = "</" + std::string(el.qname);
    // Depth counts open elements with this same name, starting with this one.
    int depth = 1;
    std::size_t p = el.openEnd;
    // The next closing tag is kept while nested start tags before it are
    // counted: searching again from each of them would make deep nesting
    // quadratic.
    std::size_t c = npos;
    while (true) {
        // A new closing candidate is only searched for once the scan position has passed the
        // cached one.
        if (c == npos || c < p) {
            // the next closing tag with exactly this name
            c = p;
            while (true) {
                c = findText(text, close, c);
                if (c == npos) return std::nullopt;
                std::size_t a = c + close.size();
                // The closing name must be followed by '>' or white space, so "</row" does not
                // match inside "</rows>".
                if (a < text.size() && (text[a] == '>' || isSpace(text[a]))) break;
                ++c;
            }
        }
        // Only start tags between the scan position and the candidate close can change the depth.
        // For `<a><a/><a></a></a>` the self-closing "<a/>" leaves depth at 1, the next "<a>"
        // raises it to 2, and the first "</a>" lowers it to 1. The search then moves on to the
        // second "</a>", which ends the element.
        std::size_t o = findStartTag(text, open, p, c);
        if (o != npos) {
            std::size_t oe = tagEnd(text, o);
            if (oe == npos) return std::nullopt;
            // A nested self-closing element opens and closes at once, so depth stays the same.
            if (text[oe - 2] != '/') ++depth;
            p = oe;
            continue;
        }
        // The '>' of the accepted closing tag gives the element's end.
        std::size_t ce = text.find('>', c);
        if (ce == npos) return std::nullopt;
        if (--depth == 0) {
            el.closeBegin = c;
            el.end = ce + 1;
            return el;
        }
        p = ce + 1;
    }
}

namespace {

// Position of the first start tag named `local` in [from, to), skipping
// comments, processing instructions and CDATA.
std::optional<std::size_t> startTagIn(std::string_view text, std::string_view local, std::size_t from, std::size_t to) {
    // A flat scan over every '<', so a match may be a descendant at any depth, not just a direct
    // child.
    if (to > text.size()) to = text.size();
    std::size_t pos = from;
    while (pos < to) {
        pos = text.find('<', pos);
        if (pos == npos || pos >= to) return std::nullopt;
        std::size_t skipped = skipSpecial(text, pos);
        if (skipped != pos) {
            pos = skipped;
            continue;
        }
        // Matches on the local name, so any prefix is accepted; closing tags are passed over.
        if (pos + 1 < text.size() && text[pos + 1] != '/' && localName(nameAt(text, pos)) == local) return pos;
        ++pos;
    }
    return std::nullopt;
}

}  // namespace

// The first matching start tag in [from, to), extended to its full element; if the element cannot
// be delimited, the result is nullopt even though the tag exists.
std::optional<Element> findElement(std::string_view text, std::string_view local, std::size_t from, std::size_t to) {
    auto start = startTagIn(text, local, from, to);
    if (!start) return std::nullopt;
    return elementAt(text, *start);
}

// The public form of the start-tag search runs by local name to the end of the text, skipping
// comments, CDATA and processing instructions.
std::optional<std::size_t> findStartTag(std::string_view text, std::string_view local, std::size_t from) {
    return startTagIn(text, local, from, npos);
}

// Skips the XML declaration, comments, processing instructions and doctype ahead of the first real
// start tag.
std::optional<Element> rootElement(std::string_view text) {
    std::size_t pos = 0;
    while (true) {
        pos = text.find('<', pos);
        if (pos == npos) return std::nullopt;
        std::size_t skipped = skipSpecial(text, pos);
        if (skipped != pos) {
            pos = skipped;
            continue;
        }
        Element el;
        el.begin = pos;
        el.qname = nameAt(text, pos);
        el.openEnd = tagEnd(text, pos);
        if (el.qname.empty() || el.openEnd == npos) return std::nullopt;
        if (text[el.openEnd - 2] == '/') {
            el.selfClosing = true;
            el.closeBegin = el.end = el.openEnd;
            return el;
        }
        // Nothing follows the root's closing tag but white space, comments
        // and processing instructions: search from the end.
        const std::string close = "</" + std::string(el.qname);
        // Searching backward from the end finds the root's close without scanning the whole
        // content forward as elementAt would.
        std::size_t c = text.rfind(close);
        while (c != npos && c >= el.openEnd) {
            std::size_t a = c + close.size();
            if (a < text.size() && (text[a] == '>' || isSpace(text[a]))) break;
            // The c == 0 guard keeps c - 1 from wrapping around.
            c = c == 0 ? npos : text.rfind(close, c - 1);
        }
        // With no usable closing tag found after the start tag, the forward nesting search in
        // elementAt decides.
        if (c == npos || c < el.openEnd) return elementAt(text, pos);
        std::size_t ce = text.find('>', c);
        if (ce == npos) return std::nullopt;
        el.closeBegin = c;
        el.end = ce + 1;
        return el;
    }
}

// Visits only direct children: after each child the scan jumps to that child's end, skipping its
// descendants. Text between children is ignored, and a visit returning true stops the walk.
void walkChildren(std::string_view text, const Element& parent, const std::function<bool(const Element&)>& visit) {
    if (parent.selfClosing) return;
    std::size_t pos = parent.openEnd;
    while (pos < parent.closeBegin) {
        pos = text.find('<', pos);
        if (pos == npos || pos >= parent.closeBegin) break;
        std::size_t skipped = skipSpecial(text, pos);
        if (skipped != pos) {
            pos = skipped;
            continue;
        }
        // A closing tag before the parent's closeBegin ends the walk.
        if (text[pos + 1] == '/') break;
        auto el = elementAt(text, pos);
        // A child that cannot be delimited ends the walk, so later siblings are not visited.
        if (!el) break;
        if (visit(*el)) return;
        pos = el->end;
    }
}


std::vector<Element> children(std::string_view text, const Element& parent) {
    std::vector<Element> out;
    walkChildren(text, parent, [&](const Element& el) {
        out.push_back(el);
        return false;
    });
    return out;
}

// Filters by local name, ignoring prefixes.
std::vector<Element> childrenNamed(std::string_view text, const Element& parent, std::string_view local) {
    std::vector<Element> out;
    for (const auto& c : children(text, parent))
        if (localName(c.qname) == local) out.push_back(c);
    return out;
}

// Stops the walk at the first child whose local name matches.
std::optional<Element> firstChild(std::string_view text, const Element& parent, std::string_view local) {
    std::optional<Element> found;
    walkChildren(text, parent, [&](const Element& el) {
        if (localName(el.qname) == local) found = el;
        return found.has_value();
    });
    return found;
}

// Matches the exact qualified name; the value is returned undecoded, entities included (see
// decodeXml).
std::optional<std::string_view> attr(std::string_view tag, std::string_view qname) {
    for (const auto& a : attributes(tag))
        if (a.name == qname) return tag.substr(a.valueBegin, a.valueEnd - a.valueBegin);
    return std::nullopt;
}

// An exact name match wins first. Otherwise any attribute with that local name counts, except
// namespace declarations: for local "r" on a tag holding only xmlns:r, the result is nullopt.
std::optional<std::string_view> attrLocal(std::string_view tag, std::string_view local) {
    auto list = attributes(tag);
    for (const auto& a : list)
        if (a.name == local) return tag.substr(a.valueBegin, a.valueEnd - a.valueBegin);
    for (const auto& a : list)
        if (localName(a.name) == local && a.name.substr(0, 6) != "xmlns:")
            return tag.substr(a.valueBegin, a.valueEnd - a.valueBegin);
    return std::nullopt;
}

// rawValue is inserted as given, so the caller escapes it. Replacing an existing value keeps its
// original quote character.
std::string setAttr(std::string_view tag, std::string_view qname, std::string_view rawValue) {
    auto list = attributes(tag);
    for (const auto& a : list) {
        if (a.name != qname) continue;
        std::string out(tag.substr(0, a.valueBegin));
        out += rawValue;
        out += tag.substr(a.valueEnd);
        return out;
    }
    // New attributes go after the last one, or right after the name. `<c/>` with t="s" gives `<c
    // t="s"/>`; `<c r="A1"/>` gives `<c r="A1" t="s"/>`.
    std::size_t at = list.empty() ? 1 + nameAt(tag, 0).size() : list.back().end;
    std::string out(tag.substr(0, at));
    out += ' ';
    out += qname;
    out += "=\"";
    out += rawValue;
    out += '"';
    out += tag.substr(at);
    return out;
}

// Cuts [begin, end), which includes the attribute's leading white space; if the attribute is
// absent, the tag comes back unchanged.
std::string removeAttr(std::string_view tag, std::string_view qname) {
    for (const auto& a : attributes(tag)) {
        if (a.name != qname) continue;
        std::string out(tag.substr(0, a.begin));
        out += tag.substr(a.end);
        return out;
    }
    return std::string(tag);
}

// Looks only at declarations on this one tag. The default namespace gives an empty string; a URI
// not declared here gives nullopt.
std::optional<std::string> prefixFor(std::string_view tag, std::string_view uri) {
    for (const auto& a : attributes(tag)) {
        if (tag.substr(a.valueBegin, a.valueEnd - a.valueBegin) != uri) continue;
        // An attribute that merely has the URI as its value, without being a declaration, is
        // passed over.
        if (a.name == "xmlns") return std::string();
        if (a.name.substr(0, 6) == "xmlns:") return std::string(a.name.substr(6));
    }
    return std::nullopt;
}

namespace {

// The length of the well-formed UTF-8 sequence starting at text[i] that XML
// may carry (no surrogates, no U+FFFE or U+FFFF), else 0.
std::size_t xmlCharLength(std::string_view text, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = at(i);
    // The lead byte sets the length; 0x80 to 0xC1 are continuation bytes or overlong two-byte
    // leads and give 0.
    std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
    // Lead bytes above 0xF4 would encode values beyond U+10FFFF.
    if (n == 0 || b > 0xF4 || i + n > text.size()) return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for
    // four.
    char32_t cp = b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // Minimum values per length reject overlong forms: E0 80 80 decodes to 0, below 0x800. For
    // "é", C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, so the length is 2.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFFFE || cp == 0xFFFF) return 0;
    return n;
}

}  // namespace

// Escapes &, <, > and the double quote but not the apostrophe, so values escaped here belong
// inside double quotes, as setAttr writes them. Controls other than tab, LF and CR become
// "_x00HH_" (0x1B gives "_x001B_"), and valid UTF-8 passes through.
void appendEscaped(std::string& out, std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: {
                auto u = static_cast<unsigned char>(ch);
                if (u < 0x20 && u != '\t' && u != '\n' && u != '\r') {
                    out += "_x00";
                    out += hex[u >> 4];
                    out += hex[u & 15];
                    out += '_';
                } else if (u < 0x80) {
                    out += ch;
                } else if (std::size_t n = xmlCharLength(text, i)) {
                    out.append(text.substr(i, n));
                    // n - 1 because the loop's own ++i covers the last byte.
                    i += n - 1;
                } else if (u == 0xEF && text.substr(i, 2) == "\xEF\xBF" && i + 2 < text.size() &&
                           (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
                    // U+FFFE and U+FFFF are characters XML cannot carry, spelled as escapes like controls.
                    out += text[i + 2] == '\xBE' ? "_xFFFE_" : "_xFFFF_";
                    i += 2;
                } else {
                    // Each invalid byte is replaced on its own.
                    out += "\xEF\xBF\xBD";  // a byte that is no character: the replacement character
                }
            }
        }
    }
}

namespace {

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether text[i..] starts "_xHHHH".
bool xEscapeStartAt(std::string_view text, std::size_t i) {
    if (i + 6 > text.size() || text[i] != '_' || text[i + 1] != 'x') return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (!isHex(text[i + k])) return false;
    return true;
}

// Whether text[i..] is "_xHHHH_".
bool xEscapeAt(std::string_view text, std::size_t i) {
    return xEscapeStartAt(text, i) && i + 7 <= text.size() && text[i + 6] == '_';
}

}  // namespace

// Escapes only what XML or the "_xHHHH_" decoding would alter: a CR becomes "_x000D_", and an
// underscore that starts "_xHHHH" becomes "_x005F_". Literal "_x0041_" is written as
// "_x005F_x0041_", which decodeXstring turns back into "_x0041_".
void appendEscapedText(std::string& out, std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = text.find_first_of("_\r"); i != std::string_view::npos; i = text.find_first_of("_\r", i + 1)) {
        // A carriage return would reach readers as a line feed (XML folds line ends).
        // "_xHHHH" is protected whatever follows: the next character may be
        // written as an escape itself, whose "_" would close this one.
        const char* escape = text[i] == '\r' ? "_x000D_" : xEscapeStartAt(text, i) ? "_x005F_" : nullptr;
        // Other underscores stay in the pending chunk, which is flushed through appendEscaped.
        if (!escape) continue;
        appendEscaped(out, text.substr(from, i - from));
        out += escape;
        from = i + 1;
    }
    appendEscaped(out, text.substr(from));
}

// Edge Unicode white space is written as escapes rather than literal characters, and a leading '='
// becomes "_x003D_". "  =A1 " gives "_x0020__x0020__x003D_A1_x0020_".
void appendEscapedFormula(std::string& out, std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    // Every character at the ends is white space, so each is one code point below U+10000.
    const auto escapeAll = [&](std::string_view ends) {
        for (char32_t cp : codePoints(ends)) {
            out += "_x";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
            out += '_';
        }
    };
    std::string_view core = trimUnicodeSpace(text);
    // The lead length assumes trimUnicodeSpace returns a view into `text`.
    const auto lead = static_cast<std::size_t>(core.data() - text.data());
    escapeAll(text.substr(0, lead));
    if (!core.empty() && core.front() == '=') {
        out += "_x003D_";
        core.remove_prefix(1);
    }
    appendEscapedText(out, core);
    // The trim is redone because `core` may have lost its '='; the tail starts after the full
    // trimmed span.
    escapeAll(text.substr(lead + trimUnicodeSpace(text).size()));
}

// Reverses the "_xHHHH_" escapes into UTF-8. A high-low surrogate pair is joined, e.g.
// "_xD83D__xDE00_" gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and a lone surrogate becomes
// U+FFFD.
std::string decodeXstring(std::string_view text) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t i = text.find("_x"); i != std::string_view::npos; i = text.find("_x", i)) {
        if (!xEscapeAt(text, i)) {
            // Not a full escape: move one byte on and search again.
            i += 1;
            continue;
        }
        // stoul cannot fail here, since xEscapeAt confirmed four hex digits.
        auto cp = static_cast<char32_t>(std::stoul(std::string(text.substr(i + 2, 4)), nullptr, 16));
        out.append(text, from, i - from);
        if (cp >= 0xD800 && cp <= 0xDBFF && xEscapeAt(text, i + 7)) {
            // A character past U+FFFF is written as its two UTF-16 halves.
            const auto low = static_cast<char32_t>(std::stoul(std::string(text.substr(i + 9, 4)), nullptr, 16));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                // Together with the i += 7 below, this consumes both escapes.
                i += 7;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        if (cp >= 0x10000) {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
        i += 7;
        from = i;
    }
    // from stays 0 only when nothing was decoded, so the input is copied unchanged.
    if (from == 0) return std::string(text);
    out.append(text, from);
    return out;
}

std::string escapeXml(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 8);
    appendEscaped(out, text);
    return out;
}

// Decodes the five named entities and decimal or hex character references. An unknown entity, or a
// ';' more than 12 bytes away, leaves the '&' literal, and scanning resumes at the next byte.
std::string decodeXml(std::string_view text) {
    if (text.find('&') == npos) return std::string(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        std::size_t semi = text.find(';', i);
        if (semi == npos || semi - i > 12) {
            out += text[i];
            continue;
        }
        std::string_view ent = text.substr(i + 1, semi - i - 1);
        if (ent == "amp") out += '&';
        else if (ent == "lt") out += '<';
        else if (ent == "gt") out += '>';
        else if (ent == "quot") out += '"';
        else if (ent == "apos") out += '\'';
        else if (!ent.empty() && ent[0] == '#') {
            unsigned long cp = 0;
            bool hexa = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
            try {
                // No digits, as in "&#;", makes stoul throw, and the '&' is then kept literally.
                // "&#x41;" gives 0x41, i.e. 'A'.
                cp = std::stoul(std::string(ent.substr(hexa ? 2 : 1)), nullptr, hexa ? 16 : 10);
            } catch (...) {
                out += text[i];
                continue;
            }
            // Values of 0x110000 or more are dropped, but the whole reference is still consumed.
            if (cp < 0x110000) appendUtf8(out, static_cast<char32_t>(cp));
        } else {
            out += text[i];
            continue;
        }
        i = semi;
    }
    return out;
}

// The text before the first colon, or an empty view when there is none.
std::string_view prefixOf(std::string_view qname) {
    auto c = qname.find(':');
    return c == npos ? std::string_view() : qname.substr(0, c);
}

// Every '<' is treated as an element tag, so the input must be plain element markup without
// comments, declarations or existing prefixes. `<a><b/></a>` with "x" gives `<x:a><x:b/></x:a>`.
std::string withPrefix(std::string_view xml, std::string_view prefix) {
    if (prefix.empty()) return std::string(xml);
    std::string out;
    out.reserve(xml.size() + xml.size() / 8);
    for (std::size_t i = 0; i < xml.size(); ++i) {
        out += xml[i];
        if (xml[i] != '<') continue;
        if (i + 1 < xml.size() && xml[i + 1] == '/') {
            out += '/';
            ++i;
        }
        out += prefix;
        out += ':';
    }
    return out;
}

// Replaces [begin, end), which requires begin <= end <= size; offsets past begin move by
// with.size() - (end - begin).
std::string splice(std::string_view text, std::size_t begin, std::size_t end, std::string_view with) {
    std::string out;
    out.reserve(text.size() - (end - begin) + with.size());
    out.append(text.substr(0, begin));
    out.append(with);
    out.append(text.substr(end));
    return out;
}

// Inserts after the last existing child ranked below `name` in `order`, or right after the start
// tag when there is none. Unlisted children rank -1 and never serve as anchors. Inserting
// mergeCells (rank 14) among sheetData (5) and pageMargins (20) places it after sheetData. An
// unlisted `name` also ranks -1 and goes first.
std::string insertChildInOrder(std::string_view text, const Element& parent, std::string_view name,
                               const std::vector<std::string_view>& order, std::string_view xml) {
    auto rank = [&](std::string_view n) -> std::ptrdiff_t {
        auto it = std::find(order.begin(), order.end(), n);
        return it == order.end() ? -1 : it - order.begin();
    };
    // A self-closing parent is rewritten as an open and close pair around xml; name and order play
    // no part.
    if (parent.selfClosing) {
        std::string_view tag = parent.startTag(text);
        // The last '/' is the one in "/>", since the tag was parsed as self-closing.
        std::size_t slash = tag.rfind('/');
        std::string opened(tag.substr(0, slash));
        while (!opened.empty() && isSpace(opened.back())) opened.pop_back();
        opened += '>';
        opened += xml;
        opened += "</";
        opened += parent.qname;
        opened += '>';
        return splice(text, parent.begin, parent.end, opened);
    }
    const std::ptrdiff_t mine = rank(name);
    std::size_t at = parent.openEnd;
    for (const auto& c : children(text, parent)) {
        std::ptrdiff_t r = rank(localName(c.qname));
        // The comparison is strict, so a new element goes before any existing sibling of the same
        // name.
        if (r >= 0 && r < mine) at = c.end;
    }
    return splice(text, at, at, xml);
}

// Built once on first use, as a function-local static; insertChildInOrder ranks worksheet children
// by position in this list.
const std::vector<std::string_view>& worksheetOrder() {
    static const std::vector<std::string_view> order{
        "sheetPr", "dimension", "sheetViews", "sheetFormatPr", "cols", "sheetData", "sheetCalcPr",
        "sheetProtection", "protectedRanges", "scenarios", "autoFilter", "sortState", "dataConsolidate",
        "customSheetViews", "mergeCells", "phoneticPr", "conditionalFormatting", "dataValidations", "hyperlinks",
        "printOptions", "pageMargins", "pageSetup", "headerFooter", "rowBreaks", "colBreaks", "customProperties",
        "cellWatches", "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "drawingHF",
        "picture", "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"};
    return order;
}

// The same ranking list for workbook children.
const std::vector<std::string_view>& workbookOrder() {
    static const std::vector<std::string_view> order{
        "fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets", "functionGroups",
        "externalReferences", "definedNames", "calcPr", "oleSize", "customWorkbookViews", "pivotCaches",
        "smartTagPr", "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"};
    return order;
}

// The same ranking list for stylesheet children.
const std::vector<std::string_view>& stylesheetOrder() {
    static const std::vector<std::string_view> order{"numFmts", "fonts",      "fills",      "borders",
                                                     "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                                                     "tableStyles",  "colors",  "extLst"};
    return order;
}

}  // namespace qz::xmlpatch
