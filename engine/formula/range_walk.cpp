// Which addresses of a range a walk must visit.
#include "engine/formula/evaluator.h"

#include <algorithm>

#include "engine/model/geometry.h"

namespace qz {

std::optional<std::vector<CellAddress>> occupiedAddresses(const EvalContext& ctx, const ReadTarget& t, long long r1,
                                                          long long c1, long long r2, long long c2) {
    if (t.external || t.sheet >= ctx.workbook.sheetCount()) return std::nullopt;
    const Sheet& s = ctx.workbook.sheet(t.sheet);
    const long long area = (r2 - r1 + 1) * (c2 - c1 + 1);
    // Every stored cell is looked at once: worth it only when that is fewer
    // than the addresses.
    if (area <= static_cast<long long>(s.cells.size()) + 64) return std::nullopt;
    std::vector<CellAddress> out;
    auto inside = [&](long long r, long long c) { return r >= r1 && r <= r2 && c >= c1 && c <= c2; };
    for (const Cell& c : s.cells)
        if (inside(c.row, c.col)) out.push_back({c.row, c.col});
    for (const CellRange& m : *s.merges) {
        const long long mr1 = std::max<long long>(std::min(m.r1, m.r2), r1), mr2 = std::min<long long>(std::max(m.r1, m.r2), r2);
        const long long mc1 = std::max<long long>(std::min(m.c1, m.c2), c1), mc2 = std::min<long long>(std::max(m.c1, m.c2), c2);
        for (long long r = mr1; r <= mr2; ++r)
            for (long long c = mc1; c <= mc2; ++c) out.push_back({static_cast<int>(r), static_cast<int>(c)});
    }
    std::sort(out.begin(), out.end(), [](const CellAddress& a, const CellAddress& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

RefRect storedPart(const EvalContext& ctx, const ReadTarget& t, RefRect rect) {
    if (t.external || t.sheet >= ctx.workbook.sheetCount()) return rect;
    // Only spans reaching the sheet's edge: a range written with its size
    // keeps it (functions compare the sizes of their ranges).
    if (rect.r2 < kMaxSheetRow && rect.c2 < kMaxSheetCol) return rect;
    const Sheet& s = ctx.workbook.sheet(t.sheet);
    long long lastRow = 0, lastCol = 0;
    for (const Cell& c : s.cells) {
        lastRow = std::max<long long>(lastRow, c.row);
        lastCol = std::max<long long>(lastCol, c.col);
    }
    for (const CellRange& m : *s.merges) {
        lastRow = std::max<long long>(lastRow, std::max(m.r1, m.r2));
        lastCol = std::max<long long>(lastCol, std::max(m.c1, m.c2));
    }
    rect.r2 = std::max(rect.r1, std::min(rect.r2, lastRow));
    rect.c2 = std::max(rect.c1, std::min(rect.c2, lastCol));
    return rect;
}

}  // namespace qz
