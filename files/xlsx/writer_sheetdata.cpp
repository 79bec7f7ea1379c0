/*
 * Applies cell edits and row formats to a worksheet's sheetData XML by computing text splices
 * (begin, end, replacement) over the original text, so untouched bytes are kept as they are. For
 * cell edits, editSplices first tries fastEdits, which finds each target by text search. Otherwise
 * it makes one scanSheetData walk that collects rows, wanted cells and shared and array formula
 * members, and it adds edits built from modelCell for formula groups an edit would break. The
 * splices are then sorted and stripped of overlaps by ordered, and written by writeSpliced or
 * applySplices. applyRowRecords reuses the same walk to rewrite or insert row start tags.
 */
#include "files/xlsx/writer_sheetdata.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "engine/model/address.h"
#include "engine/model/numeric_text.h"
#include "files/xlsx/conditional.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// An attribute of a start tag by exact name, without allocating (the scan
// meets every tag of a large sheet).
std::optional<std::string_view> tagAttr(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    while ((i = tag.find(name, i)) != std::string_view::npos) {
        std::size_t j = i + name.size();
        if (i > 0 && isSpace(tag[i - 1])) {
            while (j < tag.size() && isSpace(tag[j])) ++j;
            if (j < tag.size() && tag[j] == '=') {
                ++j;
                while (j < tag.size() && isSpace(tag[j])) ++j;
                if (j < tag.size() && (tag[j] == '"' || tag[j] == '\'')) {
                    std::size_t e = tag.find(tag[j], j + 1);
                    if (e == std::string_view::npos) return std::nullopt;
                    return tag.substr(j + 1, e - j - 1);
                }
            }
        }
        // Resumes past this occurrence of the name; a match that was not an attribute does not end
        // the search.
        i = j;
    }
    return std::nullopt;
}

