// The cells of one sheet: a map from address to Cell that keeps insertion
// order (recalculation order and cycle outcomes follow it), with constant-ish
// lookups by packed row/column and copy-on-write sharing between copies.
//
// Cells live in fixed-size blocks in insertion order; an index sharded by
// hash maps a packed address to its slot. Copying a store copies two vectors
// of pointers; writing a cell copies one block and one index shard.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/model/shared_ref.h"
#include "engine/model/value.h"

namespace qz {

struct FormulaNode;  // the parsed tree, defined by the formula parser

// Formula text (without the leading "="), immutable, with its parsed tree
// remembered the first time it is parsed. Shared by the copies of a cell, and
// by every cell whose formula differs from it only by where it stands (see
// CellFormula).
class Formula {
public:
    explicit Formula(std::string text) : text_(std::move(text)) {}
    // A formula shared by cells it is moved to: `relative` says, for each
    // reference of its tree in depth-first order, which corners move with
    // the cell (bits 1, 2, 4, 8: first row, first column, second row, second
    // column). Made by the formula sharer (engine/formula/shared_formula.h).
    Formula(std::string text, std::vector<std::uint8_t> relative)
        : text_(std::move(text)), relative_(std::make_unique<const std::vector<std::uint8_t>>(std::move(relative))) {}

    // An own formula its reader already weighed against the sheet's other
    // formulas for sharing (and kept own): the sharer leaves it alone.
    struct Grouped {};
    Formula(std::string text, Grouped) : text_(std::move(text)), grouped_(true) {}

    // The text as written where the formula stands unmoved.
    const std::string& text() const { return text_; }
    bool isShared() const { return relative_ != nullptr; }
    bool grouped() const { return grouped_; }
    const std::vector<std::uint8_t>& relativeCorners() const { return *relative_; }  // shared formulas only

    // Parse slot, filled by the parser (see engine/formula/parser.h).
    struct Parsed {
        std::shared_ptr<const FormulaNode> tree;  // null when the parse failed
        FormulaError error;                       // the parse failure (tree == null)
        bool limitFailure = false;                // failed on the nesting limit, not a FormulaError
    };
    std::shared_ptr<const Parsed> parsed() const { return parsed_.load(std::memory_order_acquire); }
    void setParsed(std::shared_ptr<const Parsed> p) const { parsed_.store(std::move(p), std::memory_order_release); }

private:
    std::string text_;
    std::unique_ptr<const std::vector<std::uint8_t>> relative_;  // null: an own formula
    bool grouped_ = false;
    mutable std::atomic<std::shared_ptr<const Parsed>> parsed_;
};
using FormulaPtr = SharedRef<Formula>;

// A cell's formula: a Formula and how far the cell stands from where that
// formula is written (rows, columns). Cells holding the same shape of formula
// (=A1+B1, =A2+B2, ...) hold one shared Formula at different distances, so
// they cost no object of their own. The distance travels with the formula:
// a cell moved elsewhere keeps its text, as a moved own formula does.
class CellFormula {
public:
    CellFormula() = default;
    CellFormula(std::nullptr_t) {}  // NOLINT: like a null pointer
    CellFormula(FormulaPtr f) : f_(std::move(f)) {}  // NOLINT: an own formula stands where it is written
    CellFormula(FormulaPtr f, int dRow, int dCol) : f_(std::move(f)), dRow_(dRow), dCol_(dCol) {}

    explicit operator bool() const { return f_ != nullptr; }
    // The formula object (shared ones are written elsewhere: read the text
    // through text(), the tree through formulaTree()).
    const Formula* get() const { return f_.get(); }
    const FormulaPtr& object() const { return f_; }
    int rowDistance() const { return dRow_; }
    int colDistance() const { return dCol_; }
    // The formula's text as this cell holds it (defined with the formula
    // sharer, which moves shared texts).
    std::string text() const;
    void reset() { *this = CellFormula(); }

    bool operator==(const CellFormula& o) const { return f_ == o.f_ && dRow_ == o.dRow_ && dCol_ == o.dCol_; }
    bool operator==(std::nullptr_t) const { return f_ == nullptr; }

private:
    FormulaPtr f_;
    std::int32_t dRow_ = 0, dCol_ = 0;
};
static_assert(sizeof(CellFormula) == 16);

struct Cell {
    int row = 0;  // 0 marks a removed slot inside the store
    int col = 0;
    CellValue value;                  // constant, or the last computed result of a formula
    OptionalValue cached;             // the value stored in the file / last typed
    CellFormula formula;              // present: a formula cell
    int styleId = 0;

