/*
 * Finds list data validations by searching a worksheet part's raw text. Each dataValidation start
 * tag is cut out and its type, sqref and allowBlank attributes are read with tagAttr. The text
 * inside formula1 is decoded with decodeEntities and stripped of surrounding quotes to give the
 * list source.
 */
#include "files/xlsx/validation.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "engine/edits/validation.h"
#include "engine/model/text_trim.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {


// The value of an attribute in a start tag's text, exact name.
std::optional<std::string> tagAttr(std::string_view tag, std::string_view name) {
    // The name matches only where whitespace precedes it, so sqref inside a longer name such as
    // xsqref is passed over and the search moves on. The value must be quoted and is returned
    // undecoded; an unclosed quote gives no value.
    std::size_t i = 0;
    while (true) {
        i = tag.find(name, i);
        if (i == std::string_view::npos) return std::nullopt;
        bool startOk = i > 0 && (tag[i - 1] == ' ' || tag[i - 1] == '\t' || tag[i - 1] == '\n' || tag[i - 1] == '\r');
        std::size_t j = i + name.size();
        while (j < tag.size() && (tag[j] == ' ' || tag[j] == '\t' || tag[j] == '\n' || tag[j] == '\r')) ++j;
        if (startOk && j < tag.size() && tag[j] == '=') {
            ++j;
            while (j < tag.size() && (tag[j] == ' ' || tag[j] == '\t' || tag[j] == '\n' || tag[j] == '\r')) ++j;
            if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
                std::size_t end = tag.find(tag[j], j + 1);
                if (end == std::string_view::npos) return std::nullopt;
                return std::string(tag.substr(j + 1, end - j - 1));
            }
        }
        i += name.size();
    }
}

// Character data as XML defines it: the predefined entities and character
// references are decoded, anything else stays.
std::string decodeEntities(std::string_view s) {
    // Some references are left as a literal ampersand: one longer than ten characters up to its
    // semicolon, an unknown name, an empty, zero or out-of-range number, or digits followed by
    // other text. Numbers are encoded as UTF-8, so &#233; gives the two bytes C3 A9.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') { out += s[i]; continue; }
        std::size_t semi = s.find(';', i);
        if (semi == std::string_view::npos || semi - i > 10) { out += s[i]; continue; }
        std::string_view ent = s.substr(i + 1, semi - i - 1);
        std::string rep;
        if (ent == "quot") rep = "\"";
        else if (ent == "amp") rep = "&";
        else if (ent == "lt") rep = "<";
        else if (ent == "gt") rep = ">";
        else if (ent == "apos") rep = "'";
        else if (ent.size() > 1 && ent[0] == '#') {
            unsigned long cp = 0;
            bool hex = ent[1] == 'x' || ent[1] == 'X';
            std::string digits(ent.substr(hex ? 2 : 1));
            char* end = nullptr;
            cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (digits.empty() || *end || cp == 0 || cp > 0x10FFFF) { out += s[i]; continue; }
            if (cp < 0x80) rep += char(cp);
            else if (cp < 0x800) { rep += char(0xC0 | (cp >> 6)); rep += char(0x80 | (cp & 0x3F)); }
            else if (cp < 0x10000) { rep += char(0xE0 | (cp >> 12)); rep += char(0x80 | ((cp >> 6) & 0x3F)); rep += char(0x80 | (cp & 0x3F)); }
            else { rep += char(0xF0 | (cp >> 18)); rep += char(0x80 | ((cp >> 12) & 0x3F)); rep += char(0x80 | ((cp >> 6) & 0x3F)); rep += char(0x80 | (cp & 0x3F)); }
        } else { out += s[i]; continue; }
        out += rep;
        i = semi;
    }
    return out;
}


}  // namespace

std::vector<ListValidation> readListValidations(std::string_view text) {
    std::vector<ListValidation> out;
    std::size_t pos = 0;
    while ((pos = xml::findTag(text, "dataValidation", pos, false)) != std::string_view::npos) {
        std::size_t gt = text.find('>', pos);
        if (gt == std::string_view::npos) break;
        std::string_view tag = text.substr(pos, gt - pos + 1);
        // pos moves past the element before the type test, so skipped elements never stall the
        // scan. A start tag with no > or no end tag ends the scan.
        bool selfClosing = gt > pos && text[gt - 1] == '/';
        std::string_view body;
        std::size_t next = gt + 1;
        if (!selfClosing) {
            std::size_t close = xml::findTag(text, "dataValidation", gt + 1, true);
            if (close == std::string_view::npos) break;
            body = text.substr(gt + 1, close - gt - 1);
            next = close + 1;
        }
        pos = next;
        // A missing type compares unequal to list and skips the element.
        if (tagAttr(tag, "type") != "list") continue;
        auto sqref = tagAttr(tag, "sqref");
        if (!sqref) continue;
        // The range is split at the first colon; a single cell gives both corners the same cell.
        auto colon = sqref->find(':');
        auto a = validationCorner(std::string_view(*sqref).substr(0, colon));
        auto b = colon == std::string::npos ? a : validationCorner(std::string_view(*sqref).substr(colon + 1));
        if (!a || !b) continue;
        ListValidation v;
        v.r1 = a->row;
        v.c1 = a->col;
        v.r2 = b->row;
        v.c2 = b->col;
        std::size_t f = xml::findTag(body, "formula1", 0, false);
        if (f != std::string_view::npos) {
            std::size_t fgt = body.find('>', f);
            // A self-closing formula1 leaves the source empty; one with no end tag runs to the end
            // of the body.
            if (fgt != std::string_view::npos && body[fgt - 1] != '/') {
                std::size_t fclose = xml::findTag(body, "formula1", fgt + 1, true);
                std::string src = decodeEntities(body.substr(fgt + 1, (fclose == std::string_view::npos ? body.size() : fclose) - fgt - 1));
                std::string_view t = trimUnicodeSpace(src);
                // The trimmed text loses one pair of enclosing quotes, so a quoted "Yes,No"
                // becomes Yes,No.
                if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
                v.source = std::string(t);
            }
        }
        // Blanks are allowed unless the attribute is exactly 0; a missing attribute allows them.
        v.allowBlank = tagAttr(tag, "allowBlank") != "0";
        out.push_back(std::move(v));
    }
    return out;
}

}  // namespace qz