// Surrounding whitespace is trimmed and from_chars must consume every remaining character: " 12 "
// gives 12, while "12a", "" and "+5" give nothing.
std::optional<long long> integer(std::string_view s) {
    while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
    long long v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// "AB12" (either letter case, optional $) -> row, col.
bool cellRef(std::string_view s, long long& row, long long& col) {
    std::size_t i = 0;
    long long c = 0, r = 0;
    while (i < s.size() && i < 3 && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z')))
        c = c * 26 + ((s[i++] | 0x20) - 'a' + 1);
    std::size_t digits = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - digits < 12) r = r * 10 + (s[i++] - '0');
    if (c > 0 && r > 0 && i == s.size() && i > digits) {
        row = r;
        col = c;
        return true;
    }
    auto a = tryParseA1(s);  // "$" markers, spaces
    if (!a) return false;
    row = a->row;
    col = a->col;
    return true;
}

using xp::nameAt;
using xp::tagEnd;

// A position that cannot be packed gives key 0, which finishCell treats as "not a wanted cell".
std::uint64_t key(long long row, long long col) { return packAddress(row, col).value_or(0); }

// One row start tag. begin is the '<' of the tag, and openEnd is just past its '>'.
struct RowInfo {
    long long r = 0;
    std::size_t begin = 0, openEnd = 0;
    bool selfClosing = false;
};

// The span of one whole c element, from its '<' to just past its end tag, or past '>' when it is
// self-closing.
struct CellInfo {
    long long row = 0, col = 0;
    std::size_t begin = 0, end = 0;
    bool hasFormula = false;
};

// A cell in a shared formula group with id si. anchor is set when its f element carries formula
// text, which marks the group's defining cell.
struct SharedMember {
    std::string si;
    long long row, col;
    std::size_t begin;
    bool anchor;
};

// A cell holding an array formula, with the range its ref attribute names.
struct ArrayAnchor {
    long long row, col;
    std::size_t begin;
    CellRange range;
};

// Everything the edits need from one walk over the sheet data.
struct SheetDataScan {
    // Rows in document order. firstRow keeps the first index when a row number repeats, because
    // emplace never overwrites.
    std::vector<RowInfo> rows;
    std::unordered_map<long long, std::size_t> firstRow;        // row number -> rows index
    std::unordered_map<std::uint64_t, CellInfo> found;          // wanted cells (first occurrence)
    std::unordered_map<long long, std::vector<CellInfo>> rowCells;  // cells of rows that get edits
    std::vector<SharedMember> shared;
    std::vector<ArrayAnchor> arrays;
};

// Walks from just after the sheetData start tag to its end tag. A row without r is numbered
// previous row + 1, and an unreadable r gives 0. A cell without a readable r takes the current row
// and the previous column + 1, and the column count restarts at each row. Only wanted cells and
// edit rows are recorded in full.
SheetDataScan scanSheetData(std::string_view text, const xp::Element& sd,
                            const std::unordered_set<std::uint64_t>& wanted,
                            const std::unordered_set<long long>& editRows) {
    SheetDataScan out;
    // curRow stays -1 for cells that appear before any row.
    long long prevRow = 0, prevCol = 0, curRow = -1;
    bool inCell = false;
    CellInfo cell;
    std::optional<SharedMember> cellShared;
    std::optional<CellRange> cellArray;
    // Called at a cell's end. found keeps the first cell at each key, and the cell's formula group
    // data is stamped with its position here.
    auto finishCell = [&](std::size_t end) {
        cell.end = end;
        if (auto k = key(cell.row, cell.col); k && wanted.count(k)) out.found.emplace(k, cell);
        if (editRows.count(cell.row)) out.rowCells[cell.row].push_back(cell);
        if (cellShared) {
            cellShared->row = cell.row;
            cellShared->col = cell.col;
            cellShared->begin = cell.begin;
            out.shared.push_back(*cellShared);
        }
        if (cellArray) out.arrays.push_back({cell.row, cell.col, cell.begin, *cellArray});
        inCell = false;
    };
    const char* data = text.data();
    std::size_t p = sd.openEnd;
    const std::size_t stop = sd.closeBegin;
    while (p < stop) {
        const void* hit = std::memchr(data + p, '<', stop - p);
        if (!hit) break;
        p = static_cast<std::size_t>(static_cast<const char*>(hit) - data);
        char next = text[p + 1];
        // Comments, CDATA, processing instructions and declarations are skipped as a whole, so a
        // '<' inside them is never read as a tag. An unterminated one ends the walk.
        if (next == '!' || next == '?') {
            std::string_view end = next == '?' ? "?>" : text.compare(p, 9, "<![CDATA[") == 0 ? "]]>" : text.compare(p, 4, "<!--") == 0 ? "-->" : ">";
            std::size_t e = text.find(end, p + 2);
            p = e == std::string_view::npos ? stop : e + end.size();
            continue;
        }
        // Of the end tags only </c> matters: it closes the open cell, with the span ending past
        // its '>'.
        if (next == '/') {
            std::string_view local = xp::localName(nameAt(text, p + 1));
            std::size_t e = text.find('>', p);
            if (e == std::string_view::npos) break;
            if (local == "c" && inCell) finishCell(e + 1);
            p = e + 1;
            continue;
        }
        std::string_view local = xp::localName(nameAt(text, p));
        std::size_t te = tagEnd(text, p);
        if (te == std::string_view::npos) break;
        std::string_view tag = text.substr(p, te - p);
        // te is one past '>', so te - 2 is the character before it.
        const bool selfClosing = text[te - 2] == '/';
        if (local == "row") {
            RowInfo r;
            auto ra = tagAttr(tag, "r");
            r.r = ra ? integer(*ra).value_or(0) : prevRow + 1;
            prevRow = r.r;
            prevCol = 0;
            curRow = r.r;
            r.begin = p;
            r.openEnd = te;
            r.selfClosing = selfClosing;
            out.firstRow.emplace(r.r, out.rows.size());
            out.rows.push_back(r);
        } else if (local == "c") {
            cell = CellInfo{};
            cellShared.reset();
            cellArray.reset();
            auto ra = tagAttr(tag, "r");
            if (!ra || !cellRef(*ra, cell.row, cell.col)) {
                cell.row = curRow;
                cell.col = prevCol + 1;
            }
            prevCol = cell.col;
            cell.begin = p;
            inCell = true;
            if (selfClosing) finishCell(te);
        } else if (local == "f" && inCell) {
            cell.hasFormula = true;
            auto t = tagAttr(tag, "t");
            // The formula has text when the first character after the start tag is not '<'. `<f
            // t="shared" si="0">A1+1</f>` is an anchor, while `<f t="shared" si="0"/>` is a
            // member.
            bool hasText = !selfClosing && te < text.size() && text[te] != '<';
            if (t && *t == "shared") {
                if (auto si = tagAttr(tag, "si")) cellShared = SharedMember{std::string(*si), 0, 0, 0, hasText};
            } else if (t && *t == "array") {
                if (auto ref = tagAttr(tag, "ref")) cellArray = parseRangeRef(*ref);
            }
        }
        // Continues after the start tag. Text in v or is elements holds no '<', so memchr passes
        // over it.
        p = te;
    }
    return out;
}

using Splice = TextSplice;

// In text order, an insertion before a cell ahead of a replacement of that
// cell; of overlapping edits the first one wins.
std::vector<Splice> ordered(std::vector<Splice> splices) {
    std::stable_sort(splices.begin(), splices.end(),
                     [](const Splice& a, const Splice& b) { return a.begin != b.begin ? a.begin < b.begin : a.end < b.end; });
    std::vector<Splice> out;
    std::size_t at = 0;
    for (auto& s : splices) {
        if (s.begin < at) continue;
        at = s.end;
        out.push_back(std::move(s));
    }
    return out;
}

// Turns a self-closing start tag into an open one: `<row r="3" />` becomes `<row r="3">`.
std::string opened(std::string_view tag) {
    std::string o(tag.substr(0, tag.rfind('/')));
    while (!o.empty() && isSpace(o.back())) o.pop_back();
    return o + ">";
}

// The corners may come in either order.
bool inRange(const CellRange& r, long long row, long long col) {
    return row >= std::min(r.r1, r.r2) && row <= std::max(r.r1, r.r2) && col >= std::min(r.c1, r.c2) &&
           col <= std::max(r.c1, r.c2);
}

}  // namespace

