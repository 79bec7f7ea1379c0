#include "files/xlsx/plain_scan.h"

#include <cstring>
#include <utility>

#include "engine/formula/unicode_text.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xmlread.h"

namespace qz::sheetrec {

namespace {

using Owned = std::vector<std::unique_ptr<const std::string>>;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

std::string_view localOf(std::string_view qname) {
    auto colon = qname.rfind(':');
    return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

// One reference at `at` ("&" included) decoded onto `out`; false for
// anything but the predefined entities and plain character references.
bool decodeReference(std::string_view s, std::size_t& at, std::string& out) {
    const std::size_t semi = s.find(';', at);
    if (semi == std::string_view::npos || semi - at > 12) return false;
    const std::string_view name = s.substr(at + 1, semi - at - 1);
    at = semi + 1;
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [n, c] : kNamed)
        if (name == n) {
            out += c;
            return true;
        }
    if (name.size() < 2 || name[0] != '#') return false;
    const bool hex = name[1] == 'x';
    std::string_view digits = name.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    unsigned long cp = 0;
    for (char c : digits) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        cp = cp * (hex ? 16 : 10) + static_cast<unsigned long>(d);
        if (cp > 0x10FFFF) return false;
    }
    if (cp == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    appendUtf8(out, static_cast<char32_t>(cp));
    return true;
}

// Text or an attribute value as the tree parser reads it: references
// decoded; in text a CR or CR LF becomes LF, in an attribute value each
// white-space character (a CR LF pair as one) becomes a space. A view of the
// original when nothing changes, else a copy the piece keeps; nothing for a
// reference the scanner does not read.
std::optional<std::string_view> decoded(std::string_view raw, bool attribute, Owned& owned) {
    bool plain = true;
    for (char c : raw)
        if (c == '&' || c == '\r' || (attribute && (c == '\t' || c == '\n'))) {
            plain = false;
            break;
        }
    if (plain) return raw;
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const char c = raw[i];
        if (c == '&') {
            if (!decodeReference(raw, i, out)) return std::nullopt;
            continue;
        }
        ++i;
        if (c == '\r') {
            if (i < raw.size() && raw[i] == '\n') ++i;
            out += attribute ? ' ' : '\n';
        } else if (attribute && (c == '\t' || c == '\n')) {
            out += ' ';
        } else {
            out += c;
        }
    }
    owned.push_back(std::make_unique<const std::string>(std::move(out)));
    return *owned.back();
}

// The markup primitives both readers share; each gives up (false) on
// anything it is not sure of.
class Lexer {
public:
    Lexer(std::string_view text, Owned& owned) : s_(text), owned_(owned) {}

protected:
    struct Tag {
        std::string_view name;
        bool empty = false;
        std::string_view local() const { return localOf(name); }
    };

    // Text between elements: the tree walk never reads it.
    void skipText() {
        const std::size_t lt = s_.find('<', at_);
        at_ = lt == std::string_view::npos ? s_.size() : lt;
    }

    bool atEndTag() const { return at_ + 1 < s_.size() && s_[at_ + 1] == '/'; }

    bool name(std::string_view& out) {
        const std::size_t from = at_;
        if (at_ >= s_.size() || !isNameStart(s_[at_])) return false;
        while (at_ < s_.size() && isNameChar(s_[at_])) ++at_;
        out = s_.substr(from, at_ - from);
        return true;
    }

    void skipSpace() {
        while (at_ < s_.size() && isSpace(s_[at_])) ++at_;
    }

