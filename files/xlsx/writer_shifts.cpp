/*
 * Replays the row and column insertions and deletions logged since the source package was read
 * onto the parts of a worksheet that are kept as written: validation ranges and formulas,
 * extension-list validations and hyperlink refs. partShifts gathers the logs that are relative to
 * the source bytes. shiftRangeList moves sqref and ref lists by the part's own shifts, and
 * shiftFormulaText moves formula references by every sheet's shifts. The element rewriters work on
 * copies of the text and splice back to front, or children before the start tag, so that offsets
 * read earlier stay valid. rewriteChildren drops the elements whose ranges were all deleted and
 * keeps the count attribute in step.
 */
#include "files/xlsx/writer_shifts.h"

#include <algorithm>

#include "engine/edits/structure.h"
#include "engine/model/address.h"
#include "files/xlsx/xml_patch.h"

namespace qz {

namespace xp = xmlpatch;

namespace {


bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Every '$' is stripped so absolute references parse, and a corner outside the sheet gives
// nothing, so the whole piece is kept as written.
std::optional<A1Ref> corner(std::string_view s) {
    std::string t(s);
    t.erase(std::remove(t.begin(), t.end(), '$'), t.end());
    auto a = tryParseA1(t);
    if (!a || !onSheet(a->row, a->col)) return std::nullopt;
    return a;
}

// "A1" or "A1:B2" strictly; anything else is not a range we move.
std::optional<CellRange> rangeOf(std::string_view piece) {
    // With no colon, substr takes the whole piece and the second corner repeats the first, giving
    // a one-cell range.
    auto colon = piece.find(':');
    auto a = corner(piece.substr(0, colon));
    if (!a) return std::nullopt;
    auto b = colon == std::string_view::npos ? a : corner(piece.substr(colon + 1));
    if (!b) return std::nullopt;
    return CellRange{int(a->row), int(a->col), int(b->row), int(b->col)};
}

// One shift, then the sheet's edge: what is pushed past it is gone.
std::optional<CellRange> shiftOnSheet(const StructuralShift& sh, CellRange r) {
    // shiftRect gives nothing when the shift deletes the range. A range whose start lands past the
    // last row or column is gone too. One that only overhangs keeps its start and has its end
    // clamped to kMaxSheetRow or kMaxSheetCol.
    auto m = shiftRect(sh, r);
    if (!m) return std::nullopt;
    if (m->r1 > kMaxSheetRow || m->c1 > kMaxSheetCol) return std::nullopt;
    m->r2 = static_cast<int>(std::min<long long>(m->r2, kMaxSheetRow));
    m->c2 = static_cast<int>(std::min<long long>(m->c2, kMaxSheetCol));
    return m;
}

std::string rangeListText(const CellRange& r) {
    // A one-cell range is written as a single key, and the colon form is used only when the
    // corners differ.
    std::string o = cellKey(r.r1, r.c1);
    if (r.r1 != r.r2 || r.c1 != r.c2) o += ":" + cellKey(r.r2, r.c2);
    return o;
}

// The element's formula child with its text moved, or the text unchanged.
void shiftFormulaChild(std::string& text, std::string_view name, const PartShifts& shifts) {
    // Only the first child with that name is moved. Its text is decoded before shifting and
    // escaped again when spliced back.
    auto el = xp::elementAt(text, 0);
    if (!el) return;
    auto f = xp::firstChild(text, *el, name);
    if (!f || f->selfClosing) return;
    std::string before = xp::decodeXml(f->inner(text));
    std::string after = shiftFormulaText(before, shifts);
    if (after != before) text = xp::splice(text, f->openEnd, f->closeBegin, xp::escapeXml(after));
}

// `parent` with each `child` replaced by what `rewrite` makes of it
// (nothing: removed); its count attribute follows, and the element goes when
// no child is left. The part as it was when nothing changed.
template <class F>
std::string rewriteChildren(std::string_view part, const xp::Element& parent, std::string_view child, F&& rewrite) {
    if (parent.selfClosing) return std::string(part);
    std::string inner;
    std::size_t kept = 0, cursor = parent.openEnd;
    bool changed = false;
    for (const auto& c : xp::childrenNamed(part, parent, child)) {
        inner += part.substr(cursor, c.begin - cursor);  // whatever lies between, as written
        cursor = c.end;
        std::optional<std::string> next = rewrite(c.whole(part));
        // Removing a child counts as a change even when every other child is returned unchanged.
        changed = changed || !next || *next != c.whole(part);
        if (!next) continue;
        inner += *next;
        ++kept;
    }
    if (!changed) return std::string(part);
    // With no child kept, the whole parent goes, from its start tag to its end tag.
    if (kept == 0) return xp::splice(part, parent.begin, parent.end, "");
    // Whatever follows the last child, up to the end tag, is kept as written.
    inner += part.substr(cursor, parent.closeBegin - cursor);
    std::string tag(parent.startTag(part));
    // The count is updated only where it is already present: for example, three validations with
    // one deleted give count="2".
    if (xp::attr(tag, "count")) tag = xp::setAttr(tag, "count", std::to_string(kept));
    return xp::splice(part, parent.begin, parent.closeBegin, tag + inner);
}

// The same for the root's first `parent` element.
template <class F>
std::string rewriteRootChildren(std::string_view part, std::string_view parent, std::string_view child, F&& rewrite) {
    auto root = xp::rootElement(part);
    auto el = root ? xp::firstChild(part, *root, parent) : std::nullopt;
    if (!el) return std::string(part);
    return rewriteChildren(part, *el, child, std::forward<F>(rewrite));
}

// A validation of the 2010 extension list (x14:dataValidation), which
// carries its range as an xm:sqref child and its formulas as xm:f.
std::optional<std::string> shiftExtensionValidation(std::string_view element, const PartShifts& shifts) {
    std::string text(element);
    auto el = xp::elementAt(text, 0);
    // Text that is no element is kept unchanged.
    if (!el) return text;
    // Back to front, so earlier offsets hold.
    // The names are copied: a splice replaces `text`, which the pieces' views point into.
    std::vector<std::pair<xp::Element, std::string>> pieces;
    for (const auto& c : xp::children(text, *el)) pieces.emplace_back(c, std::string(xp::localName(c.qname)));
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        const xp::Element* it = &piece->first;
        const std::string& name = piece->second;
        if (it->selfClosing) continue;
        if (name == "sqref") {
            // Ranges move only with the part's own shifts; other sheets' shifts reach only the
            // formulas.
            if (shifts.own.empty()) continue;
            std::string_view list = it->inner(text);
            auto moved = shiftRangeList(list, shifts.own);
            // A validation whose ranges were all deleted is removed by the caller's
            // rewriteChildren.
            if (!moved) return std::nullopt;
            if (*moved != list) text = xp::splice(text, it->openEnd, it->closeBegin, *moved);
        } else if (name == "formula1" || name == "formula2") {
            auto f = xp::firstChild(text, *it, "f");
            if (!f || f->selfClosing) continue;
            std::string before = xp::decodeXml(f->inner(text));
            std::string after = shiftFormulaText(before, shifts);
            if (after != before) text = xp::splice(text, f->openEnd, f->closeBegin, xp::escapeXml(after));
        }
    }
    return text;
}

}  // namespace