// Expects splices sorted and without overlap, as ordered returns them. The gaps and replacements
// go to sink piece by piece without building the whole text, and an empty replacement deletes its
// span.
void writeSpliced(std::string_view text, const std::vector<TextSplice>& splices,
                  const std::function<void(std::string_view)>& sink) {
    std::size_t at = 0;
    for (const auto& s : splices) {
        if (s.begin > at) sink(text.substr(at, s.begin - at));
        if (!s.text.empty()) sink(s.text);
        at = s.end;
    }
    if (at < text.size()) sink(text.substr(at));
}

std::string applySplices(std::string_view text, const std::vector<TextSplice>& splices) {
    std::size_t extra = 0;
    for (const auto& s : splices) extra += s.text.size();
    std::string out;
    // Removed spans are not subtracted, so this can reserve more than the result needs.
    out.reserve(text.size() + extra);
    writeSpliced(text, splices, [&](std::string_view piece) { out.append(piece); });
    return out;
}

// Starts with a space so it can follow the r attribute. ht and customHeight are always written,
// and hidden only when set. A style id is mapped through styleIds when they are given, otherwise
// it is written as it is.
std::string rowAttributes(const RowFormat& rec, const StylePartIndex* styleIds) {
    std::string o = " ht=\"" + numberToText(rec.height) + "\" customHeight=\"" + (rec.customHeight ? "1" : "0") + "\"";
    if (rec.hidden) o += " hidden=\"1\"";
    if (rec.styleId)
        o += " s=\"" + std::to_string(styleIds ? styleIds->partIndex(*rec.styleId) : *rec.styleId) + "\" customFormat=\"1\"";
    return o;
}