    // At "<": the start tag and its attributes (into attrs_).
    bool startTag(Tag& tag) {
        ++at_;
        attrs_.clear();
        if (!name(tag.name)) return false;
        while (true) {
            const std::size_t before = at_;
            skipSpace();
            if (at_ >= s_.size()) return false;
            if (s_[at_] == '>') {
                ++at_;
                return true;
            }
            if (s_[at_] == '/') {
                if (at_ + 1 >= s_.size() || s_[at_ + 1] != '>') return false;
                at_ += 2;
                tag.empty = true;
                return true;
            }
            if (at_ == before) return false;  // attributes are set apart by white space
            std::string_view attrName;
            if (!name(attrName)) return false;
            skipSpace();
            if (at_ >= s_.size() || s_[at_] != '=') return false;
            ++at_;
            skipSpace();
            if (at_ >= s_.size() || (s_[at_] != '"' && s_[at_] != '\'')) return false;
            const std::size_t close = s_.find(s_[at_], at_ + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view raw = s_.substr(at_ + 1, close - at_ - 1);
            if (raw.find('<') != std::string_view::npos) return false;
            auto value = decoded(raw, true, owned_);
            if (!value) return false;
            attrs_.emplace_back(attrName, *value);
            at_ = close + 1;
        }
    }

    // At "</": the end tag of `open`.
    bool endTag(std::string_view open) {
        at_ += 2;
        std::string_view closing;
        if (!name(closing) || closing != open) return false;
        skipSpace();
        if (at_ >= s_.size() || s_[at_] != '>') return false;
        ++at_;
        return true;
    }

    template <std::size_t N>
    std::array<std::string_view, N> pick(const std::array<std::string_view, N>& names) const {
        return xml::pickAttrs<std::string_view, N>(
            [&](auto&& visit) {
                for (const auto& [n, v] : attrs_) visit(n, v);
            },
            names);
    }

    // After the start tag of an element holding text only: the text, and
    // the end tag.
    bool textContent(std::string_view open, std::string_view& text) {
        const std::size_t lt = s_.find('<', at_);
        if (lt == std::string_view::npos) return false;
        auto value = decoded(s_.substr(at_, lt - at_), false, owned_);
        if (!value) return false;
        at_ = lt;
        if (!atEndTag() || !endTag(open)) return false;
        text = *value;
        return true;
    }

    // A text item (an inline string, a shared string) holding one t element
    // (white space beside it is not content), or nothing.
    bool textItem(std::string_view open, std::string_view& text) {
        bool seen = false;
        while (true) {
            const std::size_t from = at_;
            skipText();
            if (at_ == s_.size()) return false;
            const std::string_view between = s_.substr(from, at_ - from);
            // White space alone in an item without a t element would be its text.
            if (!between.empty() && (between.find_first_not_of(" \t\n\r") != std::string_view::npos || (!seen && atEndTag())))
                return false;
            if (atEndTag()) return endTag(open);
            Tag tag;
            if (seen || !startTag(tag) || tag.local() != "t") return false;
            if (!tag.empty && !textContent(tag.name, text)) return false;
            seen = true;
        }
    }

    std::string_view s_;
    std::size_t at_ = 0;
    Owned& owned_;
    std::vector<std::pair<std::string_view, std::string_view>> attrs_;
};

class RowScanner : Lexer {
public:
    RowScanner(std::string_view text, const Context& cx, Piece& out) : Lexer(text, out.owned), cx_(cx), out_(out) {}

    bool rows() {
        while (true) {
            skipText();
            if (at_ == s_.size()) return true;
            Tag tag;
            if (!startTag(tag) || tag.local() != "row") return false;
            auto a = pick<5>({"r", "ht", "hidden", "customHeight", "s"});
            addRow({a[0], a[1], a[2], a[3], a[4]}, cx_, out_);
            if (!tag.empty && !cells(tag.name)) return false;
            endRow(out_);
        }
    }

private:
    bool cells(std::string_view row) {
        long long prevCol = 0;
        while (true) {
            skipText();
            if (at_ == s_.size()) return false;
            if (atEndTag()) return endTag(row);
            Tag tag;
            if (!startTag(tag) || tag.local() != "c") return false;
            auto a = pick<3>({"r", "s", "t"});
            CellParts parts;
            parts.r = a[0];
            parts.s = a[1];
            parts.t = a[2];
            if (!tag.empty && !cellContent(tag.name, parts)) return false;
            addCell(parts, prevCol, cx_, out_);
        }
    }

