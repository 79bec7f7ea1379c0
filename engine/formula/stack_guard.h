// Keeping deep evaluation off the edge of the stack.
//
// Evaluation recurses once per nested node and once per formula that reads a
// formula not yet computed in the pass, so a long chain of cells nests as
// deep as the chain is long. Recalculation therefore runs on a thread with a
// large stack (reserved address space; pages are committed only as they are
// used), and every evaluation step checks the room left, turning what would
// overflow into an ordinary failure (FormulaDepthError).
#pragma once

#include <cstddef>
#include <functional>

namespace qz {

// Address space reserved for the stack of a recalculation thread.
inline constexpr std::size_t kLargeStackBytes = std::size_t{1} << 30;

// Throws FormulaDepthError (kFormulaDepthMessage) when less than a safety
// margin of the current thread's stack is left.
void checkStackRoom();

// Bytes of stack the current thread has left before checkStackRoom fails
// (the largest size_t when the thread's bounds are unknown, as the check
// then never fails).
std::size_t stackRoomLeft();

// Runs fn on a thread with a kLargeStackBytes stack and waits for it; an
// exception from fn is rethrown here. Falls back to smaller stacks, and at
// last to the calling thread, when the system refuses the reservation.
void runWithLargeStack(const std::function<void()>& fn);

}  // namespace qz