namespace {

// The sheet data element the edits work on (created empty when the part had none).
std::string sheetDataOrEmpty(std::string_view sheetData, std::string_view prefix) {
    if (!sheetData.empty()) return std::string(sheetData);
    return prefix.empty() ? "<sheetData/>" : "<" + std::string(prefix) + ":sheetData/>";
}

// The start of the start tag holding position `pos`, when that tag is named
// `local`; npos otherwise.
std::size_t tagHolding(std::string_view text, std::size_t pos, std::string_view local) {
    std::size_t lt = text.rfind('<', pos);
    if (lt == std::string_view::npos) return lt;
    if (text.find('>', lt) < pos) return std::string_view::npos;
    if (lt + 1 >= text.size() || text[lt + 1] == '/' || xp::localName(nameAt(text, lt)) != local) return std::string_view::npos;
    return lt;
}

// The first start tag named `local` whose r attribute is exactly `value`.
std::optional<std::size_t> tagWithR(std::string_view text, std::string_view local, const std::string& value, std::size_t from,
                                    std::size_t to) {
    const std::string needle = "r=\"" + value + "\"";
    std::size_t p = from;
    while (true) {
        const void* hit = p < to ? memmem(text.data() + p, to - p, needle.data(), needle.size()) : nullptr;
        if (!hit) return std::nullopt;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        if (at > 0 && isSpace(text[at - 1])) {
            std::size_t lt = tagHolding(text, at, local);
            if (lt != std::string_view::npos) {
                std::size_t te = tagEnd(text, lt);
                auto r = te == std::string_view::npos ? std::nullopt : tagAttr(text.substr(lt, te - lt), "r");
                if (r && *r == value) return lt;
            }
        }
        p = at + 1;
    }
}

struct FoundCell {
    std::size_t begin, end;
    bool hasFormula, sharedAnchor;
};

// Falls back to the start tag's end when the element cannot be parsed. Only the first f element is
// checked, by the same anchor rule the walk uses.
FoundCell measureCell(std::string_view text, std::size_t begin) {
    auto el = xp::elementAt(text, begin);
    FoundCell f{begin, el ? el->end : tagEnd(text, begin), false, false};
    if (!el || el->selfClosing) return f;
    std::string_view body = el->inner(text);
    if (auto fp = xp::findStartTag(body, "f")) {
        f.hasFormula = true;
        std::size_t te = tagEnd(body, *fp);
        std::string_view tag = body.substr(*fp, te - *fp);
        auto t = tagAttr(tag, "t");
        f.sharedAnchor = t && *t == "shared" && body[te - 2] != '/' && te < body.size() && body[te] != '<';
    }
    return f;
}

// Few edits on a large sheet: each cell and row is found by a text search
// instead of a walk over every cell. Gives up (nothing) whenever the walk's
// rules could decide otherwise: array formulas, an edited shared anchor, a
// row that cannot be found by its number.
std::optional<std::vector<Splice>> fastEdits(std::string_view text, const xp::Element& sd,
                                             const std::vector<CellEdit>& edits, const std::string& prefix,
                                             CellEditOutcome& outcome) {
    // Each edit costs searches over the whole text, so larger batches go to the single walk.
    if (edits.size() > 64) return std::nullopt;
    // Any quoted "array" anywhere, even in a cell value, sends the edits to the walk, which knows
    // array ranges.
    if (memmem(text.data(), text.size(), "\"array\"", 7) || memmem(text.data(), text.size(), "'array'", 7))
        return std::nullopt;
    std::vector<Splice> splices;
    // Keyed by position and then column, so new cells at one spot come out in column order as a
    // single insertion.
    std::map<std::size_t, std::map<int, std::string>> inserts;  // position -> col -> cell
    for (const CellEdit& e : edits) {
        std::optional<FoundCell> found;
        if (auto at = tagWithR(text, "c", cellKey(e.row, e.col), sd.openEnd, sd.closeBegin)) found = measureCell(text, *at);
        std::optional<std::size_t> insertAt;
        if (!found) {
            auto rowAt = tagWithR(text, "row", std::to_string(e.row), sd.openEnd, sd.closeBegin);
            if (!rowAt) return std::nullopt;
            auto row = xp::elementAt(text, *rowAt);
            if (!row) return std::nullopt;
            if (row->selfClosing) return std::nullopt;  // opened by the walk
            // the row's own cells, whatever their spelling
            long long prevCol = 0;
            insertAt = row->closeBegin;
            std::size_t lastEnd = row->openEnd;
            for (const auto& c : xp::childrenNamed(text, *row, "c")) {
                long long r = e.row, col = prevCol + 1;
                // A cell with an unreadable r makes the column count unknown, so the fast path
                // gives up. A cell without r is counted as previous column + 1.
                if (auto ra = tagAttr(c.startTag(text), "r"); ra && !cellRef(*ra, r, col)) return std::nullopt;
                prevCol = col;
                if (r == e.row && col == e.col) {
                    found = measureCell(text, c.begin);
                    break;
                }
                // The first cell beyond the target column marks where a new cell goes.
                if (col > e.col && insertAt == row->closeBegin) insertAt = c.begin;
                lastEnd = c.end;
            }
            // When no later cell exists, the new cell goes after the last cell, or right after the
            // start tag in an empty row.
            if (!found && *insertAt == row->closeBegin) insertAt = lastEnd;
        }
        if (found) {
            // Rewriting an anchor would orphan its members, and only the walk rewrites them.
            if (found->sharedAnchor) return std::nullopt;
            // An edit without xml deletes the cell through an empty replacement. The flag is
            // raised when a formula cell gets content without an "<f>" element.
            if (found->hasFormula && (!e.xml || e.xml->find("<f>") == std::string::npos)) outcome.formulaDropped = true;
            splices.push_back({found->begin, found->end, e.xml ? xp::withPrefix(*e.xml, prefix) : std::string()});
        } else if (e.xml) {
            inserts[*insertAt][e.col] = xp::withPrefix(*e.xml, prefix);
        }
    }
    for (auto& [pos, cells] : inserts) {
        std::string all;
        for (auto& [col, xml] : cells) all += xml;
        splices.push_back({pos, pos, std::move(all)});
    }
    return splices;
}

}  // namespace

