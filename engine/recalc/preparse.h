// Parsing the formulas of a freshly read workbook on several threads before
// its first pass: each formula fills its own parse slot, so the pass that
// follows finds every tree ready and its results are the same.
#pragma once

#include "engine/model/workbook.h"

namespace qz {

// Parses every not-yet-parsed formula when there are enough of them to be
// worth the threads; otherwise leaves them to the pass.
void preparseFormulas(const Workbook& wb);

}  // namespace qz
