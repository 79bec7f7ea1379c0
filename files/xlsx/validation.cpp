#include "files/xlsx/validation.h"

#include <algorithm>
#include <cctype>
#include <climits>

#include "engine/formula/coerce.h"
#include "engine/model/address.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {


// The value of an attribute in a start tag's text, exact name.
std::optional<std::string> tagAttr(std::string_view tag, std::string_view name) {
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

std::optional<CellAddress> corner(std::string_view text) {
    auto a = tryParseA1(text);
    if (!a || a->row < 1 || a->col < 1 || a->row > INT_MAX || a->col > INT_MAX) return std::nullopt;
    return CellAddress{int(a->row), int(a->col)};
}

CellRange normalised(int r1, int c1, int r2, int c2) {
    return {std::min(r1, r2), std::min(c1, c2), std::max(r1, r2), std::max(c1, c2)};
}

// Items of a range reference: nothing when it is not one (or names no values).
std::optional<std::vector<std::string>> rangeItems(const Workbook& wb, const Sheet& own, std::string_view ref) {
    std::string sheetName;
    auto bang = ref.rfind('!');
    std::string range(ref);
    if (bang != std::string_view::npos) {
        sheetName = std::string(ref.substr(0, bang));
        range = std::string(ref.substr(bang + 1));
        if (sheetName.size() >= 2 && sheetName.front() == '\'' && sheetName.back() == '\'')
            sheetName = sheetName.substr(1, sheetName.size() - 2);
    }
    range.erase(std::remove(range.begin(), range.end(), '$'), range.end());
    auto colon = range.find(':');
    auto a = corner(std::string_view(range).substr(0, colon));
    if (!a) return std::nullopt;
    auto b = colon == std::string::npos ? a : corner(std::string_view(range).substr(colon + 1));
    if (!b) return std::nullopt;
    const Sheet* sheet = &own;
    if (bang != std::string_view::npos)
        if (const Sheet* named = wb.sheetByName(sheetName)) sheet = named;
    CellRange r = normalised(a->row, a->col, b->row, b->col);
    std::vector<std::string> items;
    long double area = (long double)(r.r2 - r.r1 + 1) * (r.c2 - r.c1 + 1);
    if (area > (long double)sheet->cells.size()) {
        // Walk the stored cells instead of a huge empty rectangle, in the same order.
        std::vector<const Cell*> inside;
        for (const Cell& c : sheet->cells)
            if (c.row >= r.r1 && c.row <= r.r2 && c.col >= r.c1 && c.col <= r.c2) inside.push_back(&c);
        std::sort(inside.begin(), inside.end(), [](const Cell* x, const Cell* y) {
            return x->row != y->row ? x->row < y->row : x->col < y->col;
        });
        for (const Cell* c : inside)
            if (!c->value.isBlank()) items.push_back(toTextOrCode(c->value));
    } else {
        for (int row = r.r1; row <= r.r2; ++row)
            for (int col = r.c1; col <= r.c2; ++col)
                if (const Cell* c = sheet->cells.find(row, col); c && !c->value.isBlank()) items.push_back(toTextOrCode(c->value));
    }
    return items;
}

bool looksLikeReference(std::string_view s) {
    if (s.find('!') != std::string_view::npos) return true;
    std::string r(s);
    r.erase(std::remove(r.begin(), r.end(), '$'), r.end());
    auto colon = r.find(':');
    if (!corner(std::string_view(r).substr(0, colon))) return false;
    return colon == std::string::npos || corner(std::string_view(r).substr(colon + 1)).has_value();
}

}  // namespace

std::vector<ListValidation> readListValidations(std::string_view text) {
    std::vector<ListValidation> out;
    std::size_t pos = 0;
    while ((pos = xml::findTag(text, "dataValidation", pos, false)) != std::string_view::npos) {
        std::size_t gt = text.find('>', pos);
        if (gt == std::string_view::npos) break;
        std::string_view tag = text.substr(pos, gt - pos + 1);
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
        if (tagAttr(tag, "type") != "list") continue;
        auto sqref = tagAttr(tag, "sqref");
        if (!sqref) continue;
        auto colon = sqref->find(':');
        auto a = corner(std::string_view(*sqref).substr(0, colon));
        auto b = colon == std::string::npos ? a : corner(std::string_view(*sqref).substr(colon + 1));
        if (!a || !b) continue;
        ListValidation v;
        v.r1 = a->row;
        v.c1 = a->col;
        v.r2 = b->row;
        v.c2 = b->col;
        std::size_t f = xml::findTag(body, "formula1", 0, false);
        if (f != std::string_view::npos) {
            std::size_t fgt = body.find('>', f);
            if (fgt != std::string_view::npos && body[fgt - 1] != '/') {
                std::size_t fclose = xml::findTag(body, "formula1", fgt + 1, true);
                std::string src = decodeEntities(body.substr(fgt + 1, (fclose == std::string_view::npos ? body.size() : fclose) - fgt - 1));
                std::string_view t = trimUnicodeSpace(src);
                if (t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
                v.source = std::string(t);
            }
        }
        v.allowBlank = tagAttr(tag, "allowBlank") != "0";
        out.push_back(std::move(v));
    }
    return out;
}

std::optional<ListValidation> validationAt(const Sheet& sheet, int row, int col) {
    for (const ListValidation& v : sheet.validations.get()) {
        CellRange r = normalised(v.r1, v.c1, v.r2, v.c2);
        if (row >= r.r1 && row <= r.r2 && col >= r.c1 && col <= r.c2) return v;
    }
    return std::nullopt;
}

void setValidation(Sheet& sheet, const ListValidation& validation) {
    CellRange n = normalised(validation.r1, validation.c1, validation.r2, validation.c2);
    auto& list = sheet.validations.mut();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const ListValidation& v) {
                                  CellRange o = normalised(v.r1, v.c1, v.r2, v.c2);
                                  return o.r1 <= n.r2 && n.r1 <= o.r2 && o.c1 <= n.c2 && n.c1 <= o.c2;
                              }),
               list.end());
    list.push_back(validation);
    sheet.dirtyValidations = true;
}

std::vector<std::string> listItems(const Workbook& wb, const Sheet& sheet, const ListValidation& validation) {
    std::string_view src = trimUnicodeSpace(validation.source);
    if (src.empty()) return {};
    if (src.front() == '=') return rangeItems(wb, sheet, trimUnicodeSpace(src.substr(1))).value_or(std::vector<std::string>{});
    if (looksLikeReference(src)) {
        auto items = rangeItems(wb, sheet, src);
        if (items && !items->empty()) return *items;
    }
    if (!src.empty() && src.front() == '"') src.remove_prefix(1);
    if (!src.empty() && src.back() == '"') src.remove_suffix(1);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= src.size()) {
        std::size_t comma = src.find(',', start);
        std::string_view item = trimUnicodeSpace(src.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (!item.empty()) out.emplace_back(item);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return out;
}

}  // namespace qz
