#include "engine/document/document.h"

#include "engine/recalc/recalc.h"

namespace qz {

bool Document::edit(const std::function<void(Workbook&)>& mutator) {
    if (!workbook_) return false;
    // Change and recalculate the copy before touching the history, so a
    // failure part-way leaves the current workbook and its history as they were.
    Workbook copy = cloneWorkbook(*workbook_);
    mutator(copy);
    commitEdit(copy);
    undo_.push_back(std::move(*workbook_));
    while (undo_.size() > kUndoLimit) undo_.pop_front();
    redo_.clear();
    workbook_ = std::move(copy);
    return true;
}

bool Document::undo() {
    if (!workbook_ || undo_.empty()) return false;
    redo_.push_back(std::move(*workbook_));
    workbook_ = std::move(undo_.back());
    undo_.pop_back();
    return true;
}

bool Document::redo() {
    if (!workbook_ || redo_.empty()) return false;
    // The move back onto the undo stack is not limited.
    undo_.push_back(std::move(*workbook_));
    workbook_ = std::move(redo_.back());
    redo_.pop_back();
    return true;
}

void Document::replace(Workbook wb) {
    undo_.clear();
    redo_.clear();
    workbook_ = std::move(wb);
}

void Document::replaceWorkbook(Workbook wb) {
    if (workbook_) workbook_ = std::move(wb);
}

}  // namespace qz
