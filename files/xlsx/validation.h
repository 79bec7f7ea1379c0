// List validations (drop-down lists) read from a worksheet part's text; the
// rules that use them are in engine/edits/validation.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/workbook.h"

namespace qz {

// Every dataValidation element of type list with a single-range sqref, in
// text order. The part's text is searched, not parsed.
std::vector<ListValidation> readListValidations(std::string_view worksheetText);

}  // namespace qz
