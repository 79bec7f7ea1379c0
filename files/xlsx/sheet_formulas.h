// The formulas of sheet records as they are stored, in file order: formulas
// that differ only by where they stand join one shared formula straight away
// (with the keys and shapes the workers found), and shared formulas of the
// file join their anchor's group without their text being written out per
// cell where the moved text is known to be the anchor's key. The result is
// what storing every formula as the cell's own text and then sharing the
// sheet's formulas gives; the formulas it keeps own are marked grouped so
// the sharer does not weigh them again.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/formula/shared_formula.h"
#include "files/xlsx/sheet_records.h"

namespace qz {

class RecordFormulas {
public:
    explicit RecordFormulas(CellStore& cells) : cells_(cells), grouper_(cells) {}

    // The formula of the record just appended at `slot`, standing at (row, col).
    void store(const sheetrec::CellRec& rec, const sheetrec::Piece& piece, std::size_t slot, int row, int col);

    // After the appends are finished. `merged`: an address was appended more
    // than once, so cells no longer stand in the order they were offered in.
    // Shared-formula members met before their anchor get their texts.
    void finish(bool merged);

private:
    struct Anchor {
        std::string text;
        long long row = 0, col = 0;
        std::string key;
        FormulaShape shape;
    };
    struct Member {  // met before its anchor
        int row, col;
        std::string si;
    };
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };

    // Offers the own text (or the moved text) to the grouper; the cell gets
    // the shared formula it joins or its own.
    void place(std::size_t slot, int row, int col, std::string_view key, const FormulaShape& shape,
               const FormulaText& text);

    CellStore& cells_;
    FormulaGrouper grouper_;
    std::unordered_map<std::string, Anchor, Hash, std::equal_to<>> anchors_;
    std::vector<Member> pending_;
    std::string key_;  // scratch for keys found here
};

}  // namespace qz
