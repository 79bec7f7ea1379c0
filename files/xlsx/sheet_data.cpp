#include "files/xlsx/sheet_data.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <unordered_map>

#include "engine/format/date_pattern.h"
#include "engine/format/numfmt.h"
#include "engine/formula/serial_date.h"
#include "engine/formula/parser.h"
#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "engine/model/text_trim.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xml_patch.h"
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

// An ISO 8601 date cell as serial days of the workbook's date system (a
// time alone is a fraction of a day in either); text it cannot read stays
// text.
CellValue isoDateValue(std::string_view text, bool date1904, DateForm& form) {
    auto instant = parseIsoInstant(text);
    if (!instant) return CellValue::text(std::string(text));
    form = !instant->hasDate ? DateForm::Time : instant->hasTime ? DateForm::DateTime : DateForm::Date;
    return CellValue::number(instant->hasDate && date1904 ? instant->serial - kDays1900To1904 : instant->serial);
}

// Formula results that are texts repeat a lot ("big", "small", "Yes"): cells
// share one value per distinct short text, as they share shared strings.
class TextInterner {
public:
    TextPtr get(std::string_view t) {
        if (t.size() > 64) return makeText(std::string(t));
        auto it = map_.find(t);
        if (it != map_.end()) return it->second;
        TextPtr p = makeText(std::string(t));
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
    DateForm date = DateForm::None;  // a t="d" cell read as a serial
    std::uint32_t si = 0;  // index into Piece::groups for Anchor and Member
    CellValue value;
    FormulaPtr formula;  // Plain and Anchor
};

struct RowRec {
    bool hasNumber = false;  // false: the previous row's number + 1
    bool plain = false;      // the format says nothing a row without a record does not
    RowFormat format;
    std::size_t firstCell = 0, endCell = 0;
};

struct Piece {
    std::vector<RowRec> rows;
    std::vector<CellRec> cells;
    std::vector<std::string> groups;  // shared-formula group ids
    std::size_t skipped = 0;  // cells whose reference is not an address
    bool parsed = true;       // false: the piece's text did not parse on its own
};

// Rows (row children of parent) to records. A cell with a malformed
// reference is left out and counted.
void convertRows(pugi::xml_node parent, const std::vector<TextPtr>& sst, double defaultRowHeight,
                 const CellStyling& styling, Piece& out) {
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
        if (ra[4])
            if (auto xf = toInt(xml::parseNumber(ra[4]))) rr.format.styleId = styling.styleOf(*xf);
        rr.plain = rr.format.height == defaultRowHeight && !rr.format.hidden && !rr.format.customHeight && !rr.format.styleId;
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
                if (auto v = integerText(trimmed(a[1])); v && *v >= INT_MIN && *v <= INT_MAX) rec.styleId = styling.styleOf(*v);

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
                    else if (type && *type == "d") rec.value = isoDateValue(vt, styling.date1904, rec.date);
                    else rec.value = typedValue(vt, type);
                }
            }

            if (f) {
                std::string_view body = trimmed(textView(f, scratch));
                // Some writers put "=" before the formula; an escaped one (_x003D_) is the formula's own.
                bool hasText = !body.empty();
                if (hasText && body.front() == '=') body.remove_prefix(1);
                // Formula text spells characters XML cannot carry as _xHHHH_, as cell text does.
                std::string decoded;
                if (body.find("_x") != std::string_view::npos) body = decoded = xmlpatch::decodeXstring(body);
                auto fa = xml::attrs<2>(f, {"t", "si"});
                bool shared = fa[0] && std::string_view(fa[0]) == "shared" && fa[1];
                if (shared) {
                    rec.kind = hasText ? FormulaKind::Anchor : FormulaKind::Member;
                    rec.si = static_cast<std::uint32_t>(out.groups.size());
                    out.groups.emplace_back(fa[1]);
                }
                if (hasText) {
                    rec.formula = FormulaPtr::make(std::string(body));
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

// Stores records in file order, piece after piece, as one pass over the rows
// would: row numbers inferred, shared formulas moved from their anchors
// (members met before their anchor are resolved at the end).
class RecordStore {
public:
    RecordStore(Sheet& sh, std::size_t* counted, const CellStyling& styling)
        : sh_(sh), counted_(counted), styling_(styling) {}

    void store(Piece& piece) {
        skipped_ += piece.skipped;
        auto& rows = sh_.rows.mut();
        CellStore& cells = sh_.cells;
        for (RowRec& rr : piece.rows) {
            // A row without r follows the previous one (ECMA-376 makes r optional).
            if (!rr.hasNumber) rr.format.row = prevRow_ + 1;
            int rowNum = rr.format.row;
            prevRow_ = rowNum;
            // Most rows only hold cells: keeping no record for them costs nothing
            // in reading, drawing or saving, and saves one map node a row.
            if (!rr.plain) rows.insert_or_assign(rows.end(), rowNum, rr.format);
            else if (!rows.empty() && rows.rbegin()->first >= rowNum) rows.erase(rowNum);
            for (std::size_t i = rr.firstCell; i < rr.endCell; ++i) {
                CellRec& rec = piece.cells[i];
                long long row = rec.rowOfRecord ? rowNum : rec.row, col = rec.col;
                if (!onSheet(row, col)) {
                    ++skipped_;
                    continue;
                }
                if (counted_) {
                    keys_.push_back(*packAddress(row, col));
                    continue;
                }
                if (rec.date != DateForm::None && styling_.dateStyle) rec.styleId = styling_.dateStyle(rec.styleId, rec.date);
                Cell& cell = cells.append(static_cast<int>(row), static_cast<int>(col), rec.styleId);
                cell.styleId = rec.styleId;
                cell.cached = rec.value;
                cell.value = std::move(rec.value);
                cell.formula = rec.kind == FormulaKind::Member ? nullptr : std::move(rec.formula);
                if (rec.kind == FormulaKind::Anchor) {
                    anchors_.insert_or_assign(piece.groups[rec.si], Anchor{cell.formula.object(), row, col});
                } else if (rec.kind == FormulaKind::Member) {
                    auto it = anchors_.find(piece.groups[rec.si]);
                    if (it != anchors_.end())
                        cell.setFormula(withoutEquals(
                            shiftSharedFormula(it->second.formula->text(), it->second.row, it->second.col, row, col)));
                    else
                        pending_.push_back({static_cast<int>(row), static_cast<int>(col), piece.groups[rec.si]});
                }
            }
        }
        piece = Piece{};  // release the records as soon as they are stored
    }

    // Returns the number of cells left out.
    std::size_t finish() {
        if (counted_) {
            // A later cell with the same address replaces an earlier one.
            std::sort(keys_.begin(), keys_.end());
            *counted_ = static_cast<std::size_t>(std::unique(keys_.begin(), keys_.end()) - keys_.begin());
            keys_ = {};
            return skipped_;
        }
        CellStore& cells = sh_.cells;
        cells.finishAppends();
        for (const Pending& p : pending_) {
            auto it = anchors_.find(p.si);
            if (it == anchors_.end()) continue;
            Cell* cell = cells.findMut(p.row, p.col);
            if (!cell || cell->hasFormula()) continue;
            cell->setFormula(
                withoutEquals(shiftSharedFormula(it->second.formula->text(), it->second.row, it->second.col, p.row, p.col)));
        }
        return skipped_;
    }

private:
    struct Anchor {
        FormulaPtr formula;
        long long row, col;
    };
    struct Pending {
        int row, col;
        std::string si;
    };
    Sheet& sh_;
    std::size_t* counted_;
    const CellStyling& styling_;
    std::vector<std::uint64_t> keys_;  // counting: the addresses met
    std::unordered_map<std::string, Anchor> anchors_;
    std::vector<Pending> pending_;
    int prevRow_ = 0;
    std::size_t skipped_ = 0;
};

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

// Rows from one piece of sheetData content, parsed on its own.
Piece convertPiece(std::string text, const std::vector<TextPtr>& sst, const CellStyling& styling,
                   double defaultRowHeight) {
    Piece piece;
    pugi::xml_document doc;
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                             pugi::parse_ws_pcdata_single | pugi::parse_fragment;
    if (!text.empty() && !doc.load_buffer_inplace(text.data(), text.size(), options, pugi::encoding_utf8)) {
        piece.parsed = false;
        return piece;
    }
    convertRows(doc, sst, defaultRowHeight, styling, piece);
    return piece;
}

// The default row height the part's sheetFormatPr gives (before the sheet data).
double defaultRowHeightOf(std::string head) {
    pugi::xml_document doc;
    xml::parseInPlace(doc, head);
    auto v = xml::attrValue(xml::child(xml::child(doc, "worksheet"), "sheetFormatPr"), "defaultRowHeight");
    if (!v || v->empty()) return 15;
    return xml::parseNumber(*v).value_or(15);
}

bool dropBom(std::string& text) {
    if (text.size() < 3) return false;
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    return true;
}

}  // namespace

struct SheetDataStream::Impl {
    enum class State { Head, Body, Tail, Whole, Failed };

    Impl(Sheet& s, const std::vector<TextPtr>& strings, StreamLimits l, std::size_t* counted, CellStyling st)
        : sheet(s), sst(strings), limits(l), styling(std::move(st)), store(s, counted, styling) {}

    Sheet& sheet;
    const std::vector<TextPtr>& sst;
    StreamLimits limits;
    CellStyling styling;
    RecordStore store;
    State state = State::Head;
    std::string head;  // Head: the text so far; Whole: all of it; Body and Tail: the part without the sheet data's content
    std::string body;  // Body: sheet data content not yet handed on
    std::size_t headScan = 0;  // Head: where the searches continue
    std::size_t rowScan = 0, lastRow = 0;
    bool bomDone = false, piecesSent = false;
    double defaultRowHeight = 15;
    std::deque<std::future<Piece>> inFlight;

    void feedHead() {
        if (!bomDone) bomDone = dropBom(head);
        if (head.size() < 2) return;
        // Another encoding, or markup that could hide or fake a tag from a
        // plain text search: the part is read whole.
        if (head[0] == '\0' || head[1] == '\0' || static_cast<unsigned char>(head[0]) >= 0xFE) {
            state = State::Whole;
            return;
        }
        if (head.starts_with("<?xml")) {
            const std::size_t declEnd = head.find("?>");
            if (declEnd == std::string::npos) return;
            if (declaresOtherEncoding(head)) {
                state = State::Whole;
                return;
            }
        }
        const std::size_t from = std::max<std::size_t>(headScan, 1);
        if (head.find("<!", from - 1) != std::string::npos || head.find("<?", from) != std::string::npos) {
            state = State::Whole;
            return;
        }
        const std::size_t start = xml::findTag(head, "sheetData", headScan, false);
        if (start == std::string::npos) {
            // Searches resume where a tag cut at the chunk's end could begin.
            headScan = head.size() > 64 ? head.size() - 64 : 0;
            return;
        }
        headScan = start;
        const std::size_t gt = head.find('>', start);
        if (gt == std::string::npos) return;
        if (head[gt - 1] == '/') {
            state = State::Whole;
            return;
        }
        body = head.substr(gt + 1);
        head.resize(gt + 1);
        defaultRowHeight = defaultRowHeightOf(head);
        state = State::Body;
        feedBody(0);
    }

    void feedBody(std::size_t from) {
        if (body.find("<!", from > 0 ? from - 1 : 0) != std::string::npos ||
            body.find("<?", from > 0 ? from - 1 : 0) != std::string::npos) {
            if (piecesSent) {
                fail();
            } else {
                head += body;
                body.clear();
                state = State::Whole;
            }
            return;
        }
        const std::size_t close = xml::findTag(body, "sheetData", from > 16 ? from - 16 : 0, true);
        if (close != std::string::npos) {
            std::string last = body.find('<') < close ? body.substr(0, close) : std::string();
            head.append(body, close);
            body = std::string();
            state = State::Tail;
            if (!last.empty()) send(std::move(last));
            return;
        }
        if (body.size() < limits.pieceBytes) return;
        // findTag gives the "<" of a tag whose name it found after `from`.
        for (std::size_t at; (at = xml::findTag(body, "row", std::max<std::size_t>(rowScan, 1), false)) != std::string::npos;) {
            lastRow = at;
            rowScan = body.find("row", at) + 3;
        }
        if (lastRow == 0) return;  // one long row so far
        std::string piece = body.substr(0, lastRow);
        body.erase(0, lastRow);
        rowScan = lastRow = 0;
        send(std::move(piece));
    }

    void send(std::string text) {
        piecesSent = true;
        while (inFlight.size() >= std::max<std::size_t>(limits.inFlight, 1) && state != State::Failed) storeFront();
        if (state == State::Failed) return;
        inFlight.push_back(std::async(std::launch::async, [this, t = std::move(text)]() mutable {
            return convertPiece(std::move(t), sst, styling, defaultRowHeight);
        }));
    }

    void storeFront() {
        Piece piece = inFlight.front().get();
        inFlight.pop_front();
        if (!piece.parsed) fail();
        else if (state != State::Failed) store.store(piece);
    }

    void fail() {
        state = State::Failed;
        head.clear();
        body.clear();
    }
};

SheetDataStream::SheetDataStream(Sheet& sheet, const std::vector<TextPtr>& sharedStrings, StreamLimits limits,
                                 std::size_t* countedCells, CellStyling styling)
    : impl_(std::make_unique<Impl>(sheet, sharedStrings, limits, countedCells, std::move(styling))) {}

SheetDataStream::~SheetDataStream() {
    // Pieces still being converted refer to this stream.
    for (auto& f : impl_->inFlight) f.wait();
}

void SheetDataStream::feed(std::string_view chunk) {
    Impl& m = *impl_;
    switch (m.state) {
        case Impl::State::Head: {
            m.head.append(chunk);
            m.feedHead();
            break;
        }
        case Impl::State::Body: {
            const std::size_t before = m.body.size();
            m.body.append(chunk);
            m.feedBody(before);
            break;
        }
        case Impl::State::Tail:
        case Impl::State::Whole: m.head.append(chunk); break;
        case Impl::State::Failed: break;
    }
}

SheetStreamResult SheetDataStream::finish() {
    Impl& m = *impl_;
    SheetStreamResult out;
    if (m.state == Impl::State::Body && !m.piecesSent) {
        m.head += m.body;  // no end to the sheet data: the part is read whole
        m.body.clear();
        m.state = Impl::State::Whole;
    }
    if (m.state == Impl::State::Body) m.fail();
    std::exception_ptr error;
    while (!m.inFlight.empty()) {
        try {
            m.storeFront();
        } catch (...) {
            if (!error) error = std::current_exception();
            m.fail();
        }
    }
    if (error) std::rethrow_exception(error);
    if (m.state == Impl::State::Tail) {
        out.skipped = m.store.finish();
        out.text = std::move(m.head);
        return out;
    }
    if (m.piecesSent) {
        // What was stored goes: the caller reads the part whole.
        m.sheet.cells = CellStore();
        m.sheet.rows.set({});
    }
    if (m.state == Impl::State::Head || m.state == Impl::State::Whole) {
        if (!m.bomDone) dropBom(m.head);
        out.text = std::move(m.head);
        out.whole = true;
    }
    return out;
}

bool wellFormedInPieces(std::string_view text) {
    if (text.empty()) return false;
    // Markup that could hide or fake a tag from a text search, or another
    // encoding: the whole text is parsed.
    auto whole = [&] { return xml::wellFormed(text); };
    if (text[0] == '\0' || (text.size() > 1 && text[1] == '\0') || static_cast<unsigned char>(text[0]) >= 0xFE ||
        declaresOtherEncoding(text.substr(text.starts_with("\xEF\xBB\xBF") ? 3 : 0)))
        return whole();
    // Found by their rare second character: "<" starts every tag, and a
    // search for the pair stops at each one.
    for (const char mark : {'!', '?'})
        for (std::size_t at = text.find(mark, 2); at != std::string_view::npos; at = text.find(mark, at + 1))
            if (text[at - 1] == '<') return whole();
    const std::size_t start = xml::findTag(text, "sheetData", 0, false);
    const std::size_t gt = start == std::string_view::npos ? start : text.find('>', start);
    if (gt == std::string_view::npos || text[gt - 1] == '/') return whole();
    const std::size_t close = xml::findTag(text, "sheetData", gt + 1, true);
    if (close == std::string_view::npos) return whole();
    std::string outer;
    outer.reserve(gt + 1 + text.size() - close);
    outer.append(text.substr(0, gt + 1)).append(text.substr(close));
    if (!xml::wellFormed(outer)) return false;
    const unsigned options = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute | pugi::parse_eol |
                             pugi::parse_ws_pcdata_single | pugi::parse_fragment;
    const std::string_view content = text.substr(gt + 1, close - gt - 1);
    constexpr std::size_t kPiece = 1u << 20;
    std::string buffer;
    for (std::size_t at = 0; at < content.size();) {
        std::size_t cut = content.size();
        if (content.size() - at > kPiece) {
            cut = xml::findTag(content, "row", at + kPiece, false);
            if (cut == std::string_view::npos) cut = content.size();
        }
        buffer.assign(content.substr(at, cut - at));
        pugi::xml_document doc;
        // A piece that does not parse alone may still be well-formed within
        // the whole (a row element nested where no row belongs).
        if (!doc.load_buffer_inplace(buffer.data(), buffer.size(), options, pugi::encoding_utf8)) return whole();
        at = cut;
    }
    return true;
}

std::size_t readSheetDataNode(pugi::xml_node sheetData, Sheet& sheet, const std::vector<TextPtr>& sharedStrings,
                              const CellStyling& styling, std::size_t* countedCells) {
    Piece piece;
    convertRows(sheetData, sharedStrings, sheet.defaultRowHeight, styling, piece);
    RecordStore store(sheet, countedCells, styling);
    store.store(piece);
    return store.finish();
}

}  // namespace qz
