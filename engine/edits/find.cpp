/*
 * Find and replace over text decoded as UTF-8 code points. fold decodes a string, lower-casing
 * each code point when case is ignored, and keeps byte offsets so matches found in code points map
 * back to byte ranges for replaceOccurrences. findNext scans stored cells row by row from just
 * after an address; replaceInCell and replaceAll test cells with wouldChange, rewrite them through
 * replaceCell and mark them dirty.
 */
#include "engine/edits/find.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <vector>

#include "engine/edits/clipboard.h"

namespace qz {

namespace {

// Code points of the text (lower-cased one for one unless matching case),
// each with the byte offset where it starts; a final entry marks the end.
struct Folded {
    std::vector<UChar32> cps;
    std::vector<std::size_t> offsets;
};

// Invalid byte sequences become U+FFFD; lower-casing one code point to one keeps cps and offsets
// aligned, with offsets holding one extra end entry.
Folded fold(std::string_view s, bool matchCase) {
    Folded f;
    f.cps.reserve(s.size());
    f.offsets.reserve(s.size() + 1);
    int32_t i = 0, n = static_cast<int32_t>(s.size());
    while (i < n) {
        f.offsets.push_back(static_cast<std::size_t>(i));
        UChar32 c;
        U8_NEXT(s.data(), i, n, c);
        if (c < 0) c = 0xFFFD;
        f.cps.push_back(matchCase ? c : u_tolower(c));
    }
    f.offsets.push_back(s.size());
    return f;
}

// Start indexes (in code points) of the non-overlapping matches, left to right.
std::vector<std::size_t> matches(const Folded& hay, const Folded& needle) {
    std::vector<std::size_t> out;
    const auto& h = hay.cps;
    const auto& nd = needle.cps;
    // An empty needle, or one longer than the text, matches nothing.
    if (nd.empty() || nd.size() > h.size()) return out;
    auto it = h.begin();
    while (true) {
        it = std::search(it, h.end(), nd.begin(), nd.end());
        if (it == h.end()) break;
        out.push_back(static_cast<std::size_t>(it - h.begin()));
        // Jumping past each match keeps matches from overlapping: "aa" in "aaa" matches only at 0.
        it += static_cast<std::ptrdiff_t>(nd.size());
    }
    return out;
}

bool contains(std::string_view subject, std::string_view text, bool matchCase) {
    // Matching case compares bytes directly; only ignoring case needs folding.
    if (matchCase) return subject.find(text) != std::string_view::npos;
    Folded n = fold(text, false);
    Folded h = fold(subject, false);
    // An empty folded needle never matches.
    return !n.cps.empty() && std::search(h.cps.begin(), h.cps.end(), n.cps.begin(), n.cps.end()) != h.cps.end();
}

}  // namespace

std::optional<std::string> replaceOccurrences(std::string_view subject, std::string_view text,
                                              std::string_view replacement, bool matchCase) {
    // Empty search text returns nothing rather than matching at every position.
    if (text.empty()) return std::nullopt;
    Folded h = fold(subject, matchCase), n = fold(text, matchCase);
    auto found = matches(h, n);
    if (found.empty()) return std::nullopt;
    std::string out;
    std::size_t copied = 0;
    for (std::size_t m : found) {
        // The end offset can be the final end entry; in "Abc", "b" spans bytes 1 to 2.
        std::size_t from = h.offsets[m], to = h.offsets[m + n.cps.size()];
        out.append(subject.substr(copied, from - copied));
        out.append(replacement);
        copied = to;
    }
    // The text after the last match is copied unchanged.
    out.append(subject.substr(copied));
    return out;
}

std::string searchedText(const Cell& cell) {
    if (cell.hasFormula()) return "=" + cell.formulaText();
    // Errors give no text, so they are never found.
    if (cell.value.isNull() || cell.value.isError()) return {};
    return valueText(cell.value);
}

std::optional<FoundCell> findNext(const Sheet& sheet, CellAddress from, std::string_view text, bool matchCase) {
    if (text.empty()) return std::nullopt;
    std::vector<const Cell*> cells;
    cells.reserve(sheet.cells.size());
    // Pointers are sorted by row, then column, so the scan runs row by row.
    for (const Cell& c : sheet.cells) cells.push_back(&c);
    std::sort(cells.begin(), cells.end(),
              [](const Cell* a, const Cell* b) { return a->row != b->row ? a->row < b->row : a->col < b->col; });
    auto after = std::find_if(cells.begin(), cells.end(), [&](const Cell* c) {
        return c->row > from.row || (c->row == from.row && c->col > from.col);
    });
    // Cells after `from` come first and those at or before it last, so the search wraps and `from`
    // itself is checked at the very end; with nothing after `from`, the order stays as sorted.
    std::rotate(cells.begin(), after, cells.end());
    for (const Cell* c : cells) {
        std::string s = searchedText(*c);
        if (contains(s, text, matchCase)) return FoundCell{c->row, c->col, std::move(s)};
    }
    return std::nullopt;
}

namespace {

// The cell's new formula or text when the replacement changes it.
bool replaceCell(Cell& cell, std::string_view text, std::string_view replacement, bool matchCase) {
    if (cell.hasFormula()) {
        auto r = replaceOccurrences(cell.formulaText(), text, replacement, matchCase);
        if (!r) return false;
        cell.setFormula(std::move(*r));
        return true;
    }
    // Only text values are replaced; numbers, booleans and errors are left alone.
    if (!cell.value.isText()) return false;
    auto r = replaceOccurrences(cell.value.asText(), text, replacement, matchCase);
    if (!r) return false;
    cell.value = CellValue::text(std::move(*r));
    // The cached result is set to the new text so it matches the value.
    cell.cached = cell.value;
    return true;
}

// Tests the same fields replaceCell edits; formula text is searched without its "=", unlike
// findNext's searched text, so a search for "=" finds formula cells but never replaces the sign.
bool wouldChange(const Cell& cell, std::string_view text, bool matchCase) {
    if (cell.hasFormula()) return contains(cell.formulaText(), text, matchCase);
    return cell.value.isText() && contains(cell.value.asText(), text, matchCase);
}

}  // namespace

bool replaceInCell(Sheet& sheet, int row, int col, std::string_view text, std::string_view replacement,
                   bool matchCase) {
    const Cell* c = sheet.cells.find(row, col);
    // Empty text, a missing cell or no match returns false without a mutable lookup.
    if (text.empty() || !c || !wouldChange(*c, text, matchCase)) return false;
    bool changed = replaceCell(*sheet.cells.findMut(row, col), text, replacement, matchCase);
    if (changed) markCellDirty(sheet, row, col);
    return changed;
}

int replaceAll(Sheet& sheet, std::string_view text, std::string_view replacement, bool matchCase) {
    if (text.empty()) return 0;
    // Hits are collected first and replaced in a second pass, so no cell changes while sheet.cells
    // is being iterated.
    std::vector<std::pair<int, int>> hits;
    for (const Cell& c : sheet.cells)
        if (wouldChange(c, text, matchCase)) hits.emplace_back(c.row, c.col);
    int count = 0;
    for (auto [r, c] : hits)
        if (replaceCell(*sheet.cells.findMut(r, c), text, replacement, matchCase)) {
            markCellDirty(sheet, r, c);
            ++count;
        }
    return count;
}

}  // namespace qz