namespace {

// The edits as replacements over a sheetData element's text.
std::vector<Splice> editSplices(std::string_view text, const xp::Element& sdElement, const std::vector<CellEdit>& editsIn,
                                const ModelCellXml& modelCell, const std::string& prefix, CellEditOutcome& outcome) {
    const xp::Element* sd = &sdElement;
    // The fast path answers most small edit sets without walking every cell.
    if (auto splices = fastEdits(text, *sd, editsIn, prefix, outcome)) return std::move(*splices);

    std::vector<CellEdit> edits = editsIn;
    std::unordered_map<std::uint64_t, std::size_t> byKey;
    std::unordered_set<std::uint64_t> wanted;
    std::unordered_set<long long> editRows;
    for (std::size_t i = 0; i < edits.size(); ++i) {
        auto k = key(edits[i].row, edits[i].col);
        byKey[k] = i;  // a key listed twice keeps its last content
        wanted.insert(k);
        editRows.insert(edits[i].row);
    }

    // One walk serves all edits: cell spans, row positions and formula groups.
    SheetDataScan scan = scanSheetData(text, *sd, wanted, editRows);
    // Groups the edits would break: shared formulas whose anchor is rewritten,
    // array formulas with a rewritten cell other than their anchor.
    std::unordered_set<std::string> brokenShared;
    // The ids of shared groups whose anchor is being replaced.
    for (const auto& m : scan.shared)
        if (m.anchor && wanted.count(key(m.row, m.col))) brokenShared.insert(m.si);
    // Queues a rewrite of an untouched cell with content from modelCell, over its full element
    // span. hasFormula is set, so a model cell without a formula raises formulaDropped.
    auto addModelEdit = [&](long long row, long long col, std::size_t begin) {
        auto k = key(row, col);
        if (wanted.count(k)) return;
        auto el = xp::elementAt(text, begin);
        if (!el) return;
        wanted.insert(k);
        byKey[k] = edits.size();
        edits.push_back({static_cast<int>(row), static_cast<int>(col), modelCell(static_cast<int>(row), static_cast<int>(col))});
        scan.found.emplace(k, CellInfo{row, col, el->begin, el->end, true});
    };
    for (const auto& m : scan.shared)
        if (!m.anchor && brokenShared.count(m.si)) addModelEdit(m.row, m.col, m.begin);
    for (const auto& a : scan.arrays) {
        // An array anchor edited directly needs no extra rewrite.
        if (wanted.count(key(a.row, a.col))) continue;
        // Only the caller's edits count here. Example: for an anchor at A1 with range A1:A3, an
        // edit to A2 rewrites A1 from the model.
        bool touched = std::any_of(editsIn.begin(), editsIn.end(), [&](const CellEdit& e) {
            return inRange(a.range, e.row, e.col) && !(e.row == a.row && e.col == a.col);
        });
        if (touched) addModelEdit(a.row, a.col, a.begin);
    }

    std::vector<Splice> splices;
    std::map<long long, std::vector<const CellEdit*>> newCells;  // row -> cells to insert
    // byKey has no order; ordered sorts the splices later.
    for (const auto& [k, i] : byKey) {
        const CellEdit& e = edits[i];
        auto f = scan.found.find(k);
        if (f != scan.found.end()) {
            std::string content = e.xml ? xp::withPrefix(*e.xml, prefix) : std::string();
            if (f->second.hasFormula && (!e.xml || e.xml->find("<f>") == std::string::npos)) outcome.formulaDropped = true;
            splices.push_back({f->second.begin, f->second.end, std::move(content)});
        } else if (e.xml) {
            newCells[e.row].push_back(&e);
        }
    }

    std::map<std::size_t, std::string> newRowsAt;  // position -> rows inserted there
    for (auto& [r, cells] : newCells) {
        // Cells go in column order within their row.
        std::sort(cells.begin(), cells.end(), [](const CellEdit* a, const CellEdit* b) { return a->col < b->col; });
        auto rowIt = scan.firstRow.find(r);
        // The row is absent. A new row is placed before the first scanned row with a larger
        // number, else before the sheetData end tag. Example: with rows 2 and 5, a new row 3 goes
        // before row 5's tag.
        if (rowIt == scan.firstRow.end()) {
            std::string row = "<row r=\"" + std::to_string(r) + "\">";
            for (const CellEdit* c : cells) row += *c->xml;
            row += "</row>";
            std::size_t at = sd->closeBegin;
            for (const auto& ri : scan.rows)
                if (ri.r > r) {
                    at = ri.begin;
                    break;
                }
            newRowsAt[at] += xp::withPrefix(row, prefix);
            continue;
        }
        const RowInfo& ri = scan.rows[rowIt->second];
        // A self-closing row is replaced by an open row holding the new cells, closed with the
        // row's own qualified name.
        if (ri.selfClosing) {
            std::string row = opened(text.substr(ri.begin, ri.openEnd - ri.begin));
            for (const CellEdit* c : cells) row += xp::withPrefix(*c->xml, prefix);
            row += "</" + std::string(nameAt(text, ri.begin)) + ">";
            splices.push_back({ri.begin, ri.openEnd, std::move(row)});
            continue;
        }
        // Existing cells of this row element only (a row number may repeat).
        std::vector<CellInfo> existing;
        for (const auto& c : scan.rowCells[r])
            if (c.begin > ri.begin && (rowIt->second + 1 >= scan.rows.size() || c.begin < scan.rows[rowIt->second + 1].begin))
                existing.push_back(c);
        std::map<std::size_t, std::string> at;
        for (const CellEdit* c : cells) {
            // A new cell goes before the first existing cell with a larger column, else after the
            // last cell. Example: with columns 1 and 4, column 2 goes before 4 and column 6 after
            // 4.
            std::size_t pos = existing.empty() ? ri.openEnd : existing.back().end;
            for (const auto& ex : existing)
                if (ex.col > c->col) {
                    pos = ex.begin;
                    break;
                }
            at[pos] += xp::withPrefix(*c->xml, prefix);
        }
        for (auto& [pos, s] : at) splices.push_back({pos, pos, std::move(s)});
    }
    // A self-closing sheetData has no end tag to insert at, so it is replaced whole by an open
    // element holding the new rows.
    if (!newRowsAt.empty() && sd->selfClosing) {
        std::string all;
        for (auto& [pos, s] : newRowsAt) all += s;
        std::string el = opened(sd->startTag(text)) + all + "</" + std::string(sd->qname) + ">";
        splices.push_back({sd->begin, sd->end, std::move(el)});
    } else {
        for (auto& [pos, s] : newRowsAt) splices.push_back({pos, pos, std::move(s)});
    }
    return splices;
}

}  // namespace

