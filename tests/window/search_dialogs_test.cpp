// Go To and Find & Replace on a document, through the commands and the panel.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "tests/window/commands_fixture.h"
#include "window/dialogs/find_dialog.h"
#include "window/dialogs/search_commands.h"

namespace qz {
namespace {

using test::CommandsTest;

// Each case pairs the text typed into Go To with the last selected range and the active cell, both
// row first, so B7 is {7, 2} and column AA is 27. "C3:A1" shows that the range is normalised to
// rows and columns 1 to 3 while the active cell stays on the corner typed first.
TEST_F(CommandsTest, GoToReadsCellsAndRectangles) {
    struct Case {
        const char* text;
        CellRange range;
        CellAddress active;
    } cases[] = {
        {"$b$7", {7, 2, 7, 2}, {7, 2}},
        {" A1:C3 ", {1, 1, 3, 3}, {1, 1}},
        {"C3:A1", {1, 1, 3, 3}, {3, 3}},
        {"F30:zz", {30, 6, 30, 6}, {30, 6}},   // an unreadable second part: the cell alone
        {"AA500", {500, 27, 500, 27}, {500, 27}},  // past the view extent
    };
    for (const auto& k : cases) {
        // Clearing the status first lets the check below show that a readable address sets no
        // message of its own.
        c.setStatus("");
        goToText(c, k.text);
        EXPECT_EQ(c.selection().ranges.back(), k.range) << k.text;
        EXPECT_EQ(c.selection().active, k.active) << k.text;
        EXPECT_EQ(c.status(), "") << k.text;
    }
    // For text Go To cannot read, the selection made by select("B2") must survive and the status
    // must carry the hint.
    for (const char* bad : {"Sheet2!A1", "", "hello"}) {
        select("B2");
        goToText(c, bad);
        EXPECT_EQ(c.status(), kGoToHint) << bad;
        EXPECT_EQ(c.selection().active, (CellAddress{2, 2})) << bad;
    }
}

TEST_F(CommandsTest, FindNextWrapsAndReplaceTriesTheActiveCellFirst) {
    put("B2", "needle");
    select("B2");
    EXPECT_EQ(findNextCommand(c, "NEEDLE", false), "Found at B2");  // wraps round to itself
    // With match case on, "NEEDLE" no longer matches "needle"; an empty pattern never matches.
    EXPECT_EQ(findNextCommand(c, "NEEDLE", true), "No matches");
    EXPECT_EQ(findNextCommand(c, "", false), "No matches");

    put("A1", "123");
    select("A1");
    // A replace adds one undo step even when the cell keeps its value.
    const std::size_t before = c.undoDepth();
    EXPECT_EQ(replaceCommand(c, "2", "9", false), "Replaced at A1");  // a number is found but not changed
    EXPECT_EQ(text("A1"), "123");
    EXPECT_EQ(c.undoDepth(), before + 1);
    select("B2");
    // Only the matched part is swapped: "need" in "needle" replaced by "f" gives "fle".
    EXPECT_EQ(replaceCommand(c, "need", "f", false), "Replaced at B2");
    EXPECT_EQ(text("B2"), "fle");
}

TEST_F(CommandsTest, ReplaceAllCountsChangedCells) {
    put("A1", "banana");
    put("A2", "cab");
    put("A3", "=SUM(1,2)");
    // The count is of cells changed, not of occurrences: "banana" holds three a's and "cab" one,
    // yet the answer is 2.
    EXPECT_EQ(replaceAllCommand(c, "a", "b", false), "Replaced 2 times");
    EXPECT_EQ(text("A1"), "bbnbnb");
    EXPECT_EQ(text("A2"), "cbb");
    EXPECT_EQ(findNextCommand(c, "=SUM", false), "Found at A3");
    EXPECT_EQ(replaceAllCommand(c, "=SUM", "=MAX", false), "Replaced 0 times");  // "=" is not in the formula text
    EXPECT_EQ(replaceAllCommand(c, "bbn", "x", false), "Replaced 1 time");
    const std::size_t before = c.undoDepth();
    EXPECT_EQ(replaceAllCommand(c, "", "x", false), "Replaced 0 times");
    EXPECT_EQ(c.undoDepth(), before + 1);  // one edit even when nothing changes
}

TEST_F(CommandsTest, FindPanelRunsFindNextOnEnterAndShowsEachAnswer) {
    put("C5", "Interview");
    QWidget host;
    host.resize(800, 600);
    auto* panel = new FindReplaceDialog(&host, c);
    panel->show();
    EXPECT_FALSE(panel->answer()->isVisible());
    panel->findField()->setText("interview");
    // Return in the find field runs Find Next with match case off, so the lowercase pattern finds
    // "Interview" and C5 becomes active.
    QTest::keyClick(panel->findField(), Qt::Key_Return);
    EXPECT_EQ(panel->answer()->text(), "Found at C5");
    EXPECT_EQ(c.selection().active, (CellAddress{5, 3}));
    panel->matchCase()->setChecked(true);
    panel->findNextButton()->click();
    EXPECT_EQ(panel->answer()->text(), "No matches");
    panel->matchCase()->setChecked(false);
    panel->replaceField()->setText("Offer");
    // The pattern covers all of "Interview", so the cell ends as just "Offer".
    panel->replaceAllButton()->click();
    EXPECT_EQ(panel->answer()->text(), "Replaced 1 time");
    EXPECT_EQ(text("C5"), "Offer");
}

}  // namespace
}  // namespace qz
