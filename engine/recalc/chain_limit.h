// The nesting limit of recalculation.
#pragma once

#include <cstddef>

namespace qz {

// Formulas nested this deep in a chain of not-yet-computed formulas (each
// reading the next) make the cell being entered fail with #VALUE!. A chain
// level takes from about 0.5 KB of stack (=A1+1) to about 3 KB (several nested
// calls around IFERROR), so this limit fits the recalculation thread's stack
// for ordinary formulas; the stack check (stack_guard.h) covers the rest.
inline constexpr std::size_t kMaxChainDepth = 250000;

}  // namespace qz
