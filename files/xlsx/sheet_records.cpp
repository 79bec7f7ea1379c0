#include "files/xlsx/sheet_records.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "engine/format/date_pattern.h"
#include "engine/formula/serial_date.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xml_patch.h"
#include "files/xlsx/xmlread.h"

namespace qz::sheetrec {

namespace {

bool isPcdata(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

inline bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view s) {
    // Plain ASCII ends (the usual case) need no Unicode scan.
    if (!s.empty() && !isAsciiSpace(s.front()) && !isAsciiSpace(s.back()) && static_cast<unsigned char>(s.front()) < 0x80 &&
        static_cast<unsigned char>(s.back()) < 0x80)
        return s;
    return trimUnicodeSpace(s);
}

// Upper-case letters then digits, read by hand; anything else goes through
// parseA1, which decides and throws its own message.
bool fastA1(std::string_view s, long long& row, long long& col) {
    std::size_t i = 0;
    long long c = 0;
    while (i < s.size() && s[i] >= 'A' && s[i] <= 'Z' && i < 3) c = c * 26 + (s[i++] - 'A' + 1);
    if (i == 0 || i == s.size() || s[i] < '1' || s[i] > '9' || s.size() - i > 9) return false;
    long long r = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        r = r * 10 + (s[i] - '0');
    }
    row = r;
    col = c;
    return true;
}

std::optional<long long> integerText(std::string_view t) {
    long long v = 0;
    auto res = std::from_chars(t.data(), t.data() + t.size(), v);
    if (res.ec == std::errc() && res.ptr == t.data() + t.size()) return v;
    auto d = numericTextValue(t);
    if (d && *d == std::floor(*d) && std::fabs(*d) < 9e15) return static_cast<long long>(*d);
    return std::nullopt;
}

std::optional<int> toInt(std::optional<double> v) {
    if (!v || *v < INT_MIN || *v > INT_MAX) return std::nullopt;
    return static_cast<int>(*v);
}

// A plain decimal number of an untyped cell, read without valueFromFile.
std::optional<double> plainNumber(std::string_view text, std::optional<std::string_view> type) {
    if (type && *type != "n") return std::nullopt;
    double d;
    auto res = std::from_chars(text.data(), text.data() + text.size(), d);
    if (!text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(d)) return d;
    return std::nullopt;
}

// An ISO 8601 date cell as serial days of the workbook's date system (a
// time alone is a fraction of a day in either); nothing for text it cannot
// read, which stays text.
std::optional<double> isoDateSerial(std::string_view text, bool date1904, DateForm& form) {
    auto instant = parseIsoInstant(text);
    if (!instant) return std::nullopt;
    form = !instant->hasDate ? DateForm::Time : instant->hasTime ? DateForm::DateTime : DateForm::Date;
    return instant->hasDate && date1904 ? instant->serial - kDays1900To1904 : instant->serial;
}

bool present(std::string_view v) { return v.data() != nullptr; }
std::string_view opt(const char* v) { return v ? std::string_view(v) : std::string_view(); }

// The element's text as a view into the parsed buffer when it is one text
// node, else a copy the piece keeps.
std::string_view textOf(pugi::xml_node n, Piece& piece) {
    pugi::xml_node only = n.first_child();
    if (!only) return std::string_view("", 0);
    if (isPcdata(only) && !only.next_sibling()) return only.value();
    return piece.own(xml::rawText(n));
}

}  // namespace

void addRow(const RowParts& p, const Context& cx, Piece& out) {
    RowRec rr;
    rr.hasNumber = present(p.r);
    rr.format.row = present(p.r) ? toInt(xml::parseNumber(p.r)).value_or(0) : 0;
    rr.format.height = cx.defaultRowHeight;
    if (!p.ht.empty()) rr.format.height = xml::parseNumber(p.ht).value_or(cx.defaultRowHeight);
    rr.format.hidden = p.hidden == "1";
    rr.format.customHeight = p.customHeight == "1";
    if (present(p.s))
        if (auto xf = toInt(xml::parseNumber(p.s))) rr.format.styleId = cx.styling.styleOf(*xf);
    rr.plain = rr.format.height == cx.defaultRowHeight && !rr.format.hidden && !rr.format.customHeight && !rr.format.styleId;
    rr.firstCell = rr.endCell = out.cells.size();
    out.rows.push_back(rr);
}

void endRow(Piece& out) { out.rows.back().endCell = out.cells.size(); }

namespace {

// Cell and formula texts hold characters: bytes that are none read as
// U+FFFD, as in shared strings and as a save writes them.
std::string_view wellFormed(std::string_view text, Piece& out) {
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) return text;
    std::string checked = wellFormedText(std::string(text));
    return checked == text ? text : out.own(std::move(checked));
}

}  // namespace

