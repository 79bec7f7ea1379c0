// Rename, insert, duplicate, delete and colour sheets.
#include <gtest/gtest.h>

#include "engine/edits/sheets.h"
#include "tests/engine/edit_fixture.h"

using namespace qz;
using qz::testing::Book;

// Rename targets the sheet at position 1, "Data". A name made only of spaces is refused, and so is
// a name another sheet already holds in a different case. Names are trimmed before they are
// stored.
TEST(RenameSheet, RefusesTakenOrEmptyNamesAndRewritesReferences) {
    Book b;
    b.wb.sheets.emplace_back(newSheet("Data"));
    b.wb.rebuildSheetIndex();
    // Both "Data!" and "data!" are rewritten to the quoted new name, so sheet references match
    // without regard to case. The bare A1 is left alone.
    b.put("A1", "=Data!A1+data!B2+A1");
    // Text inside a string literal is not a reference and must come out unchanged.
    b.put("A2", "=\"Data!A1\"");
    ListValidation v;
    v.source = "=Data!$A$1:$A$3";
    b.s().validations.mut() = {v};
    EXPECT_FALSE(renameSheet(b.wb, 1, "  "));
    EXPECT_FALSE(renameSheet(b.wb, 1, "sheet1"));
    EXPECT_TRUE(renameSheet(b.wb, 1, "  Q1 data "));
    EXPECT_EQ(b.wb.sheet(1).name, "Q1 data");
    EXPECT_EQ(b.at("A1"), "='Q1 data'!A1+'Q1 data'!B2+A1");
    EXPECT_EQ(b.at("A2"), "=\"Data!A1\"");
    EXPECT_EQ(b.sheet().validations.get()[0].source, "='Q1 data'!$A$1:$A$3");
    // The cell whose formula was rewritten is marked dirty so it gets recalculated.
    EXPECT_TRUE(b.sheet().isCellDirty(1, 1));
    EXPECT_TRUE(b.wb.sheetByName("Q1 data"));
    EXPECT_FALSE(b.wb.sheetByName("Data"));
    EXPECT_TRUE(renameSheet(b.wb, 1, "q1 DATA"));  // its own name in another case is fine
}

// The new sheet goes after position 0. It keeps the column formats and zoom, but takes no cells
// and no merges.
TEST(InsertSheet, BlankCopyOfSettingsNamedAfterTheCount) {
    Book b;
    b.put("A1", "x");
    b.s().columns.mut() = {ColumnFormat{1, 2, 30}};
    mergeCells(b.s(), {1, 1, 2, 2});
    b.s().zoom = 150;
    EXPECT_TRUE(insertSheet(b.wb, 0));
    ASSERT_EQ(b.wb.sheetCount(), 2u);
    const Sheet& s = b.wb.sheet(1);
    EXPECT_EQ(s.name, "Sheet2");
    EXPECT_EQ(s.index, 1);
    EXPECT_TRUE(s.cells.empty());
    EXPECT_TRUE(s.merges->empty());
    EXPECT_EQ(s.columns->size(), 1u);
    EXPECT_EQ(s.zoom, 150);
    EXPECT_TRUE(b.wb.dirty);
    // With three sheets, the count would give "Sheet3", which is now taken, so the expected name
    // moves on to "Sheet4".
    renameSheet(b.wb, 0, "Sheet3");
    insertSheet(b.wb, 9);  // clamped to the last sheet
    EXPECT_EQ(b.wb.sheet(2).name, "Sheet4");
}

// Each copy goes right after the source, so the later copy "Data (3)" pushes "Data (2)" to
// position 2.
TEST(DuplicateSheet, NumbersCopiesAndPlacesThemAfter) {
    Book b;
    renameSheet(b.wb, 0, "Data");
    b.put("A1", "7");
    duplicateSheet(b.wb, 0);
    duplicateSheet(b.wb, 0);
    EXPECT_EQ(b.wb.sheet(1).name, "Data (3)");
    EXPECT_EQ(b.wb.sheet(2).name, "Data (2)");
    EXPECT_EQ(b.at("A1", 2), "7");
    b.put("A1", "8", 2);
    EXPECT_EQ(b.at("A1"), "7");  // copies are independent
}

// A lone sheet cannot be deleted. Deleting the active sheet at 1 pulls activeIndex back to 0.
TEST(DeleteSheet, NeverTheLastAndTheActiveIndexStaysValid) {
    Book b;
    EXPECT_FALSE(deleteSheet(b.wb, 0));
    insertSheet(b.wb, 0);
    b.wb.activeIndex = 1;
    EXPECT_TRUE(deleteSheet(b.wb, 1));
    EXPECT_EQ(b.wb.activeIndex, 0);
    EXPECT_FALSE(deleteSheet(b.wb, 0));
    EXPECT_TRUE(setTabColor(b.wb, 0, std::string("#FF0000")));
    EXPECT_EQ(*b.sheet().tabColor, "#FF0000");
    // Passing nullopt clears the tab colour.
    setTabColor(b.wb, 0, std::nullopt);
    EXPECT_FALSE(b.sheet().tabColor);
}

TEST(MoveSheet, ReordersAndKeepsPositionsNumbered) {
    Book b;
    renameSheet(b.wb, 0, "A");
    b.wb.sheets.emplace_back(newSheet("B"));
    b.wb.sheets.emplace_back(newSheet("C"));
    b.wb.rebuildSheetIndex();
    b.put("A1", "=C!A1");
    auto names = [&] {
        std::string out;
        for (std::size_t i = 0; i < b.wb.sheetCount(); ++i) out += b.wb.sheet(i).name;
        return out;
    };
    // Moving 0 to 2 takes A out and reinserts it at the end, so ABC becomes BCA.
    EXPECT_TRUE(moveSheet(b.wb, 0, 2));
    EXPECT_EQ(names(), "BCA");
    EXPECT_TRUE(moveSheet(b.wb, 1, 0));
    EXPECT_EQ(names(), "CBA");
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(b.wb.sheet(i).index, static_cast<int>(i));
    EXPECT_EQ(b.wb.sheetByName("A"), &b.wb.sheet(2));
    EXPECT_EQ(b.at("A1", 2), "=C!A1");  // references name sheets, not positions
    // A move onto itself, or from or to position 3 when there are three sheets, returns false and
    // leaves the order as it was.
    for (auto [from, to] : {std::pair<std::size_t, std::size_t>{0, 0}, {3, 0}, {0, 3}})
        EXPECT_FALSE(moveSheet(b.wb, from, to)) << from << "->" << to;
    EXPECT_EQ(names(), "CBA");
}
