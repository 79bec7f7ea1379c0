// What a formula can read, found from its parsed tree, and the reverse index
// from cells to the formulas that may read them.
//
// The references are an over-approximation of the reads: every ref and range
// anywhere in the tree counts (branches not taken included), with the sheet
// resolved by name as evaluation resolves it. Formulas whose result depends
// on more than cell values — CELL (file name, sheet names), COLORFUNCTION
// (styles, conditional formats), SUBTOTAL and AGGREGATE (hidden rows),
// structured references naming no table and anything with an external
// reference — are marked volatile: they are computed again after every edit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// A formula cell by position: sheet index and address.
struct FormulaKey {
    std::uint32_t sheet = 0;
    int row = 0, col = 0;
    bool operator==(const FormulaKey&) const = default;
};
struct FormulaKeyHash {
    std::size_t operator()(const FormulaKey& k) const {
        std::uint64_t h = (std::uint64_t(k.sheet) << 56) ^ (std::uint64_t(std::uint32_t(k.row)) << 24) ^
                          std::uint64_t(std::uint32_t(k.col));
        h ^= h >> 33;
        h *= 0xff51afd7ed558ccdULL;
        h ^= h >> 33;
        return static_cast<std::size_t>(h);
    }
};

// A normalised rectangle of cells on one sheet (both corners included).
struct CellRect {
    std::uint32_t sheet = 0;
    int r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool contains(int r, int c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    bool intersects(int qr1, int qc1, int qr2, int qc2) const {
        return r1 <= qr2 && qr1 <= r2 && c1 <= qc2 && qc1 <= c2;
    }
};

struct FormulaDeps {
    std::vector<CellRect> reads;
    bool isVolatile = false;
    int treeDepth = 0;  // nodes on the longest root-to-leaf path (0: no tree)
};

// The cells a formula cell of `sheet` may read. A formula that does not parse
// reads nothing.
FormulaDeps formulaDependencies(const CellFormula& formula, const Workbook& wb, std::size_t sheet);

// Readers of cells across a workbook, built once from one state of it.
// Immutable once built; later formula changes are layered on top (see
// DependencyOverlay) so copies along an edit history can share it.
class DependencyIndex {
public:
    static std::shared_ptr<const DependencyIndex> build(const Workbook& wb);

    // Every formula whose reads intersect the rectangle (a formula may come
    // more than once).
    void forEachReader(std::uint32_t sheet, int r1, int c1, int r2, int c2,
                       const std::function<void(const FormulaKey&)>& fn) const;
    const std::vector<FormulaKey>& volatiles() const { return volatiles_; }
    int maxTreeDepth() const { return maxTreeDepth_; }

private:
    struct Entry {
        int r1, c1, r2, c2;
        FormulaKey reader;
    };
    struct SheetPart {
        std::unordered_map<std::uint64_t, std::vector<Entry>> buckets;  // by column and row band
        std::vector<Entry> wide;                                         // rectangles spanning many bands
    };
    void add(const CellRect& rect, const FormulaKey& reader);

    // The cells of one sheet holding one shared formula (see
    // shared_formula.h) read the shared formula's rectangles moved by each
    // cell's distance, so the rectangles are kept once and the cells by
    // distance, instead of an entry per cell and rectangle.
    struct SharedRead {
        CellRect rect;  // as read at distance 0
        bool rowsMove = false, colsMove = false;
    };
    struct SharedMember {
        int dRow, dCol;  // the cell's distance
        int row, col;    // where the cell stands
    };
    // Cells at consecutive distances down a column that stand on consecutive
    // rows (a formula filled down) are kept as one run of at most kMaxRun.
    struct SharedRun {
        SharedMember first;
        int count;
    };
    static constexpr int kMaxRun = 64;
    struct SharedGroup {
        std::uint32_t sheet = 0;
        std::vector<SharedRead> reads;
        std::vector<SharedRun> runs;  // by first.dRow
    };
    static std::vector<SharedRun> runsOf(std::vector<SharedMember> members);
    // The group for a shared formula's cells, or none when its reads do not
    // simply move with the cells (those cells get entries of their own).
    std::optional<SharedGroup> sharedGroup(const CellFormula& formula, const Workbook& wb, std::uint32_t sheet);
    void forEachSharedReader(std::uint32_t sheet, int r1, int c1, int r2, int c2,
                             const std::function<void(const FormulaKey&)>& fn) const;

    std::vector<SheetPart> sheets_;
    std::vector<SharedGroup> groups_;
    std::vector<FormulaKey> volatiles_;
    int maxTreeDepth_ = 0;
};

// Formulas changed since the index was built: their dependencies now (no
// reads and not volatile when the cell no longer holds a formula).
using DependencyOverlay = std::unordered_map<FormulaKey, FormulaDeps, FormulaKeyHash>;

// The index with an overlay laid over it.
class DependencyView {
public:
    DependencyView(const DependencyIndex& base, const DependencyOverlay& overlay) : base_(base), overlay_(overlay) {}

    void forEachReader(std::uint32_t sheet, int r1, int c1, int r2, int c2,
                       const std::function<void(const FormulaKey&)>& fn) const;
    void forEachVolatile(const std::function<void(const FormulaKey&)>& fn) const;
    int maxTreeDepth() const;

private:
    const DependencyIndex& base_;
    const DependencyOverlay& overlay_;
};

}  // namespace qz
