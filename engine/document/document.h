// One open workbook and its edit history, without a window: the controller,
// the command-line save and the bot tools all change a workbook through it.
// Every edit works on a copy (sharing what it does not change), recalculates
// it and keeps the state before it as an undo step; history holds 80 steps.
#pragma once

#include <deque>
#include <functional>
#include <optional>

#include "engine/model/workbook.h"

namespace qz {

class Document {
public:
    static constexpr std::size_t kUndoLimit = 80;

    Document() = default;
    explicit Document(Workbook wb) { replace(std::move(wb)); }

    const Workbook* workbook() const { return workbook_ ? &*workbook_ : nullptr; }
    bool isDirty() const { return workbook_ && workbook_->dirty; }

    // Copies the workbook, runs `mutator` on the copy, recalculates it and
    // makes it current as one undo step (redo is forgotten). A mutator that
    // throws leaves the workbook and its history as they were. Answers
    // whether there was a workbook to edit.
    bool edit(const std::function<void(Workbook&)>& mutator);
    // Steps back or forward; false (and no change) when there is no step.
    bool undo();
    bool redo();

    // A new document (open, template): both stacks emptied.
    void replace(Workbook wb);
    // The same document in a new state without a history step (a save's
    // written copy, a link update); nothing without a workbook.
    void replaceWorkbook(Workbook wb);
    // View state kept with the workbook (a grown view extent): changed in
    // place, no history step. Null without a workbook.
    Workbook* viewState() { return workbook_ ? &*workbook_ : nullptr; }

    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    std::size_t undoCount() const { return undo_.size(); }
    std::size_t redoCount() const { return redo_.size(); }

private:
    std::optional<Workbook> workbook_;
    std::deque<Workbook> undo_;  // newest last
    std::deque<Workbook> redo_;  // newest last
};

}  // namespace qz