    bool cellContent(std::string_view cell, CellParts& parts) {
        while (true) {
            skipText();
            if (at_ == s_.size()) return false;
            if (atEndTag()) return endTag(cell);
            Tag tag;
            if (!startTag(tag)) return false;
            const std::string_view local = tag.local();
            std::string_view text("", 0);
            if (local == "v" || local == "f") {
                std::string_view ft, fsi;
                if (local == "f") {
                    auto fa = pick<2>({"t", "si"});
                    ft = fa[0];
                    fsi = fa[1];
                }
                if (!tag.empty && !textContent(tag.name, text)) return false;
                if (local == "v" && !parts.v) {
                    parts.v = text;
                } else if (local == "f" && !parts.f) {
                    parts.f = text;
                    parts.ft = ft;
                    parts.fsi = fsi;
                }
            } else if (local == "is") {
                if (!tag.empty && !textItem(tag.name, text)) return false;
                if (!parts.is) parts.is = out_.own(textItemText(text));
            } else {
                return false;
            }
        }
    }

    const Context& cx_;
    Piece& out_;
};

// The shared-string items of a part holding nothing but plain items.
class ItemScanner : Lexer {
public:
    ItemScanner(std::string_view text, Owned& owned) : Lexer(text, owned) {}

    bool items(std::vector<TextPtr>& out) {
        // The declaration (its encoding was judged by the caller), then the root.
        if (s_.starts_with("<?xml")) {
            const std::size_t end = s_.find("?>");
            if (end == std::string_view::npos) return false;
            at_ = end + 2;
        }
        const std::size_t lead = at_;
        skipText();
        if (!blankSince(lead)) return false;
        Tag root;
        if (at_ == s_.size() || !startTag(root) || root.local() != "sst") return false;
        if (!root.empty) {
            while (true) {
                skipText();  // text in the root is not read
                if (at_ == s_.size()) return false;
                if (atEndTag()) {
                    if (!endTag(root.name)) return false;
                    break;
                }
                Tag item;
                if (!startTag(item) || (item.local() != "si" && item.local() != "sstItem")) return false;
                std::string_view text("", 0);
                if (!item.empty && !textItem(item.name, text)) return false;
                out.push_back(makeText(textItemText(text)));
                owned_.clear();
            }
        }
        const std::size_t from = at_;
        skipText();
        return at_ == s_.size() && blankSince(from);
    }

private:
    bool blankSince(std::size_t from) const {
        return s_.substr(from, at_ - from).find_first_not_of(" \t\n\r") == std::string_view::npos;
    }
};

}  // namespace

bool scanRows(std::string_view text, const Context& cx, Piece& out) {
    // The tree parser stops at a NUL; so does this reader, by giving up.
    if (std::memchr(text.data(), '\0', text.size())) return false;
    // A cell takes some 50 bytes of markup at the least that is usual: room
    // for them at once saves growing the records while they are scanned.
    out.cells.reserve(out.cells.size() + text.size() / 48);
    return RowScanner(text, cx, out).rows();
}

}  // namespace qz::sheetrec

namespace qz {

bool scanSharedStrings(std::string_view text, std::vector<TextPtr>& out) {
    // The tree parser stops at a NUL; so does this reader, by giving up.
    // Other markup (a declaration, comment or instruction anywhere) makes
    // the lexer give up by itself.
    if (std::memchr(text.data(), '\0', text.size())) return false;
    if (text.starts_with("<?xml")) {
        const std::string_view decl = text.substr(0, text.find("?>"));
        if (decl.find("encoding") != std::string_view::npos && decl.find("UTF-8") == std::string_view::npos &&
            decl.find("utf-8") == std::string_view::npos)
            return false;
    }
    sheetrec::Owned owned;
    out.clear();
    if (sheetrec::ItemScanner(text, owned).items(out)) return true;
    out.clear();
    return false;
}

}  // namespace qz