    bool hasFormula() const { return static_cast<bool>(formula); }
    std::string formulaText() const { return formula ? formula.text() : std::string(); }  // empty without a formula
    void setFormula(std::string text) { formula = FormulaPtr::make(std::move(text)); }
    void clearFormula() { formula.reset(); }
};

// Packed address used by indexes. Addresses outside the packable range have no key.
inline constexpr int kMaxPackedCol = (1 << 24) - 1;
inline std::optional<std::uint64_t> packAddress(long long row, long long col) {
    if (row < 1 || col < 1 || col > kMaxPackedCol || row > (1LL << 39)) return std::nullopt;
    return (static_cast<std::uint64_t>(row) << 24) | static_cast<std::uint64_t>(col);
}
inline int packedRow(std::uint64_t k) { return static_cast<int>(k >> 24); }
inline int packedCol(std::uint64_t k) { return static_cast<int>(k & kMaxPackedCol); }

class CellStore {
public:
    static constexpr std::size_t kBlockSize = 256;

    CellStore();

    std::size_t size() const { return live_; }
    bool empty() const { return live_ == 0; }

    const Cell* find(long long row, long long col) const;
    Cell* findMut(long long row, long long col);
    // The cell at (row, col), created at the end of the order when absent.
    Cell& ensure(int row, int col, int styleId = 0);
    // Bulk building (file readers): appends a cell at the end of the order
    // without touching the index. Until finishAppends() the store must not be
    // read or written otherwise; finishAppends builds the index in one go, and
    // an address appended twice keeps its first position with the last
    // content (as writing an existing key of an ordered map does). Cells
    // appended in address order (rows down, columns across) build it in
    // linear time; any other order costs a sort of the index's shards.
    Cell& append(int row, int col, int styleId = 0);
    void finishAppends();
    // Removes the cell; later cells keep their order. Returns whether one was there.
    bool erase(long long row, long long col);
    void clear();

    // Slots: positions in insertion order, stable until the next erase-driven
    // compaction. A slot may be empty (removed cell).
    std::size_t slotCount() const { return slots_; }
    const Cell* atSlot(std::size_t slot) const;
    Cell* mutAtSlot(std::size_t slot);
    std::optional<std::size_t> slotOf(long long row, long long col) const;

    // Iteration over live cells in insertion order.
    class const_iterator {
    public:
        using value_type = Cell;
        using difference_type = std::ptrdiff_t;
        const_iterator(const CellStore* s, std::size_t slot) : s_(s), slot_(slot) { skip(); }
        const Cell& operator*() const { return *s_->atSlot(slot_); }
        const Cell* operator->() const { return s_->atSlot(slot_); }
        const_iterator& operator++() { ++slot_; skip(); return *this; }
        bool operator==(const const_iterator& o) const { return slot_ == o.slot_; }
        bool operator!=(const const_iterator& o) const { return slot_ != o.slot_; }
        std::size_t slot() const { return slot_; }
    private:
        void skip() { while (slot_ < s_->slots_ && s_->atSlot(slot_) == nullptr) ++slot_; }
        const CellStore* s_;
        std::size_t slot_;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, slots_}; }

    // Whether two stores share all their storage (a fresh copy with no writes).
    bool sharesAllWith(const CellStore& o) const;

private:
    struct Block { std::vector<Cell> cells; };
    // Keys sorted, with their slots beside them: 12 bytes an entry.
    struct Shard {
        std::vector<std::uint64_t> keys;
        std::vector<std::uint32_t> positions;  // the slot of each key
        std::size_t find(std::uint64_t key) const;  // the key's position, or keys.size()
    };

    std::size_t shardOf(std::uint64_t key) const;
    Block& mutBlock(std::size_t b);
    Shard& mutShard(std::size_t s);
    void insertIndex(std::uint64_t key, std::uint32_t slot);
    // A fresh index of shardCount shards; keyAt(slot) is the key of each
    // slot, 0 for a removed one. Shards come out sorted unless keysSorted
    // says the keys already rise with the slots.
    template <class KeyAt>
    void buildIndex(std::size_t shardCount, const KeyAt& keyAt, bool keysSorted);
    void rebuildIndex(std::size_t shardCount);
    void doubleShards();
    bool mergeRepeatedKeys();
    void checkIndexed() const;
    void beginAppends();
    void pushKey(std::size_t slot, std::uint64_t key);  // slot: the next one
    Cell& pushCell(int row, int col, int styleId);  // a new slot at the end, index untouched
    void compact(std::size_t shardCount);

    std::vector<std::shared_ptr<Block>> blocks_;
    std::vector<std::shared_ptr<Shard>> shards_;
    std::size_t slots_ = 0;  // slots used, live or removed
    std::size_t live_ = 0;
    bool appending_ = false;  // cells appended since the index was last built
    // While appending: every slot's key in chunks (0: removed), so that
    // building the index reads no cell and a large read never copies them
    // to grow; and whether the keys have risen with the slots so far.
    bool appendsOrdered_ = true;
    std::uint64_t lastKey_ = 0;
    std::vector<std::vector<std::uint64_t>> slotKeys_;
};

}  // namespace qz