void addCell(const CellParts& p, long long& prevCol, const Context& cx, Piece& out) {
    CellRec rec;
    if (present(p.r)) {
        if (!fastA1(p.r, rec.row, rec.col)) {
            auto parsed = tryParseA1(p.r);
            if (!parsed) {
                ++out.skipped;  // one broken address costs that cell, not the file
                return;
            }
            rec.row = parsed->row;
            rec.col = parsed->col;
        }
    } else {
        // A cell without r follows the previous cell of its row.
        rec.rowOfRecord = true;
        rec.col = prevCol + 1;
    }
    prevCol = rec.col;
    if (!p.s.empty())
        if (auto v = integerText(trimmed(p.s)); v && *v >= INT_MIN && *v <= INT_MAX) rec.styleId = cx.styling.styleOf(*v);

    std::optional<std::string_view> type;
    if (present(p.t)) type = p.t;
    if (p.is) {
        rec.pending = Pending::Text;
        rec.text = *p.is;
    } else if (type && *type == "s") {
        if (p.v) {
            auto idx = integerText(trimmed(*p.v));
            if (idx && *idx >= 0 && static_cast<unsigned long long>(*idx) < cx.sharedStrings.size())
                rec.value = CellValue::text(cx.sharedStrings[static_cast<std::size_t>(*idx)]);
        }
    } else if (p.v) {
        // An empty text is an empty value whatever the type.
        std::string_view vt = trimmed(*p.v);
        if (!vt.empty()) {
            rec.text = wellFormed(vt, out);
            if (type && (*type == "str" || *type == "inlineStr")) {
                rec.pending = Pending::Interned;
            } else if (type && *type == "d") {
                if (auto serial = isoDateSerial(vt, cx.styling.date1904, rec.date)) rec.value = CellValue::number(*serial);
                else rec.pending = Pending::Text;  // text it cannot read stays text
            } else if (auto number = plainNumber(vt, type)) {
                rec.value = CellValue::number(*number);
            } else {
                rec.pending = Pending::Typed;
                rec.type = type;
            }
        }
    }

    if (p.f) {
        std::string_view body = trimmed(*p.f);
        // Some writers put "=" before the formula; an escaped one (_x003D_) is the formula's own.
        bool hasText = !body.empty();
        if (hasText && body.front() == '=') body.remove_prefix(1);
        // Formula text spells characters XML cannot carry as _xHHHH_, as cell text does.
        if (body.find("_x") != std::string_view::npos) body = out.own(xmlpatch::decodeXstring(body));
        bool shared = p.ft == "shared" && present(p.fsi);
        if (shared) {
            rec.kind = hasText ? FormulaKind::Anchor : FormulaKind::Member;
            rec.si = static_cast<std::uint32_t>(out.groups.size());
            out.groups.push_back(p.fsi);
        }
        if (hasText) {
            rec.formula = wellFormed(body, out);
            if (!shared) rec.kind = FormulaKind::Plain;
            // Grouping needs the cell's row: a cell without r takes its row's.
            const long long row = present(p.r) ? rec.row : out.rows.back().hasNumber ? out.rows.back().format.row : 0;
            if (row > 0 && cx.formulaKeys) {
                const std::size_t at = out.keys.size();
                rec.shape = formulaShape(rec.formula, row, rec.col, out.keys);
                rec.shaped = true;
                rec.keyAt = static_cast<std::uint32_t>(at);
                rec.keyLength = static_cast<std::uint32_t>(out.keys.size() - at);
            }
        }
    }
    out.cells.push_back(rec);
}

void convertTree(pugi::xml_node parent, const Context& cx, Piece& out) {
    for (pugi::xml_node rowEl = parent.first_child(); rowEl; rowEl = rowEl.next_sibling()) {
        if (!xml::isElement(rowEl, "row")) continue;
        auto ra = xml::attrs<5>(rowEl, {"r", "ht", "hidden", "customHeight", "s"});
        addRow({opt(ra[0]), opt(ra[1]), opt(ra[2]), opt(ra[3]), opt(ra[4])}, cx, out);
        long long prevCol = 0;
        for (pugi::xml_node c = rowEl.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || xml::localName(c.name()) != "c") continue;
            auto a = xml::attrs<3>(c, {"r", "s", "t"});
            CellParts parts;
            parts.r = opt(a[0]);
            parts.s = opt(a[1]);
            parts.t = opt(a[2]);
            pugi::xml_node v, f, is;
            for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
                if (k.type() != pugi::node_element) continue;
                std::string_view n = xml::localName(k.name());
                if (n == "v") { if (!v) v = k; }
                else if (n == "f") { if (!f) f = k; }
                else if (n == "is") { if (!is) is = k; }
            }
            if (v) parts.v = textOf(v, out);
            if (is) parts.is = out.own(sharedStringText(is));
            if (f) {
                parts.f = textOf(f, out);
                auto fa = xml::attrs<2>(f, {"t", "si"});
                parts.ft = opt(fa[0]);
                parts.fsi = opt(fa[1]);
            }
            addCell(parts, prevCol, cx, out);
        }
        endRow(out);
    }
}

}  // namespace qz::sheetrec
