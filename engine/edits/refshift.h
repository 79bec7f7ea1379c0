// Rewriting the references of formula text: moving relative references for
// fill, following cells through inserted and deleted rows, columns and
// blocks, and renaming a sheet. Everything that is not a rewritten reference
// keeps its bytes.
#pragma once

#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/model/structural_shift.h"

namespace qz {

class Workbook;

// Where a row (or column) number goes; nothing when it is deleted.
std::optional<long long> shiftPoint(const StructuralShift& s, long long v);
// Where a span lo … hi goes: edges at or past the edge move, a span that loses
// part of itself shrinks, one wholly inside a deleted band is gone.
std::optional<std::pair<long long, long long>> shiftSpan(const StructuralShift& s, long long lo, long long hi);

// Which references a rewrite touches: unqualified ones when the formula lives
// on the edited sheet, and those qualified with a name that resolves to it.
// References into other workbooks are never touched.
struct SheetTarget {
    const Workbook* workbook = nullptr;  // resolves qualified names; null: compare with `name` only
    std::size_t index = 0;
    std::string name;
    bool matches(const std::string& qualifier) const;
};

// The text with references that point into the shifted cells moved; deleted
// ones become #REF! (prefix included). Nothing when no reference changed.
std::optional<std::string> shiftReferences(std::string_view text, const StructuralShift& shift, bool onEditedSheet,
                                           const SheetTarget& target);

// Whole rows or columns of the formula's own sheet (edge, delta as above);
// qualified references move only when they name `sheet`.
std::string shiftFormulaRows(std::string_view text, long long edge, long long delta, std::string_view sheet = {});
std::string shiftFormulaColumns(std::string_view text, long long edge, long long delta, std::string_view sheet = {});

// Fill and paste: relative parts move by the shifts. A reference that would
// leave the sheet keeps its text (fill) or becomes #REF! (paste).
enum class OffSheet : unsigned char { Keep, RefError };
std::string shiftFormula(std::string_view text, long long rowShift, long long colShift,
                         OffSheet offSheet = OffSheet::Keep);

// References qualified with a name resolving to the target take `newName`
// (quoted where needed). Nothing when none did.
std::optional<std::string> renameSheetReferences(std::string_view text, const SheetTarget& target,
                                                 std::string_view newName);

}  // namespace qz