// Empty input is edited as an empty sheetData using prefix. If that yields no splices the result
// stays empty, and text without a root element comes back unchanged.
std::string applyCellEdits(std::string_view sheetDataIn, const std::vector<CellEdit>& editsIn, const ModelCellXml& modelCell,
                           std::string_view prefixIn, CellEditOutcome& outcome) {
    if (editsIn.empty()) return std::string(sheetDataIn);
    const std::string prefix(prefixIn);
    const std::string empty = sheetDataIn.empty() ? sheetDataOrEmpty(sheetDataIn, prefix) : std::string();
    const std::string_view text = sheetDataIn.empty() ? std::string_view(empty) : sheetDataIn;
    auto sd = xp::rootElement(text);
    if (!sd) return std::string(sheetDataIn);
    std::vector<Splice> splices = editSplices(text, *sd, editsIn, modelCell, prefix, outcome);
    if (splices.empty() && sheetDataIn.empty()) return {};
    return applySplices(text, ordered(std::move(splices)));
}

// Returns sorted splices against the caller's text so the result can be streamed with
// writeSpliced. Nothing is returned when there are no edits or no root element.
std::vector<TextSplice> cellEditSplices(std::string_view sheetData, const std::vector<CellEdit>& edits,
                                        const ModelCellXml& modelCell, std::string_view prefix, CellEditOutcome& outcome) {
    auto sd = edits.empty() ? std::nullopt : xp::rootElement(sheetData);
    if (!sd) return {};
    return ordered(editSplices(sheetData, *sd, edits, modelCell, std::string(prefix), outcome));
}