PartShifts partShifts(const Workbook& wb, std::size_t sheetIndex, const std::shared_ptr<const std::string>& source) {
    // Sheets with an empty log are skipped, so PartShifts::empty holds exactly when no sheet has
    // moved. The own flag lets unqualified references be matched to this part's sheet.
    PartShifts out;
    for (std::size_t j = 0; j < wb.sheetCount(); ++j) {
        const auto& log = shiftsSince(wb.sheet(j), source);
        if (log.empty()) continue;
        if (j == sheetIndex) out.own = log;
        out.bySheet.push_back({SheetTarget{&wb, j, wb.sheet(j).name}, j == sheetIndex, log});
    }
    return out;
}

std::optional<std::string> shiftRangeList(std::string_view list, const std::vector<StructuralShift>& shifts) {
    std::string out;
    bool anyLeft = false;
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && isSpace(list[i])) ++i;
        std::size_t start = i;
        while (i < list.size() && !isSpace(list[i])) ++i;
        std::string_view piece = list.substr(start, i - start);
        // Trailing whitespace leaves an empty piece only at the end of the list, so this continue
        // ends the loop.
        if (piece.empty()) continue;
        std::string text(piece);
        if (auto r = rangeOf(piece)) {
            std::optional<CellRange> m = r;
            // Shifts apply in log order, each to the previous result, and once one deletes the
            // range the later ones are skipped.
            for (const StructuralShift& sh : shifts)
                if (m) m = shiftOnSheet(sh, *m);
            if (!m) continue;
            // An unmoved range keeps its original spelling, '$' marks included. For example,
            // "A1:B2 D4", with D4 deleted, becomes "A1:B2".
            if (*m != *r) text = rangeListText(*m);
        }
        // Pieces that are not ranges also count as left, so a list of only such pieces is never
        // dropped.
        if (!out.empty()) out += ' ';
        out += text;
        anyLeft = true;
    }
    if (!anyLeft) return std::nullopt;
    return out;
}

