// Rows and columns inserted and deleted since the source package was read,
// replayed on what a worksheet part keeps as written: the ranges and formulas
// of validations the model does not hold, and hyperlink cells. Internal to
// the writer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/edits/refshift.h"
#include "engine/model/workbook.h"

namespace qz {

// The shifts that matter to one sheet's part: its own (for its ranges and its
// unqualified references) and every sheet's (for references naming a sheet).
struct PartShifts {
    struct OfSheet {
        SheetTarget target;
        bool own = false;  // the part's own sheet
        std::vector<StructuralShift> shifts;
    };
    std::vector<StructuralShift> own;
    std::vector<OfSheet> bySheet;  // sheets with shifts only
    bool empty() const { return bySheet.empty(); }
};

// The logs of the workbook's sheets that are relative to `source` (the
// bytes being patched), seen from the sheet at `sheetIndex`.
PartShifts partShifts(const Workbook& wb, std::size_t sheetIndex, const std::shared_ptr<const std::string>& source);

// A space-separated range list ("A1:B2 D4") with each range moved in turn
// by every shift; a range wholly deleted is left out, one pushed off the
// sheet's edge is cut at the edge. Pieces that are no cell range stay as
// written. Nothing when no range is left.
std::optional<std::string> shiftRangeList(std::string_view list, const std::vector<StructuralShift>& shifts);

// Formula text (decoded, as in a formula1 element) with the references the
// shifts move rewritten; deleted ones become #REF!.
std::string shiftFormulaText(std::string_view text, const PartShifts& shifts);

// A dataValidation element (as written, any prefix) with its sqref and
// formulas moved; nothing when every range of it was deleted.
std::optional<std::string> shiftValidationElement(std::string_view element, const PartShifts& shifts);

// The part's dataValidations element with every validation moved in place
// (count kept right, the element removed when none is left); the part as it
// was when nothing moved.
std::string shiftDataValidations(std::string_view part, const PartShifts& shifts);

// The same for the validations of the part's extension list
// (x14:dataValidation, with xm:sqref and xm:f children); an ext element or
// extension list left empty goes too.
std::string shiftExtensionValidations(std::string_view part, const PartShifts& shifts);

// The part (skeleton) with the refs of its hyperlink elements moved; a link
// whose cell was deleted goes, and the hyperlinks element with the last one.
std::string shiftHyperlinks(std::string_view part, const PartShifts& shifts);

}  // namespace qz
