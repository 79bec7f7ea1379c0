// The rules of the file flows that need no window.
#include <gtest/gtest.h>

#include "window/documents/file_rules.h"

namespace qz {
namespace {

// Clears the sheets that newWorkbook made, so the workbook holds exactly `names` in order and the
// test indexes match. activeIndex is stored without a range check, so a case can set it past the
// end, as the last case does with 5 for a single sheet.
Workbook withSheets(std::vector<std::string> names, int active = 0) {
    Workbook wb = newWorkbook("Book.xlsx");
    wb.sheets.clear();
    for (const auto& n : names) wb.sheets.emplace_back(newSheet(n));
    wb.activeIndex = active;
    return wb;
}

// The cases show the order of choice. A sheet named exactly Jan, in any letter case, wins even
// over a Dashboard sheet (index 2 in the first case). Next comes a name containing dashboard, so
// "Sales dashboard" gives 1. Next is the active tab, then the first sheet.
TEST(InitialSheet, JanThenDashboardThenTheActiveTab) {
    struct Case {
        std::vector<std::string> sheets;
        int active;
        int expected;
    } cases[] = {
        {{"Summary", "Dashboard", "Jan"}, 0, 2},
        {{"Summary", "JAN"}, 0, 1},
        {{"Summary", "January"}, 0, 0},  // the whole name must be Jan
        {{"Summary", "Sales dashboard"}, 0, 1},
        {{"Summary", "Sales", "Costs"}, 2, 2},
        {{"Summary"}, 5, 0},  // an active tab past the end falls back to the first
    };
    // The failure message names the second sheet, or the only one; `1 % size` keeps the index in
    // range for one-sheet cases.
    for (const auto& c : cases) EXPECT_EQ(initialSheetIndex(withSheets(c.sheets, c.active)), c.expected) << c.sheets[1 % c.sheets.size()];
}

// An extension on the target decides in either letter case: .xlsm keeps macros, .xlsx drops them.
// A target with no extension falls back to the workbook's own name, so report.xlsm keeps them and
// report.xlsx does not.
TEST(SaveRules, MacrosAreKeptForXlsmTargetsAndXlsmWorkbooksNotSavedAsXlsx) {
    struct Case {
        const char* target;
        const char* workbook;
        bool keep;
    } cases[] = {
        {"/d/report.xlsx", "report.xlsm", false},
        {"/d/report", "report.xlsm", true},
        {"/d/REPORT.XLSM", "report.xlsx", true},
        {"/d/report.XLSX", "report.XLSM", false},
        {"/d/report", "report.xlsx", false},
    };
    for (const auto& c : cases) EXPECT_EQ(keepMacrosFor(c.target, c.workbook), c.keep) << c.target << " " << c.workbook;
}

// An .xls ending in any case gains a lower-case x and keeps the rest as written. Names ending
// otherwise, including .xls.txt, come back unchanged. fileBaseName cuts after the last slash or
// backslash, and a name with neither is returned whole.
TEST(SaveRules, DefaultNamesAndNames) {
    EXPECT_EQ(defaultSaveName("old.XLS"), "old.XLSx");
    EXPECT_EQ(defaultSaveName("Book.xlsm"), "Book.xlsm");
    EXPECT_EQ(defaultSaveName("notes.xls.txt"), "notes.xls.txt");
    EXPECT_TRUE(isMacroEnabledName("Book.XLSM"));
    EXPECT_EQ(fileBaseName("C:\\work\\a.xlsx"), "a.xlsx");
    EXPECT_EQ(fileBaseName("/work/dir/b.xlsx"), "b.xlsx");
    EXPECT_EQ(fileBaseName("plain.xlsx"), "plain.xlsx");
}

TEST(StatusTexts, OpenedAndLinks) {
    Workbook wb = withSheets({"A", "B"});
    MatchReport report;
    report.total = 12345;
    report.percent = 97.5;
    wb.match = report;
    const QString plain = openedStatus(wb);
    // Only the head and tail are checked, so however 12345 is written between them is left open.
    EXPECT_TRUE(plain.startsWith("2 sheets · 12")) << plain.toStdString();
    EXPECT_TRUE(plain.endsWith(" formulas · 97.5% match cached values")) << plain.toStdString();
    wb.match = MatchReport{};
    // A skipped formula still counts toward the formula total. With nothing compared, the
    // percentage part is left off.
    wb.match->skipped = 3;  // none had a stored result to compare with
    EXPECT_EQ(openedStatus(wb), "2 sheets · 3 formulas");
    wb.match = report;
    // The links part appears only when externalLinks holds a list. The count picks "file" or
    // "files", as the two-link check below shows.
    wb.externalLinks = std::vector<ExternalLink>{ExternalLink{}};
    EXPECT_TRUE(openedStatus(wb).endsWith(" · links to 1 file"));
    Workbook one = withSheets({"Only"});
    report.total = 1;
    one.match = report;
    // One sheet and one formula take the singular forms.
    EXPECT_TRUE(openedStatus(one).startsWith("1 sheet · 1 formula · ")) << openedStatus(one).toStdString();
    wb.externalLinks->push_back(ExternalLink{});
    EXPECT_TRUE(openedStatus(wb).endsWith(" · links to 2 files"));

    // The argument is the number of files not found; zero gives the short message.
    EXPECT_EQ(linksUpdatedStatus(0), "Links updated.");
    EXPECT_EQ(linksUpdatedStatus(1), "Updated links; 1 file could not be found.");
    EXPECT_EQ(linksUpdatedStatus(3), "Updated links; 3 files could not be found.");
    // Stored status words map to labels, and any word it does not know gives Unknown.
    EXPECT_EQ(linkStatusLabel("stale"), "Needs update");
    EXPECT_EQ(linkStatusLabel("weird"), "Unknown");
}

}  // namespace
}  // namespace qz
