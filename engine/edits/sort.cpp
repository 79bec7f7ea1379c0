#include "engine/edits/sort.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edits/clipboard.h"
#include "engine/edits/refshift.h"

namespace qz {

namespace {

struct SortKey {
    enum Kind : unsigned char { Number, Text, Null } kind = Null;
    double number = 0;
    std::string collation;  // the collator's sort key of the value's text
};

std::unique_ptr<icu::Collator> primaryCollator() {
    UErrorCode status = U_ZERO_ERROR;
    // The C/POSIX locale maps to a code-point collation that tells letter
    // case apart at every strength; the root order is what such users get.
    icu::Locale loc = icu::Locale::getDefault();
    if (std::string_view(loc.getVariant()) == "POSIX") loc = icu::Locale::getRoot();
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(loc, status));
    if (U_FAILURE(status) || !c) {
        status = U_ZERO_ERROR;
        c.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    }
    if (c) c->setStrength(icu::Collator::PRIMARY);
    return c;
}

std::string collationKey(icu::Collator* coll, const std::string& text) {
    if (!coll) return text;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    std::string key(u.length() * 2 + 16, '\0');
    int32_t n = coll->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), static_cast<int32_t>(key.size()));
    if (n > static_cast<int32_t>(key.size())) {
        key.resize(n);
        n = coll->getSortKey(u, reinterpret_cast<uint8_t*>(key.data()), n);
    }
    key.resize(n > 0 ? n - 1 : 0);  // drop the terminating zero
    return key;
}

int compareKeys(const SortKey& a, const SortKey& b) {
    if (a.kind == SortKey::Null || b.kind == SortKey::Null) {
        if (a.kind == b.kind) return 0;
        return a.kind == SortKey::Null ? 1 : -1;
    }
    if (a.kind == SortKey::Number && b.kind == SortKey::Number) {
        double d = a.number - b.number;
        return d < 0 ? -1 : (d > 0 ? 1 : 0);
    }
    int c = a.collation.compare(b.collation);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Stable merge sort over indices. Mixed number/text keys need not form a
// strict weak order, so this sort never relies on one.
template <class Less>
void mergeSort(std::vector<std::size_t>& v, Less less) {
    std::vector<std::size_t> tmp(v.size());
    for (std::size_t width = 1; width < v.size(); width *= 2) {
        for (std::size_t lo = 0; lo < v.size(); lo += 2 * width) {
            std::size_t mid = std::min(lo + width, v.size()), hi = std::min(lo + 2 * width, v.size());
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) tmp[k++] = less(v[j], v[i]) ? v[j++] : v[i++];
            while (i < mid) tmp[k++] = v[i++];
            while (j < hi) tmp[k++] = v[j++];
        }
        v.swap(tmp);
    }
}

// The block's stored cells grouped by row (offset from r1), each row's cells
// in column order, with their slots in the store: one pass instead of a
// lookup per position.
struct BlockCells {
    struct Entry {
        int col;
        std::uint32_t slot;
    };
    std::vector<std::uint32_t> start;  // row i's entries: start[i] .. start[i + 1]
    std::vector<Entry> entries;
};

BlockCells blockCells(const CellStore& store, int r1, int c1, int r2, int c2) {
    BlockCells b;
    std::size_t n = static_cast<std::size_t>(r2 - r1 + 1);
    b.start.assign(n + 1, 0);
    std::vector<std::pair<int, BlockCells::Entry>> found;  // row offset, entry
    double area = static_cast<double>(n) * (c2 - c1 + 1);
    if (area * 4 < static_cast<double>(store.size())) {
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c)
                if (auto slot = store.slotOf(r, c))
                    found.push_back({r - r1, {c, static_cast<std::uint32_t>(*slot)}});
    } else {
        for (auto it = store.begin(); it != store.end(); ++it)
            if (it->row >= r1 && it->row <= r2 && it->col >= c1 && it->col <= c2)
                found.push_back({it->row - r1, {it->col, static_cast<std::uint32_t>(it.slot())}});
    }
    for (const auto& f : found) ++b.start[static_cast<std::size_t>(f.first) + 1];
    for (std::size_t i = 0; i < n; ++i) b.start[i + 1] += b.start[i];
    b.entries.resize(found.size());
    std::vector<std::uint32_t> cursor(b.start.begin(), b.start.end() - 1);
    for (const auto& f : found) b.entries[cursor[static_cast<std::size_t>(f.first)]++] = f.second;
    for (std::size_t i = 0; i < n; ++i) {
        auto first = b.entries.begin() + b.start[i], last = b.entries.begin() + b.start[i + 1];
        if (!std::is_sorted(first, last, [](const auto& a, const auto& c) { return a.col < c.col; }))
            std::sort(first, last, [](const auto& a, const auto& c) { return a.col < c.col; });
    }
    return b;
}

}  // namespace

