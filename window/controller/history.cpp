/*
 * Keeps two stacks of workbook snapshots. An edit pushes the prior state onto undo and empties
 * redo; undo and redo each pop one stack and push the caller's current workbook onto the other.
 */
#include "window/controller/history.h"

namespace qz {

void History::recordEdit(Workbook before) {
    undo_.push_back(std::move(before));
    while (undo_.size() > kUndoLimit) undo_.pop_front();
    // A new edit starts a new branch, so states undone before it can no longer be redone.
    redo_.clear();
}

std::optional<Workbook> History::undo(Workbook current) {
    if (undo_.empty()) return std::nullopt;
    Workbook restored = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back(std::move(current));
    return restored;
}

std::optional<Workbook> History::redo(Workbook current) {
    if (redo_.empty()) return std::nullopt;
    Workbook restored = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back(std::move(current));
    return restored;
}

void History::clear() {
    undo_.clear();
    redo_.clear();
}

}  // namespace qz
