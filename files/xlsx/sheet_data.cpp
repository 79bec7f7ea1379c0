#include "files/xlsx/sheet_data.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <thread>
#include <unordered_map>

#include "engine/format/numfmt.h"
#include "engine/formula/parser.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {

// ---- small readers ------------------------------------------------------------

bool isPcdata(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// The element's text without copying when it is one text node.
std::string_view textView(pugi::xml_node n, std::string& scratch) {
    pugi::xml_node only = n.first_child();
    if (!only) return {};
    if (isPcdata(only) && !only.next_sibling()) return only.value();
    scratch = xml::rawText(n);
    return scratch;
}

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

// valueFromFile with a fast path for plain decimal numbers of untyped cells.
CellValue typedValue(std::string_view text, std::optional<std::string_view> type) {
    if (!type || *type == "n") {
        double d;
        auto res = std::from_chars(text.data(), text.data() + text.size(), d);
        if (!text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(d))
            return CellValue::number(d);
    }
    return valueFromFile(text, type);
}

// Formula results that are texts repeat a lot ("big", "small", "Yes"): cells
// share one value per distinct short text, as they share shared strings.
class TextInterner {
public:
    TextPtr get(std::string_view t) {
        if (t.size() > 64) return std::make_shared<const std::string>(t);
        auto it = map_.find(t);
        if (it != map_.end()) return it->second;
        auto p = std::make_shared<const std::string>(t);
        if (map_.size() < 65536) map_.emplace(std::string_view(*p), p);
        return p;
    }

private:
    std::unordered_map<std::string_view, TextPtr> map_;
};

// ---- records ---------------------------------------------------------------------

enum class FormulaKind : unsigned char { None, Plain, Anchor, Member };

struct CellRec {
    long long row = 0, col = 0;  // row 0 with rowOfRecord: the row record's number
    bool rowOfRecord = false;
    FormulaKind kind = FormulaKind::None;
    int styleId = 0;
    std::uint32_t si = 0;  // index into Piece::groups for Anchor and Member
    CellValue value;
    FormulaPtr formula;  // Plain and Anchor
};

struct RowRec {
    bool hasNumber = false;  // false: the previous row's number + 1
    RowFormat format;
    std::size_t firstCell = 0, endCell = 0;
};

struct Piece {
    std::vector<RowRec> rows;
    std::vector<CellRec> cells;
    std::vector<std::string> groups;  // shared-formula group ids
    std::size_t skipped = 0;  // cells whose reference is not an address
};

// Rows (row children of parent) to records. A cell with a malformed
// reference is left out and counted.
void convertRows(pugi::xml_node parent, const std::vector<TextPtr>& sst, double defaultRowHeight, Piece& out) {
    std::string scratch;
    TextInterner texts;
    for (pugi::xml_node rowEl = parent.first_child(); rowEl; rowEl = rowEl.next_sibling()) {
        if (!xml::isElement(rowEl, "row")) continue;
        auto ra = xml::attrs<5>(rowEl, {"r", "ht", "hidden", "customHeight", "s"});
        RowRec rr;
        rr.hasNumber = ra[0] != nullptr;
        rr.format.row = ra[0] ? toInt(xml::parseNumber(ra[0])).value_or(0) : 0;
        rr.format.height = defaultRowHeight;
        if (ra[1] && *ra[1]) rr.format.height = xml::parseNumber(ra[1]).value_or(defaultRowHeight);
        rr.format.hidden = ra[2] && std::string_view(ra[2]) == "1";
        rr.format.customHeight = ra[3] && std::string_view(ra[3]) == "1";
        if (ra[4]) rr.format.styleId = toInt(xml::parseNumber(ra[4]));
        rr.firstCell = out.cells.size();

        long long prevCol = 0;
        for (pugi::xml_node c = rowEl.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || xml::localName(c.name()) != "c") continue;
            auto a = xml::attrs<3>(c, {"r", "s", "t"});
            CellRec rec;
            if (a[0]) {
                std::string_view ref(a[0]);
                if (!fastA1(ref, rec.row, rec.col)) {
                    auto parsed = tryParseA1(ref);
                    if (!parsed) {
                        ++out.skipped;  // one broken address costs that cell, not the file
                        continue;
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
            if (a[1] && *a[1])
                if (auto v = integerText(trimmed(a[1])); v && *v >= INT_MIN && *v <= INT_MAX) rec.styleId = static_cast<int>(*v);

            pugi::xml_node v, f, is;
            for (pugi::xml_node k = c.first_child(); k; k = k.next_sibling()) {
                if (k.type() != pugi::node_element) continue;
                std::string_view n = xml::localName(k.name());
                if (n == "v") { if (!v) v = k; }
                else if (n == "f") { if (!f) f = k; }
                else if (n == "is") { if (!is) is = k; }
            }

            std::optional<std::string_view> type;
            if (a[2]) type = std::string_view(a[2]);
            if (is) {
                rec.value = CellValue::text(sharedStringText(is));
            } else if (type && *type == "s") {
                if (v) {
                    auto idx = integerText(trimmed(textView(v, scratch)));
                    if (idx && *idx >= 0 && static_cast<unsigned long long>(*idx) < sst.size())
                        rec.value = CellValue::text(sst[static_cast<std::size_t>(*idx)]);
                }
            } else if (v) {
                // An empty text is an empty value whatever the type.
                std::string_view vt = trimmed(textView(v, scratch));
                if (!vt.empty()) {
                    if (type && (*type == "str" || *type == "inlineStr")) rec.value = CellValue::text(texts.get(vt));
                    else rec.value = typedValue(vt, type);
                }
            }

            if (f) {
                std::string_view body = trimmed(textView(f, scratch));
                bool hasText = !body.empty();
                if (hasText && body.front() == '=') body.remove_prefix(1);
                auto fa = xml::attrs<2>(f, {"t", "si"});
                bool shared = fa[0] && std::string_view(fa[0]) == "shared" && fa[1];
                if (shared) {
                    rec.kind = hasText ? FormulaKind::Anchor : FormulaKind::Member;
                    rec.si = static_cast<std::uint32_t>(out.groups.size());
                    out.groups.emplace_back(fa[1]);
                }
                if (hasText) {
                    rec.formula = std::make_shared<const Formula>(std::string(body));
                    if (!shared) rec.kind = FormulaKind::Plain;
                }
            }
            out.cells.push_back(std::move(rec));
        }
        rr.endCell = out.cells.size();
        out.rows.push_back(std::move(rr));
    }
}

std::string withoutEquals(std::string t) {
    if (!t.empty() && t.front() == '=') t.erase(0, 1);
    return t;
}

// Stores the records in file order, as one pass over the rows would.
std::size_t storePieces(std::vector<Piece>& pieces, Sheet& sh) {
    std::size_t skipped = 0;
    for (const Piece& p : pieces) skipped += p.skipped;
    auto& rows = sh.rows.mut();
    CellStore& cells = sh.cells;
    struct Anchor {
        FormulaPtr formula;
        long long row, col;
    };
    std::unordered_map<std::string, Anchor> anchors;
    struct Pending {
        int row, col;
        std::string si;
    };
    std::vector<Pending> pending;
    int prevRow = 0;
    for (Piece& piece : pieces) {
        for (RowRec& rr : piece.rows) {
            // A row without r follows the previous one (ECMA-376 makes r optional).
            if (!rr.hasNumber) rr.format.row = prevRow + 1;
            int rowNum = rr.format.row;
            prevRow = rowNum;
            rows.insert_or_assign(rows.end(), rowNum, rr.format);
            for (std::size_t i = rr.firstCell; i < rr.endCell; ++i) {
                CellRec& rec = piece.cells[i];
                long long row = rec.rowOfRecord ? rowNum : rec.row, col = rec.col;
                if (!onSheet(row, col)) {
                    ++skipped;
                    continue;
                }
                Cell& cell = cells.append(static_cast<int>(row), static_cast<int>(col), rec.styleId);
                cell.styleId = rec.styleId;
                cell.cached = rec.value;
                cell.value = std::move(rec.value);
                cell.formula = rec.kind == FormulaKind::Member ? nullptr : std::move(rec.formula);
                if (rec.kind == FormulaKind::Anchor) {
                    anchors.insert_or_assign(piece.groups[rec.si], Anchor{cell.formula.object(), row, col});
                } else if (rec.kind == FormulaKind::Member) {
                    auto it = anchors.find(piece.groups[rec.si]);
                    if (it != anchors.end())
                        cell.setFormula(withoutEquals(
                            shiftSharedFormula(it->second.formula->text(), it->second.row, it->second.col, row, col)));
                    else
                        pending.push_back({static_cast<int>(row), static_cast<int>(col), piece.groups[rec.si]});
                }
            }
        }
        piece = Piece{};  // release the records as soon as they are stored
    }
    cells.finishAppends();
    // Members listed before their anchor.
    for (const Pending& p : pending) {
        auto it = anchors.find(p.si);
        if (it == anchors.end()) continue;
        Cell* cell = cells.findMut(p.row, p.col);
        if (!cell || cell->hasFormula()) continue;
        cell->setFormula(withoutEquals(shiftSharedFormula(it->second.formula->text(), it->second.row, it->second.col, p.row, p.col)));
    }
    return skipped;
}

// ---- splitting the text ----------------------------------------------------------

bool declaresOtherEncoding(std::string_view text) {
    if (!text.starts_with("<?xml")) return false;
    std::string_view decl = text.substr(0, text.find("?>"));
    auto at = decl.find("encoding");
    if (at == std::string_view::npos) return false;
    auto q = decl.find_first_of("\"'", at);
    if (q == std::string_view::npos) return true;
    std::string value(decl.substr(q + 1, decl.find(decl[q], q + 1) - q - 1));
    for (auto& ch : value) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return value != "utf-8" && value != "utf8";
}

}  // namespace

std::size_t readSheetDataNode(pugi::xml_node sheetData, Sheet& sheet, const std::vector<TextPtr>& sharedStrings) {
    std::vector<Piece> pieces(1);
    convertRows(sheetData, sharedStrings, sheet.defaultRowHeight, pieces[0]);
    return storePieces(pieces, sheet);
}

std::optional<TextRange> splittableSheetData(std::string_view text) {
    if (text.size() < 4 || text[0] == '\0' || text[1] == '\0' || static_cast<unsigned char>(text[0]) >= 0xFE ||
        declaresOtherEncoding(text))
        return std::nullopt;
    // Markup that could hide or fake a tag from a plain text search.
    for (const char* markup : {"<!", "<?"})
        if (::memmem(text.data() + 1, text.size() - 1, markup, 2)) return std::nullopt;
    std::size_t start = xml::findTag(text, "sheetData", 0, false);
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t gt = text.find('>', start);
    if (gt == std::string_view::npos || text[gt - 1] == '/') return std::nullopt;
    std::size_t close = xml::findTag(text, "sheetData", gt + 1, true);
    if (close == std::string_view::npos) return std::nullopt;
    return TextRange{gt + 1, close};
}

std::optional<std::size_t> readSheetDataText(std::string_view text, TextRange range, Sheet& sheet,
                                             const std::vector<TextPtr>& sharedStrings) {
    std::size_t size = range.end - range.begin;
    std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::size_t count = std::clamp<std::size_t>(size / (1u << 20), 1, threads);
    // Piece boundaries: the start tag of the first row at or after each even split.
    std::vector<std::size_t> bounds{range.begin};
    for (std::size_t k = 1; k < count; ++k) {
        std::size_t at = xml::findTag(text.substr(0, range.end), "row", range.begin + size * k / count, false);
        if (at == std::string_view::npos || at <= bounds.back()) continue;
        bounds.push_back(at);
    }
    bounds.push_back(range.end);

    std::vector<Piece> pieces(bounds.size() - 1);
    std::vector<char> parsed(pieces.size(), 0);
    std::vector<std::exception_ptr> failures(pieces.size());
    auto work = [&](std::size_t i) {
        try {
            std::string buf(text.substr(bounds[i], bounds[i + 1] - bounds[i]));
            pugi::xml_document doc;
            unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                               pugi::parse_ws_pcdata_single | pugi::parse_fragment;
            if (!buf.empty() && !doc.load_buffer_inplace(buf.data(), buf.size(), options, pugi::encoding_utf8)) return;
            parsed[i] = 1;
            convertRows(doc, sharedStrings, sheet.defaultRowHeight, pieces[i]);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    };
    std::vector<std::thread> pool;
    for (std::size_t i = 1; i < pieces.size(); ++i) pool.emplace_back(work, i);
    work(0);
    for (auto& t : pool) t.join();
    for (auto& f : failures)
        if (f) std::rethrow_exception(f);
    if (std::find(parsed.begin(), parsed.end(), 0) != parsed.end()) return std::nullopt;
    return storePieces(pieces, sheet);
}

}  // namespace qz