void sortRange(Sheet& sheet, int r1, int c1, int r2, int c2, int keyColumn, bool ascending) {
    if (r1 > r2) std::swap(r1, r2);
    if (c1 > c2) std::swap(c1, c2);
    if (r1 < 1 || c1 < 1 || keyColumn < c1 || keyColumn > c2) return;
    sheet.dirtyStructure = true;
    std::size_t n = static_cast<std::size_t>(r2 - r1 + 1);
    const BlockCells block = blockCells(sheet.cells, r1, c1, r2, c2);

    auto coll = primaryCollator();
    std::vector<SortKey> keys(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::uint32_t e = block.start[i]; e < block.start[i + 1]; ++e) {
            if (block.entries[e].col != keyColumn) continue;
            const CellValue& v = sheet.cells.atSlot(block.entries[e].slot)->value;
            if (v.isNumber()) {
                keys[i].kind = SortKey::Number;
                keys[i].number = v.asNumber();
            } else if (!v.isNull()) {
                keys[i].kind = SortKey::Text;
                keys[i].collation = collationKey(coll.get(), valueText(v));
            }
        }
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    mergeSort(order, [&](std::size_t a, std::size_t b) {
        int c = compareKeys(keys[a], keys[b]);
        return ascending ? c < 0 : c > 0;
    });

    // Rows move along the cycles of the order: a cycle's first row is held
    // aside, then each row takes the cells of the row that lands on it
    // straight from the store, and the held cells close the cycle. Slots
    // are refilled first; new cells are appended and removals come last,
    // since removing may compact the store and move slots. Every slot
    // emptied here is refilled or removed.
    auto keep = [](const Cell& c) { return c.hasFormula() || !c.value.isNull() || c.styleId != 0; };
    std::vector<Cell> added;
    std::vector<std::pair<int, int>> removed;
    std::vector<Cell> held;
    auto fillRow = [&](std::size_t i, std::size_t src, bool fromHeld) {
        int row = r1 + static_cast<int>(i);
        std::uint32_t a = block.start[i], aEnd = block.start[i + 1];      // slots of this row, emptied
        std::uint32_t b = block.start[src], bEnd = block.start[src + 1];  // cells moving in
        while (a < aEnd || b < bEnd) {
            int colA = a < aEnd ? block.entries[a].col : INT_MAX;
            int colB = b < bEnd ? block.entries[b].col : INT_MAX;
            if (colB <= colA) {
                Cell in = fromHeld ? std::move(held[b - block.start[src]])
                                   : std::move(*sheet.cells.mutAtSlot(block.entries[b].slot));
                // A formula reads its own row where it lands, as a copy would.
                if (in.hasFormula() && row != in.row) {
                    std::string text = in.formulaText();
                    std::string moved = shiftFormula(text, row - in.row, 0, OffSheet::RefError);
                    if (moved != text) in.setFormula(std::move(moved));
                }
                in.row = row;
                bool kept = keep(in);
                if (colA == colB) {
                    if (kept) *sheet.cells.mutAtSlot(block.entries[a].slot) = std::move(in);
                    else removed.emplace_back(row, colA);
                    ++a;
                } else if (kept) {
                    added.push_back(std::move(in));
                }
                ++b;
            } else {
                removed.emplace_back(row, colA);
                ++a;
            }
        }
    };
    std::vector<bool> placed(n, false);
    for (std::size_t first = 0; first < n; ++first) {
        if (placed[first] || order[first] == first) continue;
        held.clear();
        for (std::uint32_t e = block.start[first]; e < block.start[first + 1]; ++e)
            held.push_back(std::move(*sheet.cells.mutAtSlot(block.entries[e].slot)));
        for (std::size_t i = first;;) {
            placed[i] = true;
            std::size_t src = order[i];
            fillRow(i, src, src == first);
            if (src == first) break;
            i = src;
        }
    }
    for (Cell& c : added) {
        Cell& dst = sheet.cells.ensure(c.row, c.col);
        dst = std::move(c);
    }
    for (auto [r, c] : removed) sheet.cells.erase(r, c);
}

CellRange currentRegion(const Sheet& sheet, int row, int col) {
    CellRange r{row, col, row, col};
    auto rowFilled = [&](int at, int from, int to) {
        if (at < 1) return false;
        for (int c = std::max(1, from); c <= to; ++c)
            if (hasContent(sheet, at, c)) return true;
        return false;
    };
    auto colFilled = [&](int at, int from, int to) {
        if (at < 1) return false;
        for (int rr = std::max(1, from); rr <= to; ++rr)
            if (hasContent(sheet, rr, at)) return true;
        return false;
    };
    // Each side grows as far as it can; growing one side can reach cells
    // beside another, so the sides are tried again until none grows.
    for (bool grew = true; grew;) {
        grew = false;
        while (rowFilled(r.r1 - 1, r.c1 - 1, r.c2 + 1)) --r.r1, grew = true;
        while (rowFilled(r.r2 + 1, r.c1 - 1, r.c2 + 1)) ++r.r2, grew = true;
        while (colFilled(r.c1 - 1, r.r1 - 1, r.r2 + 1)) --r.c1, grew = true;
        while (colFilled(r.c2 + 1, r.r1 - 1, r.r2 + 1)) ++r.c2, grew = true;
    }
    return r;
}

bool hasHeaderRow(const Workbook& wb, const Sheet& sheet, const CellRange& block) {
    if (block.r2 <= block.r1) return false;
    bool labels = false, setApart = false;
    for (int c = block.c1; c <= block.c2; ++c) {
        const Cell* top = sheet.cells.find(block.r1, c);
        if (!top || (!top->hasFormula() && top->value.isBlank())) continue;
        if (top->hasFormula() || !top->value.isText()) return false;
        labels = true;
        const auto style = static_cast<std::size_t>(top->styleId);
        if (style < wb.styles.size() && wb.styles[style].bold) setApart = true;
        const Cell* below = sheet.cells.find(block.r1 + 1, c);
        if (below && (below->hasFormula() || (!below->value.isBlank() && !below->value.isText()))) setApart = true;
    }
    return labels && setApart;
}

}  // namespace qz
