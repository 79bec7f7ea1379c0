// Undo and redo stacks of workbook snapshots. Snapshots are copy-on-write
// copies, so a stack of 80 shares everything its entries did not change.
#pragma once

#include <deque>
#include <optional>

#include "engine/model/workbook.h"

namespace qz {

class History {
public:
    static constexpr std::size_t kUndoLimit = 80;

    // An edit: remember the state before it, drop the oldest beyond the limit,
    // and forget anything that could be redone.
    void recordEdit(Workbook before);
    // The newest undo snapshot, with `current` moved onto the redo stack;
    // nothing (and no change) when there is none.
    std::optional<Workbook> undo(Workbook current);
    // The mirror of undo; the redo move onto the undo stack is not limited.
    std::optional<Workbook> redo(Workbook current);
    void clear();

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }

private:
    std::deque<Workbook> undo_;  // newest last
    std::deque<Workbook> redo_;  // newest last
};

}  // namespace qz
