#include "files/xlsx/sheet_data.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <thread>
#include <unordered_map>

#include "engine/format/numfmt.h"
#include "engine/model/address.h"
#include "files/xlsx/sheet_formulas.h"
#include "files/xlsx/sheet_records.h"
#include "files/xlsx/plain_scan.h"
#include "files/xlsx/worksheet.h"
#include "files/xlsx/xmlread.h"

namespace qz {

namespace {

using sheetrec::CellRec;
using sheetrec::Pending;
using sheetrec::Piece;
using sheetrec::RowRec;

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

// Stores records in file order, piece after piece, as one pass over the rows
// would: row numbers inferred, formulas grouped and shared formulas moved
// from their anchors as they come (sheet_formulas.h).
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
                switch (rec.pending) {
                    case Pending::None: break;
                    case Pending::Text: rec.value = CellValue::text(std::string(rec.text)); break;
                    case Pending::Interned: rec.value = CellValue::text(texts_.get(rec.text)); break;
                    case Pending::Typed: rec.value = valueFromFile(rec.text, rec.type); break;
                }
                cell.cached = rec.value;
                cell.value = std::move(rec.value);
                formulas_.store(rec, piece, cells.slotCount() - 1, static_cast<int>(row), static_cast<int>(col));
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
        const std::size_t appended = cells.size();
        cells.finishAppends();
        formulas_.finish(cells.size() != appended);
        return skipped_;
    }

private:
    Sheet& sh_;
    std::size_t* counted_;
    const CellStyling& styling_;
    std::vector<std::uint64_t> keys_;  // counting: the addresses met
    RecordFormulas formulas_{sh_.cells};
    TextInterner texts_;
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

// How a piece of sheetData content parses on its own.
constexpr unsigned kPieceParse = pugi::parse_cdata | pugi::parse_escapes | pugi::parse_wconv_attribute |
                                 pugi::parse_eol | pugi::parse_ws_pcdata_single | pugi::parse_fragment;

// Rows from one piece of sheetData content: scanned, or parsed on its own
// as a tree when the scanner gives up or when `wellFormed` asks the piece to
// be judged (the parse judges it). The records point into the piece's text;
// a tree is dropped here.
Piece convertPiece(std::string text, const std::vector<TextPtr>& sst, const CellStyling& styling,
                   double defaultRowHeight, bool wellFormed, bool formulaKeys) {
    const sheetrec::Context cx{sst, styling, defaultRowHeight, formulaKeys};
    Piece piece;
    piece.text = std::make_unique<std::string>(std::move(text));
    if (!wellFormed && sheetrec::scanRows(*piece.text, cx, piece)) return piece;
    Piece parsed;
    parsed.text = std::move(piece.text);
    piece = Piece{};
    std::string& buffer = *parsed.text;
    pugi::xml_document doc;
    if (!buffer.empty() && !doc.load_buffer_inplace(buffer.data(), buffer.size(), kPieceParse, pugi::encoding_utf8)) {
        parsed.parsed = false;
        return parsed;
    }
    sheetrec::convertTree(doc, cx, parsed);
    return parsed;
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
        : sheet(s), sst(strings), limits(l), styling(std::move(st)), store(s, counted, styling), counting(counted != nullptr) {}

    Sheet& sheet;
    const std::vector<TextPtr>& sst;
    StreamLimits limits;
    CellStyling styling;
    RecordStore store;
    bool counting;
    State state = State::Head;
    std::string head;  // Head: the text so far; Whole: all of it; Body and Tail: the part without the sheet data's content
    std::string body;  // Body: sheet data content not yet handed on
    std::size_t headScan = 0;  // Head: where the searches continue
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
        const std::size_t start = xml::findTag(head, "sheetData", headScan, false);
        // Markup before the sheet data could hide or fake its tag from this
        // search (inside the sheet data, the pieces' parse judges it).
        const std::string_view lead(head.data(), start == std::string::npos ? head.size() : start);
        const std::size_t from = std::max<std::size_t>(headScan, 1);
        if (lead.find("<!", from - 1) != std::string::npos || lead.find("<?", from) != std::string::npos) {
            state = State::Whole;
            return;
        }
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

    // Comments, CDATA and processing instructions may stand in the sheet
    // data: a piece is cut only before a row tag, and a cut that falls
    // inside one of them (their text naming a row) leaves a piece that does
    // not parse, so the part is read whole after all.
    void feedBody(std::size_t from) {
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
        const std::size_t cut = xml::findLastTag(body, "row", 1, false);
        if (cut == std::string::npos) return;  // one long row so far
        std::string piece = body.substr(0, cut);
        body.erase(0, cut);
        send(std::move(piece));
    }

    void send(std::string text) {
        piecesSent = true;
        while (inFlight.size() >= std::max<std::size_t>(limits.inFlight, 1) && state != State::Failed) storeFront();
        if (state == State::Failed) return;
        inFlight.push_back(std::async(std::launch::async, [this, t = std::move(text)]() mutable {
            return convertPiece(std::move(t), sst, styling, defaultRowHeight, limits.wellFormed, !counting);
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
    const std::string_view content = text.substr(gt + 1, close - gt - 1);
    constexpr std::size_t kPiece = 256u << 10;
    std::vector<std::string_view> pieces;
    for (std::size_t at = 0; at < content.size();) {
        std::size_t cut = content.size();
        if (content.size() - at > kPiece) {
            cut = xml::findTag(content, "row", at + kPiece, false);
            if (cut == std::string_view::npos) cut = content.size();
        }
        pieces.push_back(content.substr(at, cut - at));
        at = cut;
    }
    // The pieces parse on a few threads at once (a large sheet takes a
    // while on one).
    std::atomic<std::size_t> next{0};
    std::atomic<bool> parsed{true};
    auto parse = [&] {
        std::string buffer;
        for (std::size_t i = next++; i < pieces.size() && parsed; i = next++) {
            buffer.assign(pieces[i]);
            pugi::xml_document doc;
            if (!doc.load_buffer_inplace(buffer.data(), buffer.size(), kPieceParse, pugi::encoding_utf8)) parsed = false;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t threads = std::min<std::size_t>({pieces.size(), std::max(1u, std::thread::hardware_concurrency()), 4});
    for (std::size_t t = 1; t < threads; ++t) helpers.emplace_back(parse);
    parse();
    for (std::thread& h : helpers) h.join();
    // A piece that does not parse alone may still be well-formed within the
    // whole (a row element nested where no row belongs).
    return parsed || whole();
}

std::size_t readSheetDataNode(pugi::xml_node sheetData, Sheet& sheet, const std::vector<TextPtr>& sharedStrings,
                              const CellStyling& styling, std::size_t* countedCells) {
    Piece piece;
    sheetrec::convertTree(sheetData, {sharedStrings, styling, sheet.defaultRowHeight, !countedCells}, piece);
    RecordStore store(sheet, countedCells, styling);
    store.store(piece);
    return store.finish();
}

}  // namespace qz
