// The edit primitive without a window: copy, change, recalculate, history.
#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/document/document.h"

namespace qz {
namespace {

std::string valueAt(const Document& doc, int row, int col) {
    const Cell* c = doc.workbook()->sheet(0).cells.find(row, col);
    return c ? describe(c->value) : "none";
}

void type(Document& doc, int row, int col, const std::string& text) {
    doc.edit([&](Workbook& wb) { setCellInput(wb.mutSheet(0), row, col, text); });
}

TEST(Document, EditsRecalculateAndStepThroughAHistoryOfEighty) {
    Document empty;
    EXPECT_FALSE(empty.edit([](Workbook&) { FAIL() << "no workbook to edit"; }));
    EXPECT_FALSE(empty.undo());

    Workbook clean = newWorkbook();
    clean.dirty = false;
    Document doc(clean);
    EXPECT_FALSE(doc.isDirty());
    type(doc, 1, 2, "=A1*2");
    for (int i = 1; i <= 85; ++i) type(doc, 1, 1, std::to_string(i));
    EXPECT_TRUE(doc.isDirty());
    EXPECT_EQ(valueAt(doc, 1, 2), "number:170");
    EXPECT_EQ(doc.undoCount(), Document::kUndoLimit);
    while (doc.undo()) {
    }
    // The oldest states (the empty sheet, the formula alone, the first four
    // values) fell off the end.
    EXPECT_EQ(valueAt(doc, 1, 1), "number:5");
    EXPECT_EQ(doc.redoCount(), 80u);
    EXPECT_TRUE(doc.redo());
    EXPECT_EQ(valueAt(doc, 1, 2), "number:12");
    type(doc, 3, 3, "x");
    EXPECT_FALSE(doc.canRedo()) << "an edit forgets what could be redone";
}

TEST(Document, AFailingEditAndAReplacementKeepTheHistoryRight) {
    Document doc(newWorkbook());
    type(doc, 1, 1, "1");
    EXPECT_THROW(doc.edit([](Workbook& wb) {
        setCellInput(wb.mutSheet(0), 1, 1, "2");
        throw std::runtime_error("half-way");
    }),
                 std::runtime_error);
    EXPECT_EQ(valueAt(doc, 1, 1), "number:1");
    EXPECT_EQ(doc.undoCount(), 1u);

    // A saved copy replaces the state without a step; a new document empties both stacks.
    Workbook saved = *doc.workbook();
    saved.dirty = false;
    doc.replaceWorkbook(saved);
    EXPECT_FALSE(doc.isDirty());
    EXPECT_EQ(doc.undoCount(), 1u);
    doc.replace(newWorkbook());
    EXPECT_FALSE(doc.canUndo() || doc.canRedo());
    EXPECT_EQ(valueAt(doc, 1, 1), "none");
}

}  // namespace
}  // namespace qz