std::string shiftFormulaText(std::string_view text, const PartShifts& shifts) {
    std::string out(text);
    // Each sheet's shifts are applied in turn, and the text is replaced only when shiftReferences
    // gives a result.
    for (const auto& of : shifts.bySheet)
        for (const StructuralShift& sh : of.shifts)
            if (auto r = shiftReferences(out, sh, of.own, of.target)) out = std::move(*r);
    return out;
}

std::optional<std::string> shiftValidationElement(std::string_view element, const PartShifts& shifts) {
    std::string text(element);
    if (shifts.empty()) return text;
    // Children first: the start tag's length may change.
    shiftFormulaChild(text, "formula2", shifts);
    shiftFormulaChild(text, "formula1", shifts);
    // The element is found again because moving the formulas may have replaced the text.
    auto el = xp::elementAt(text, 0);
    if (!el) return text;
    std::string_view tag = el->startTag(text);
    auto sqref = xp::attr(tag, "sqref");
    // Without an sqref, or without own shifts, only the formulas are moved.
    if (!sqref || shifts.own.empty()) return text;
    auto moved = shiftRangeList(*sqref, shifts.own);
    if (!moved) return std::nullopt;
    if (*moved == *sqref) return text;
    std::string newTag = xp::setAttr(tag, "sqref", *moved);
    // The new start tag replaces [0, openEnd), and the rest of the element follows unchanged.
    return xp::splice(text, 0, el->openEnd, newTag);
}

std::string shiftDataValidations(std::string_view part, const PartShifts& shifts) {
    if (shifts.empty()) return std::string(part);
    // A validation for which shiftValidationElement gives nothing is dropped, and the count
    // follows.
    return rewriteRootChildren(part, "dataValidations", "dataValidation",
                               [&](std::string_view dv) { return shiftValidationElement(dv, shifts); });
}

std::string shiftExtensionValidations(std::string_view part, const PartShifts& shifts) {
    std::string out(part);
    if (shifts.empty()) return out;
    auto root = xp::rootElement(out);
    auto ext = root ? xp::firstChild(out, *root, "extLst") : std::nullopt;
    if (!ext) return out;
    // Every splice falls inside extLst, after its start, so this offset stays valid for the final
    // check.
    const std::size_t extLstBegin = ext->begin;
    auto exts = xp::childrenNamed(out, *ext, "ext");
    bool removedAny = false;
    for (auto it = exts.rbegin(); it != exts.rend(); ++it) {  // from the last, so earlier offsets hold
        auto dvs = xp::firstChild(out, *it, "dataValidations");
        if (!dvs) continue;
        std::string next = rewriteChildren(out, *dvs, "dataValidation",
                                           [&](std::string_view dv) { return shiftExtensionValidation(dv, shifts); });
        // An ext whose validations did not move is left alone.
        if (next == out) continue;
        out = std::move(next);
        // An ext left empty goes too.
        auto e = xp::elementAt(out, it->begin);
        if (e && !e->selfClosing && xp::children(out, *e).empty()) {
            out = xp::splice(out, e->begin, e->end, "");
            removedAny = true;
        }
    }
    // The extension list is checked for emptiness only when an ext was removed.
    if (removedAny)
        if (auto l = xp::elementAt(out, extLstBegin); l && !l->selfClosing && xp::children(out, *l).empty())
            out = xp::splice(out, l->begin, l->end, "");
    return out;
}

std::string shiftHyperlinks(std::string_view part, const PartShifts& shifts) {
    // Hyperlink refs name only cells of this sheet, so only its own shifts matter.
    if (shifts.own.empty()) return std::string(part);
    return rewriteRootChildren(part, "hyperlinks", "hyperlink", [&](std::string_view link) -> std::optional<std::string> {
        auto el = xp::elementAt(link, 0);
        if (!el) return std::string(link);
        std::string_view tag = el->startTag(link);
        auto ref = xp::attr(tag, "ref");
        if (!ref) return std::string(link);
        auto moved = shiftRangeList(*ref, shifts.own);
        // A link whose cells were all deleted is removed.
        if (!moved) return std::nullopt;
        if (*moved == *ref) return std::string(link);
        // The rewritten start tag is followed by the rest of the link as written.
        return xp::setAttr(tag, "ref", *moved) + std::string(link.substr(el->openEnd));
    });
}

}  // namespace qz