std::string applyRowRecords(std::string_view sheetDataIn, const std::map<int, RowFormat>& rows, double defaultRowHeight,
                            std::string_view prefixIn, const StylePartIndex* styleIds) {
    if (rows.empty()) return std::string(sheetDataIn);
    const std::string empty = sheetDataIn.empty() ? sheetDataOrEmpty(sheetDataIn, prefixIn) : std::string();
    const std::string_view text = sheetDataIn.empty() ? std::string_view(empty) : sheetDataIn;
    auto sd = xp::rootElement(text);
    if (!sd) return std::string(sheetDataIn);
    // New rows take the prefix of the existing element's name.
    const std::string prefix(xp::prefixOf(sd->qname));
    // Empty wanted sets limit the walk to row positions.
    SheetDataScan scan = scanSheetData(text, *sd, {}, {});
    std::vector<Splice> splices;
    std::map<std::size_t, std::string> newRowsAt;
    for (const auto& [r, rec] : rows) {
        auto it = scan.firstRow.find(r);
        if (it == scan.firstRow.end()) {
            // Missing rows are inserted like new rows for cell edits, as self-closing rows with
            // the record's attributes.
            std::size_t at = sd->closeBegin;
            for (const auto& ri : scan.rows)
                if (ri.r > r) {
                    at = ri.begin;
                    break;
                }
            newRowsAt[at] += xp::withPrefix("<row r=\"" + std::to_string(r) + "\"" + rowAttributes(rec, styleIds) + "/>", prefix);
            continue;
        }
        const RowInfo& ri = scan.rows[it->second];
        std::string_view tag = text.substr(ri.begin, ri.openEnd - ri.begin);
        auto ht = tagAttr(tag, "ht");
        auto custom = tagAttr(tag, "customHeight");
        auto hidden = tagAttr(tag, "hidden");
        const bool customOn = custom && *custom == "1";
        // A row without ht reads as the default height; it has not changed
        // while the record still says so.
        const bool htSame = ht ? *ht == numberToText(rec.height) : (rec.height == defaultRowHeight && !rec.customHeight);
        const bool customSame = customOn == rec.customHeight;
        const bool hiddenSame = (hidden && *hidden == "1") == rec.hidden;
        // A row whose attributes already match keeps its bytes. Heights compare as text, so
        // ht="15.0" against a record of 15 is rewritten.
        if (htSame && customSame && hiddenSame) continue;
        // On existing rows only ht, customHeight and hidden are set, and hidden is removed when
        // the record does not hide the row.
        std::string t = xp::setAttr(tag, "ht", numberToText(rec.height));
        t = xp::setAttr(t, "customHeight", rec.customHeight ? "1" : "0");
        t = rec.hidden ? xp::setAttr(t, "hidden", "1") : xp::removeAttr(t, "hidden");
        splices.push_back({ri.begin, ri.openEnd, std::move(t)});
    }
    // As with cell edits, rows added to a self-closing sheetData need the element opened around
    // them.
    if (!newRowsAt.empty() && sd->selfClosing) {
        std::string all;
        for (auto& [pos, s] : newRowsAt) all += s;
        splices.push_back({sd->begin, sd->end, opened(sd->startTag(text)) + all + "</" + std::string(sd->qname) + ">"});
    } else {
        for (auto& [pos, s] : newRowsAt) splices.push_back({pos, pos, std::move(s)});
    }
    return applySplices(text, ordered(std::move(splices)));
}

}  // namespace qz
