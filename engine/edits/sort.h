// Sorting the rows of a block by one of its columns.
#pragma once

#include "engine/model/workbook.h"

namespace qz {

// Stable; numbers by value, everything else by its text under the user's
// locale ignoring case and accents; empty keys last (first when descending).
// Formula texts move unchanged. Positions left without a value keep the
// style that moved there; positions with neither are removed.
void sortRange(Sheet& sheet, int r1, int c1, int r2, int c2, int keyColumn, bool ascending);

}  // namespace qz
