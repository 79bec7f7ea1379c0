// The bot tool runner against a temporary shared-apps folder and a fake
// window: every error text, paging and limits, the write flow with dry runs
// and backups, CSV targets and symbolic links leading out of the roots.
#include <gtest/gtest.h>

#include "engine/model/address.h"
#include "services/bots/bot_paths.h"
#include "tests/services/bot_fixture.h"

namespace qz::test {
namespace {

// One refused call: label for SCOPED_TRACE, tool name, arguments, and either the exact error text
// or null when any nonempty error will do.
struct ErrorCase {
    const char* label;
    const char* tool;
    json args;
    const char* error;  // "{grid}" stands for the grid folder
};

std::string withGrid(std::string text, const fs::path& grid) {
    // Only the first "{grid}" is replaced; 6 is its length, so "No file at {grid}/Nope.xlsx"
    // becomes the grid folder's path followed by "/Nope.xlsx".
    if (auto at = text.find("{grid}"); at != std::string::npos) text.replace(at, 6, grid.string());
    return text;
}

TEST_F(BotFolderTest, EachMalformedOrRefusedCallAnswersItsErrorText) {
    putBook(grid / "Book.xlsx", {{"Name", "Amount"}, {"Ann", "5"}});
    // A file with a workbook name but no workbook inside, used by the unreadable-file case whose
    // exact text is not checked.
    writeText(grid / "notes" / "old.xlsx", "this is no workbook");
    Workbook live = bookWith({{"a"}});
    live.sheets.emplace_back(newSheet("Data"));
    // The index is rebuilt after adding Data so lookups by sheet name find it; the unknown-sheet
    // text lists both sheets in order.
    live.rebuildSheetIndex();
    // Open with a path and dirty, so grid_create_file without a path meets the unsaved-changes
    // refusal.
    openLive(live, (grid / "Live.xlsx").string(), true);

    // Cases without a path act on the open workbook: its header row holds only "a", which is why
    // the unknown-column text lists just that one column.
    const std::vector<ErrorCase> cases = {
        {"unknown tool", "grid_explode", json::object(), "QZ Rare does not know the tool grid_explode. Update QZ Rare."},
        {"args not a record", "grid_get_sheets", json::array({1}), "The arguments must be a JSON object."},
        {"parent folder", "grid_get_sheets", {{"path", "../Book.xlsx"}}, "Paths may not contain \"..\"."},
        {"parent inside", "grid_get_sheets", {{"path", "a\\..\\Book.xlsx"}}, "Paths may not contain \"..\"."},
        {"hidden folder", "grid_get_sheets", {{"path", "sub/.secret/Book.xlsx"}}, "Hidden files and folders are not allowed."},
        {"text file", "grid_get_sheets", {{"path", "notes.txt"}}, "Only .xlsx, .xlsm and .csv files are supported."},
        {"absolute outside", "grid_get_sheets", {{"path", "/etc/Book.xlsx"}},
         "That file is outside your QZ Apps folders. Open it in QZ Rare first, then omit path."},
        {"missing file", "grid_get_sheets", {{"path", "Nope.xlsx"}}, "No file at {grid}/Nope.xlsx."},
        {"unreadable file", "grid_get_sheets", {{"path", "notes/old.xlsx"}}, nullptr},
        {"path not text", "grid_get_sheets", {{"path", 7}}, "path must be a text."},
        {"unknown sheet", "grid_read_range", {{"sheet", "Nope"}, {"range", "A1"}}, "No sheet \"Nope\". Sheets: Sheet1, Data."},
        {"empty range", "grid_read_range", {{"range", ""}}, "Bad range \"\". Use A1:D20, A:C, 2:5, or one cell."},
        {"row zero", "grid_read_range", {{"range", "A0:B2"}}, "Bad range \"A0:B2\". Use A1:D20, A:C, 2:5, or one cell."},
        {"past the edge", "grid_read_range", {{"range", "A1:XFE1"}}, "Bad range \"A1:XFE1\". Use A1:D20, A:C, 2:5, or one cell."},
        {"unknown column", "grid_query", {{"filters", {{{"column", "Zed1"}, {"op", "eq"}, {"value", 1}}}}},
         "No column \"Zed1\". Columns: a."},
        {"filters not a list", "grid_query", {{"filters", "Amount > 3"}}, "filters must be a list."},
        {"empty query", "grid_search", {{"query", ""}}, "query is required."},
        {"nothing to write", "grid_write_cells", {{"start_cell", "B2"}}, "Give values (with start_cell) or cells."},
        {"bad start cell", "grid_write_cells", {{"values", {{1}}}, {"start_cell", "1A"}}, "Bad start_cell \"1A\"."},
        {"bad cell", "grid_write_cells", {{"cells", {{{"cell", "B-2"}, {"value", 1}}}}}, "Bad cell \"B-2\"."},
        {"values past the edge", "grid_write_cells", {{"values", {{1, 2}}}, {"start_cell", "XFD1"}},
         "The values reach past the end of the sheet (XFD1048576)."},
        {"no rows", "grid_append_rows", {{"rows", json::array()}}, "rows is required."},
        {"macro file", "grid_create_file", {{"path", "New.xlsm"}}, "Creating .xlsm files is not supported. Use .xlsx or .csv."},
        {"existing file", "grid_create_file", {{"path", "Book.xlsx"}}, "A file already exists at {grid}/Book.xlsx. Choose another name."},
        {"bad sheet name", "grid_create_file", {{"path", "New.xlsx"}, {"sheet_name", "a/b"}}, "A sheet name may not contain : \\ / ? * [ or ]."},
        {"create over dirty", "grid_create_file", {{"rows", {{1}}}},
         "The open workbook in QZ Rare has unsaved changes. Ask the user to save it first, or pass a path to create a file instead."},
        {"folder up", "grid_list_files", {{"folder", "a/../b"}}, "Bad folder."},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.label);
        const ToolResult r = run(c.tool, c.args);
        EXPECT_FALSE(r.ok);
        if (c.error) EXPECT_EQ(r.error, withGrid(c.error, grid));
        else EXPECT_FALSE(r.error.empty());
    }
    // After all refusals nothing was handed to the window, no unsaved book was opened and the file
    // a create case named was never written.
    EXPECT_TRUE(adapter.applied.empty());
    EXPECT_TRUE(adapter.openedUnsaved.empty());
    EXPECT_FALSE(fs::exists(grid / "New.xlsx"));
}

TEST_F(BotFolderTest, WithoutRootsOrWorkbookTheCallsSayWhatToDoInstead) {
    adapter.rootList.clear();
    const char* noFolder = "QZ Rare has no QZ Rare folder on this computer yet. Omit path to use the open workbook.";
    // With no roots, both folder listing and a relative path fail with the same text, while a call
    // with no path fails for lack of an open workbook instead.
    EXPECT_EQ(run("grid_list_files", json::object()).error, noFolder);
    EXPECT_EQ(run("grid_get_sheets", {{"path", "Book.xlsx"}}).error, noFolder);
    EXPECT_EQ(run("grid_get_sheets", json::object()).error,
              "No workbook is open in QZ Rare. Pass a path, or use grid_create_file.");
    const json roots = ok("grid_list_roots", json::object());
    EXPECT_EQ(roots["gridFolder"], nullptr);
    EXPECT_EQ(roots["openWorkbook"], nullptr);
    // canEdit is true because run defaults to ReadWrite access.
    EXPECT_EQ(roots["canEdit"], true);
}

TEST_F(BotFolderTest, AReadOnlyBotIsRefusedEveryWriteToolBeforeAnythingIsRead) {
    openLive(bookWith({{"x"}}), std::nullopt);
    for (const char* tool : {"grid_write_cells", "grid_append_rows", "grid_create_file"}) {
        SCOPED_TRACE(tool);
        // Arguments claiming otherwise change nothing: access comes from the relay alone.
        const ToolResult r = run(tool, {{"values", {{1}}}, {"rows", {{1}}}, {"access", "edit"}}, BotAccess::ReadOnly);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, "This bot has read-only access.");
    }
    // Zero open() calls shows that access is checked before the window is consulted.
    EXPECT_EQ(adapter.openCalls, 0);
    EXPECT_TRUE(adapter.applied.empty() && adapter.openedUnsaved.empty());
    // Only the exact text "edit" maps to ReadWrite; "Edit" with a capital falls back to ReadOnly.
    EXPECT_EQ(botAccessFrom("edit"), BotAccess::ReadWrite);
    EXPECT_EQ(botAccessFrom("Edit"), BotAccess::ReadOnly);
    // Read tools still work for a read-only bot.
    EXPECT_TRUE(run("grid_list_roots", json::object(), BotAccess::ReadOnly).ok);
}

TEST_F(BotFolderTest, SymbolicLinksLeadingOutOfTheRootsAreRefused) {
    putBook(outside / "Secret.xlsx", {{"salary", "99"}});
    putBook(outside / "Copy.xlsx", {{"old"}});
    // A file link and a folder link inside grid both lead to outside; each path form below,
    // relative or absolute, must be judged by where the link leads and refused.
    fs::create_symlink(outside / "Secret.xlsx", grid / "Innocent.xlsx");
    fs::create_directory_symlink(outside, grid / "shared");
    const char* outsideText = "That file is outside your QZ Apps folders. Open it in QZ Rare first, then omit path.";
    for (const json& args : {json{{"path", "Innocent.xlsx"}}, json{{"path", "shared/Secret.xlsx"}},
                             json{{"path", (grid / "shared" / "Secret.xlsx").string()}}}) {
        SCOPED_TRACE(args.dump());
        EXPECT_EQ(run("grid_read_range", {{"path", args["path"]}, {"range", "A1"}}).error, outsideText);
        EXPECT_EQ(run("grid_write_cells", {{"path", args["path"]}, {"values", {{"x"}}}}).error, outsideText);
    }
    // Creating through the folder link is refused too, and 274 checks that no file appeared at its
    // target.
    EXPECT_EQ(run("grid_create_file", {{"path", "shared/New.xlsx"}}).error, outsideText);
    EXPECT_EQ(run("grid_list_files", {{"folder", "shared"}}).error, "Bad folder.");
    EXPECT_FALSE(fs::exists(outside / "New.xlsx"));

    // A backup folder that is a link out of the file's folder: nothing written, no copy made elsewhere.
    putBook(grid / "Book.xlsx", {{"keep"}});
    const std::string before = readText(grid / "Book.xlsx");
    // The backup folder itself is made a link to outside, so a write that backs up first must stop
    // before touching Book.xlsx.
    fs::create_directory_symlink(outside, grid / kBackupFolderName);
    const ToolResult r = run("grid_write_cells", {{"path", "Book.xlsx"}, {"values", {{"new"}}}});
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("backup folder"), std::string::npos) << r.error;
    EXPECT_EQ(readText(grid / "Book.xlsx"), before);
    // outside still holds only Secret.xlsx and Copy.xlsx, so no backup was written through the
    // link.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 2);
}

TEST_F(BotFolderTest, TheOpenWorkbookIsLiveByItsPathAndAbsolutePathsInsideRootsAreFiles) {
    // The open workbook's file sits outside the roots, yet naming its path still works because it
    // reads the window's copy rather than the disk.
    const fs::path openPath = outside / "Open.xlsx";
    putBook(openPath, {{"on disk"}});
    openLive(bookWith({{"in the window"}}), openPath.string());
    putBook(other / "Side.xlsx", {{"side"}});
    struct Case {
        json path;
        const char* first;
    };
    // A null or empty path, the exact path and an upper-cased copy of it all read the window's
    // copy; an absolute path inside another root reads that file from disk.
    for (const Case& c : {Case{nullptr, "in the window"}, Case{"", "in the window"},
                          Case{openPath.string(), "in the window"}, Case{[&] {
                              std::string upper = openPath.string();
                              for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
                              return upper;
                          }(), "in the window"},
                          Case{(other / "Side.xlsx").string(), "side"}}) {
        SCOPED_TRACE(c.path.dump());
        json args{{"range", "A1"}};
        if (!c.path.is_null()) args["path"] = c.path;
        EXPECT_EQ(ok("grid_read_range", args)["values"], json({{c.first}}));
    }
}

TEST_F(BotFolderTest, ReadRangeCutsRowsToFiveThousandCellsAndNamesTheRest) {
    // 300 rows by 26 columns with only column Z filled, so the content spans A to Z on every row.
    std::vector<std::vector<std::string>> rows(300, std::vector<std::string>(26, ""));
    for (int r = 0; r < 300; ++r) rows[static_cast<std::size_t>(r)][25] = std::to_string(r + 1);
    // A1 holds "=Z1*2" and Z1 is 1, so its value is 2.
    rows[0][0] = "=Z1*2";
    openLive(bookWith(rows), std::nullopt);

    const json wide = ok("grid_read_range", {{"range", "a:z"}, {"include_formulas", true}});
    // 5000 cells divided by 26 columns is 192 whole rows (4992 cells), so the read stops at row
    // 192 and names A193:Z300 as the rest.
    EXPECT_EQ(wide["range"], "A1:Z192");
    EXPECT_EQ(wide["values"].size(), 192u);
    EXPECT_EQ(wide["truncated"], true);
    EXPECT_EQ(wide["nextRange"], "A193:Z300");
    EXPECT_EQ(wide["values"][0][0], 2);
    EXPECT_EQ(wide["formulas"], json({{{"cell", "A1"}, {"formula", "=Z1*2"}}}));

    // Spaces and $ signs are dropped from a one-cell range; without include_formulas the result
    // has no formulas key at all.
    const json one = ok("grid_read_range", {{"range", " $z$3 "}});
    EXPECT_EQ(one["values"], json({{3}}));
    EXPECT_EQ(one["truncated"], false);
    EXPECT_EQ(one["nextRange"], nullptr);
    EXPECT_FALSE(one.contains("formulas"));

    const json reversed = ok("grid_read_range", {{"range", "Z3:Y2"}});
    // Reversed corners are put in order; a row-only range such as "5:4" spans the used columns,
    // here A to Z.
    EXPECT_EQ(reversed["range"], "Y2:Z3");
    EXPECT_EQ(ok("grid_read_range", {{"range", "5:4"}})["range"], "A4:Z5");
}

TEST_F(BotFolderTest, ReadRowsPagesWithHeadersAndSheetsReportTheirContentExtent) {
    Workbook wb = bookWith({{"Name", "", "Amount"}, {"Ann", "", "5"}, {"", "", ""}, {"Bob", "x", "7"}});
    wb.sheets.emplace_back(newSheet("Empty"));
    wb.rebuildSheetIndex();
    openLive(wb, std::nullopt);

    // With header row 1 each row becomes fields keyed by header, and the empty header in column B
    // falls back to the letter "B"; limit 2 from row 2 returns rows 2 and 3, so paging continues
    // at 4.
    const json first = ok("grid_read_rows", {{"header_row", 1}, {"limit", 2}});
    EXPECT_EQ(first["columns"], json({"Name", "B", "Amount"}));
    // totalRows counts the sheet's four rows, header included.
    EXPECT_EQ(first["totalRows"], 4);
    ASSERT_EQ(first["rows"].size(), 2u);
    EXPECT_EQ(first["rows"][0], json({{"row", 2}, {"fields", {{"Name", "Ann"}, {"B", nullptr}, {"Amount", 5}}}}));
    EXPECT_EQ(first["rows"][1]["row"], 3);  // an empty row is still a row
    EXPECT_EQ(first["next_start_row"], 4);
    const json last = ok("grid_read_rows", {{"header_row", 1}, {"start_row", 4}});
    EXPECT_EQ(last["rows"].size(), 1u);
    EXPECT_EQ(last["next_start_row"], nullptr);
    // Without header_row rows come back as plain values from row 1, and a limit that is not a
    // number falls back to the default.
    const json plain = ok("grid_read_rows", {{"limit", "lots"}});  // not a number: the default
    EXPECT_EQ(plain["rows"].size(), 4u);
    EXPECT_EQ(plain["rows"][0]["values"], json({"Name", nullptr, "Amount"}));

    const json sheets = ok("grid_get_sheets", json::object());
    EXPECT_EQ(sheets["macros"], false);
    // The content extent is 4 rows by 3 columns, so the last cell is C4; the empty sheet has no
    // last cell, and "EMPTY" finds the sheet named "Empty".
    EXPECT_EQ(sheets["sheets"][0], json({{"index", 0}, {"name", "Sheet1"}, {"rows", 4}, {"columns", 3}, {"lastCell", "C4"}}));
    EXPECT_EQ(sheets["sheets"][1]["lastCell"], nullptr);
    EXPECT_EQ(ok("grid_read_rows", {{"sheet", "EMPTY"}})["rows"], json::array());
}

TEST_F(BotFolderTest, SearchCoversTheOpenWorkbookThenTheFolderAndPages) {
    openLive(bookWith({{"Ann Smith", "anna"}}), (grid / "Live.xlsx").string());
    // The open workbook's file on disk holds different text, and that text must not be found.
    putBook(grid / "Live.xlsx", {{"stale ann"}});  // the open workbook is searched live, not from disk
    putBook(grid / "a" / "Team.xlsx", {{"x", "ANNE"}, {"annual", "12"}});
    writeText(grid / "b" / "People.csv", "name\nJoanna\n");
    writeText(grid / "Broken.xlsx", "not a package");
    writeText(grid / ".hidden" / "Ann.csv", "ann\n");

    const json all = ok("grid_search", {{"query", "ann"}});
    // Five hits: "Ann Smith" and "anna" in the open workbook, "ANNE" and "annual" in Team.xlsx,
    // and "Joanna" in People.csv; the open workbook comes first, then the folder's files.
    EXPECT_EQ(all["total"], 5);
    EXPECT_EQ(all["hits"][0], json({{"file", (grid / "Live.xlsx").string()}, {"sheet", "Sheet1"}, {"cell", "A1"},
                                    {"value", "Ann Smith"}, {"open", true}}));
    std::vector<std::string> cells;
    for (const json& h : all["hits"]) cells.push_back(lastPathPiece(h["file"].get<std::string>()) + "!" + h["cell"].get<std::string>());
    // The broken file and the open workbook's file on disk are left out; the hidden folder is never listed.
    EXPECT_EQ(cells, (std::vector<std::string>{"Live.xlsx!A1", "Live.xlsx!B1", "Team.xlsx!B1", "Team.xlsx!A2", "People.csv!A2"}));

    // With ignore_case false only "ANNE" contains "ANN".
    const json exact = ok("grid_search", {{"query", "ANN"}, {"ignore_case", false}});
    EXPECT_EQ(exact["total"], 1);
    EXPECT_EQ(exact["hits"][0]["value"], "ANNE");

    // Starting at hit 2 with limit 2 returns hits 2 and 3 and names 4 as the next start; starting
    // at 5, equal to the total, leaves no next page.
    const json page = ok("grid_search", {{"query", "ann"}, {"start", 2}, {"limit", 2}});
    EXPECT_EQ(page["hits"].size(), 2u);
    EXPECT_EQ(page["start"], 2);
    EXPECT_EQ(page["nextStart"], 4);
    EXPECT_EQ(ok("grid_search", {{"query", "ann"}, {"start", 5}})["nextStart"], nullptr);

    // A path narrows the search to one file; the number 12 matches the query "12" and comes back
    // as a number.
    const json one = ok("grid_search", {{"query", "12"}, {"path", "a/Team.xlsx"}});
    EXPECT_EQ(one["total"], 1);
    EXPECT_EQ(one["hits"][0]["value"], 12);
}

TEST_F(BotFolderTest, QueryFiltersAndSortsRowsBelowTheHeader) {
    // Row 3 is empty, Amount holds numbers, an empty cell and the text "x", and City has mixed
    // case and "Item 9"/"Item 10" for ordering checks.
    openLive(bookWith({{"Name", "City", "Amount"},
                       {"ann", "Oslo", "30"},
                       {"", "", ""},
                       {"Bob", "oslo", "5"},
                       {"cid", "Bergen", ""},
                       {"Dag", "Bergen", "100"},
                       {"eve", "Item 10", "20"},
                       {"Fay", "Item 9", "x"}}),
             std::nullopt);
    struct Case {
        const char* label;
        json filters;
        json sort;
        std::vector<int> rows;
    };
    const std::vector<Case> cases = {
        {"no filter keeps filled rows", json::array(), json::array(), {2, 4, 5, 6, 7, 8}},
        {"eq ignores case", {{{"column", "city"}, {"op", "eq"}, {"value", "OSLO"}}}, json::array(), {2, 4}},
        {"eq with a number", {{{"column", "C"}, {"op", "eq"}, {"value", 5}}}, json::array(), {4}},
        {"contains", {{{"column", "Name"}, {"op", "contains"}, {"value", "A"}}}, json::array(), {2, 6, 8}},
        {"empty", {{{"column", "Amount"}, {"op", "empty"}}}, json::array(), {5}},
        {"numbers compare as numbers, texts by collation", {{{"column", "Amount"}, {"op", "gt"}, {"value", "9"}}}, json::array(), {2, 6, 7, 8}},
        {"unknown op is lte", {{{"column", "Amount"}, {"op", "around"}, {"value", 20}}}, json::array(), {4, 7}},
        {"two filters", {{{"column", "City"}, {"op", "eq"}, {"value", "bergen"}}, {{"column", "Amount"}, {"op", "not_empty"}}},
         json::array(), {6}},
        {"sort ascending puts empties last", json::array(), {{{"column", "Amount"}}}, {4, 7, 2, 6, 8, 5}},
        {"sort descending puts empties first", json::array(), {{{"column", "Amount"}, {"direction", "desc"}}}, {5, 8, 6, 2, 7, 4}},
        {"numeric-aware text sort, then row order", json::array(), {{{"column", "City"}}}, {5, 6, 8, 7, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const json out = ok("grid_query", {{"filters", c.filters}, {"sort", c.sort}});
        std::vector<int> rows;
        for (const json& r : out["rows"]) rows.push_back(r["row"].get<int>());
        EXPECT_EQ(rows, c.rows);
    }
    const json paged = ok("grid_query", {{"limit", 4}});
    // Six filled rows pass the default, four are returned, and nextStart names where the following
    // page begins.
    EXPECT_EQ(paged["total"], 6);
    EXPECT_EQ(paged["nextStart"], 5);
    EXPECT_EQ(paged["columns"], json({"Name", "City", "Amount"}));
    EXPECT_EQ(paged["rows"][0]["fields"], json({{"Name", "ann"}, {"City", "Oslo"}, {"Amount", 30}}));
}

TEST_F(BotFolderTest, WritesToTheOpenWorkbookGoThroughTheWindowOnce) {
    Workbook wb = bookWith({{"1", "=A1+1"}});
    struct Case {
        const char* label;
        std::optional<std::string> path;
        bool dirty;
        bool saves;
        const char* note;
    };
    const std::string livePath = (grid / "Live.xlsx").string();
    // Each case differs in whether the workbook has a path, is dirty and whether the window saves;
    // the note and saved flag follow from those three.
    for (const Case& c : {Case{"clean with a path", livePath, false, true, "Saved."},
                          Case{"dirty with a path", livePath, true, false,
                               "The workbook has unsaved changes in QZ Rare, so this edit was applied live but not saved to disk."},
                          Case{"never saved", std::nullopt, true, false, "The workbook is not saved to a file yet; the edit was applied live."}}) {
        SCOPED_TRACE(c.label);
        adapter.applied.clear();
        adapter.saveOnApply = c.saves;
        // A fresh clone per case, so each starts from the original cells.
        openLive(cloneWorkbook(wb), c.path, c.dirty);
        // values start at A1: "7" goes to A1, B1 is skipped because it holds a formula, and cells
        // sets C1 through "$c$1", so two cells change.
        const json out = ok("grid_write_cells", {{"values", json::array({json::array({"7", "plain"})})}, {"cells", {{{"cell", "$c$1"}, {"value", true}}}}});
        EXPECT_EQ(out["changed"], 2);
        EXPECT_EQ(out["skippedFormulaCells"], json({"B1"}));
        EXPECT_EQ(out["appliedTo"], "open workbook");
        EXPECT_EQ(out["saved"], c.saves);
        EXPECT_EQ(out["note"], c.note);
        // A workbook without a path is named by its workbook name, "Book.xlsx".
        EXPECT_EQ(out["file"], c.path.value_or("Book.xlsx"));
        ASSERT_EQ(adapter.applied.size(), 1u);
        EXPECT_EQ(adapter.applied[0].second, "updated cells");
        const Sheet& s = adapter.applied[0].first.sheet(0);
        // B1 is "=A1+1" and A1 is now 7, so 8 shows the book was recalculated before the
        // hand-over.
        EXPECT_EQ(s.cells.find(1, 2)->value.asNumber(), 8);  // recalculated before it is handed over
        EXPECT_TRUE(s.cells.find(1, 3)->value.asBoolean());
    }

    // "=" replaces a formula; a dry run answers and hands nothing over, even when held.
    adapter.applied.clear();
    adapter.heldFlag = true;
    // A value starting with "=" replaces B1's formula explicitly, and a dry run answers even while
    // edits are held.
    const json dry = ok("grid_write_cells", {{"cells", {{{"cell", "B1"}, {"value", "=A1*10"}}}}, {"dry_run", true}});
    EXPECT_EQ(dry["dryRun"], true);
    EXPECT_EQ(dry["changed"], 1);
    EXPECT_FALSE(dry.contains("skippedFormulaCells"));
    EXPECT_TRUE(adapter.applied.empty());
    EXPECT_EQ(run("grid_write_cells", {{"values", {{1}}}}).error,
              "Bot edits are paused for this workbook in QZ Rare (robot menu).");
    adapter.heldFlag = false;
    // applyLive never updated openWb, so A1 is still 1 there and B1 becomes 10.
    ok("grid_write_cells", {{"cells", {{{"cell", "B1"}, {"value", "=A1*10"}}}}});
    EXPECT_EQ(adapter.applied.back().first.sheet(0).cells.find(1, 2)->value.asNumber(), 10);
}

TEST_F(BotFolderTest, WriteLimitsCountEveryValue) {
    openLive(bookWith({{"x"}}), std::nullopt);
    // 50 rows of 100 values make exactly 5000 cells; one more from cells makes 5001, counted
    // across both arguments.
    const json row(std::vector<int>(100, 1));
    json values = json::array();
    for (int i = 0; i < 50; ++i) values.push_back(row);
    EXPECT_TRUE(run("grid_write_cells", {{"values", values}}).ok);  // exactly 5000
    json cells = json::array({{{"cell", "A1"}, {"value", 1}}});
    EXPECT_EQ(run("grid_write_cells", {{"values", values}, {"cells", cells}}).error,
              "Too many cells (5001). The limit is 5000 per call.");
    // A bare value as the 51st row counts as a one-cell row, taking append_rows one past the
    // limit.
    values.push_back(1);
    EXPECT_EQ(run("grid_append_rows", {{"rows", values}}).error, "Too many cells. The limit is 5000 per call.");
}

TEST_F(BotFolderTest, AppendRowsStartsBelowTheContent) {
    openLive(bookWith({}), std::nullopt);
    // On an empty sheet appending begins at row 1; start_column "b" is read as column B, null
    // leaves no cell, and the bare "lone" becomes a one-cell row.
    const json first = ok("grid_append_rows", {{"rows", {{"a", nullptr, "c"}, "lone"}}, {"start_column", "b"}});
    EXPECT_EQ(first["firstRow"], 1);
    EXPECT_EQ(first["lastRow"], 2);
    EXPECT_EQ(first["addedRows"], 2);
    const Sheet& s = adapter.applied.back().first.sheet(0);
    EXPECT_EQ(s.cells.find(1, 2)->value.asText(), "a");
    EXPECT_EQ(s.cells.find(1, 3), nullptr);
    EXPECT_EQ(s.cells.find(2, 2)->value.asText(), "lone");
    EXPECT_EQ(adapter.applied.back().second, "added rows");

    // The last content is C3, so appending starts at row 4 even though column A is empty below row
    // 1; start_column "1" means column A.
    openLive(bookWith({{"h"}, {""}, {"", "", "z"}}), std::nullopt);
    EXPECT_EQ(ok("grid_append_rows", {{"rows", {{1}}}, {"start_column", "1"}})["firstRow"], 4);
    EXPECT_EQ(adapter.applied.back().first.sheet(0).cells.find(4, 1)->value.asNumber(), 1);
}

TEST_F(BotFolderTest, FileWritesBackUpTheOldFileFirstAndKeepTheFormat) {
    putBook(grid / "Book.xlsx", {{"old", "=1+1"}});
    writeText(grid / "team" / "People.csv", "name,age\nAnn,30\n");
    // A file without an extension beside the workbook must not disturb the write.
    writeText(grid / "README", "");  // a sibling without extension does not matter

    const json xlsx = ok("grid_write_cells", {{"path", "Book.xlsx"}, {"values", {{"new"}}}});
    EXPECT_EQ(xlsx["saved"], true);
    EXPECT_EQ(xlsx["file"], (grid / "Book.xlsx").string());
    EXPECT_FALSE(xlsx.contains("appliedTo"));
    // The backup goes into the backup folder beside the file, named from the stem, fixedNow as
    // text, ".bak" and the original extension.
    const fs::path backup = grid / kBackupFolderName / "Book.2026-03-01T09-30-00-000Z.bak.xlsx";
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(adapter.readWorkbook(backup.string()).sheet(0).cells.find(1, 1)->value.asText(), "old");
    const Workbook written = adapter.readWorkbook((grid / "Book.xlsx").string());
    EXPECT_EQ(written.sheet(0).cells.find(1, 1)->value.asText(), "new");
    // "=1+1" survives the rewrite and still evaluates to 2.
    EXPECT_EQ(written.sheet(0).cells.find(1, 2)->value.asNumber(), 2);

    // Backslash separators work; the CSV holds two rows, so appending starts at row 3 and the
    // whole file is rewritten with CRLF line ends while the backup keeps the original bytes.
    const json csv = ok("grid_append_rows", {{"path", "team\\People.csv"}, {"rows", json::array({json::array({"Bob", 41})})}});
    EXPECT_EQ(csv["firstRow"], 3);
    EXPECT_EQ(readText(grid / "team" / "People.csv"), "name,age\r\nAnn,30\r\nBob,41\r\n");
    EXPECT_EQ(readText(grid / "team" / kBackupFolderName / "People.2026-03-01T09-30-00-000Z.bak.csv"), "name,age\nAnn,30\n");

    // A dry run on a file writes nothing and copies nothing.
    adapter.fixedNow += std::chrono::seconds(1);
    EXPECT_EQ(ok("grid_write_cells", {{"path", "Book.xlsx"}, {"values", {{"x"}}}, {"dry_run", true}})["dryRun"], true);
    EXPECT_EQ(std::distance(fs::directory_iterator(grid / kBackupFolderName), fs::directory_iterator()), 1);
}

TEST_F(BotFolderTest, CreateFileWritesXlsxOrCsvOrOpensANewWorkbook) {
    // The sheet name is trimmed and cut to 31 characters; "=B1+1" in B2 evaluates to 2 after
    // creation, and no backup folder appears since nothing was replaced.
    const json made = ok("grid_create_file", {{"path", "Made.xlsx"}, {"sheet_name", "  " + std::string(40, 'n') + " "},
                                              {"rows", json::array({json::array({"a", 1}), json::array({"", "=B1+1"})})}});
    EXPECT_EQ(made["created"], (grid / "Made.xlsx").string());
    EXPECT_EQ(made["sheet"], std::string(31, 'n'));
    EXPECT_EQ(made["rows"], 2);
    const Workbook back = adapter.readWorkbook((grid / "Made.xlsx").string());
    EXPECT_EQ(back.sheet(0).cells.find(2, 2)->value.asNumber(), 2);
    EXPECT_FALSE(fs::exists(grid / kBackupFolderName));

    // An upper-case ".CSV" extension is accepted, nested folders are created, and lines end in
    // CRLF.
    ok("grid_create_file", {{"path", "sub/List.CSV"}, {"rows", json::array({json::array({"x", "y"})})}});
    EXPECT_EQ(readText(grid / "sub" / "List.CSV"), "x,y\r\n");

    openLive(bookWith({{"saved"}}), std::nullopt, false);
    // Without a path and with a clean open workbook, a new unsaved workbook named "Untitled.xlsx"
    // goes to the window.
    const json opened = ok("grid_create_file", {{"rows", {{"hello"}}}});
    EXPECT_EQ(opened["opened"], "new unsaved workbook in QZ Rare");
    EXPECT_EQ(opened["note"], "Omit path in later calls to edit it.");
    ASSERT_EQ(adapter.openedUnsaved.size(), 1u);
    EXPECT_EQ(adapter.openedUnsaved[0].name, "Untitled.xlsx");
    adapter.heldFlag = true;
    EXPECT_EQ(run("grid_create_file", json::object()).error, "Bot edits are paused in QZ Rare (robot menu).");
}

TEST_F(BotFolderTest, ListFilesSortsLimitsAndMarksTheOpenWorkbook) {
    for (const char* name : {"b.xlsx", "a.csv", "c.xlsm", "skip.txt", "deep/d.xlsx"}) writeText(grid / name, "x");
    openLive(bookWith({}), (grid / "B.XLSX").string());
    // Without recursion only a.csv, b.xlsx and c.xlsm qualify, sorted by name; "B.XLSX" as the
    // open path marks b.xlsx open regardless of case.
    const json flat = ok("grid_list_files", json::object());
    ASSERT_EQ(flat["files"].size(), 3u);
    EXPECT_EQ(flat["files"][0], json({{"path", (grid / "a.csv").string()}, {"name", "a.csv"}, {"open", false}}));
    EXPECT_EQ(flat["files"][1]["open"], true);
    EXPECT_EQ(flat["openWorkbook"]["path"], (grid / "B.XLSX").string());
    // Recursion adds deep/d.xlsx for four files; limit 2 cuts the recursive list to two.
    EXPECT_EQ(ok("grid_list_files", {{"recursive", true}})["files"].size(), 4u);
    EXPECT_EQ(ok("grid_list_files", {{"recursive", true}, {"limit", 2}})["files"].size(), 2u);
    EXPECT_EQ(ok("grid_list_files", {{"folder", "deep"}})["files"][0]["name"], "d.xlsx");
}

TEST_F(BotFolderTest, OddArgumentKindsNeverEscapeTheRunner) {
    openLive(bookWith({{"h", "=1/0"}, {"1", "2"}}), std::nullopt);
    // Each odd value is tried under every key for every tool; a call must neither throw nor fail
    // without an error text.
    const std::vector<json> odd = {nullptr, true, -1, 1e300, -1e300, 0.5, "", "zz", json::array(), json::object(),
                                   json::array({nullptr, json::object()}), json{{"column", json::array()}}};
    const char* keys[] = {"path", "sheet", "range", "header_row", "start_row", "limit", "start", "query", "ignore_case",
                          "filters", "sort", "values", "start_cell", "cells", "rows", "start_column", "sheet_name",
                          "folder", "recursive", "include_formulas", "dry_run"};
    for (const char* tool : {"grid_list_roots", "grid_list_files", "grid_get_sheets", "grid_read_range", "grid_read_rows",
                             "grid_search", "grid_query", "grid_write_cells", "grid_append_rows", "grid_create_file"}) {
        for (const char* key : keys) {
            for (const json& value : odd) {
                json args{{key, value}};
                // Unless the key under test is one of them, range, query and dry_run get usable
                // values so calls reach past their first checks.
                if (std::string(key) != "range") args["range"] = "A1:B2";
                if (std::string(key) != "query") args["query"] = "1";
                if (std::string(key) != "dry_run") args["dry_run"] = true;
                ToolResult r;
                EXPECT_NO_THROW(r = run(tool, args)) << tool << " " << args.dump();
                EXPECT_TRUE(r.ok || !r.error.empty()) << tool << " " << args.dump();
            }
        }
    }
    // The error value of "=1/0" is reported as its text.
    EXPECT_EQ(ok("grid_read_range", {{"range", "B1"}})["values"], json({{"#DIV/0!"}}));
}

TEST(BotPaths, BackupNamesAndPathComparisons) {
    struct Case {
        const char* path;
        const char* backup;
    };
    // The stamp goes before the last extension followed by ".bak"; with no extension, or only a
    // leading dot as in ".profile", ".bak" is simply added, and backslashes come back as forward
    // slashes.
    for (const Case& c : {Case{"/f/Book.xlsx", "/f/.qz-relay-backups/Book.T.bak.xlsx"},
                          Case{"C:\\f\\README", "C:/f/.qz-relay-backups/README.T.bak"},
                          Case{"/f/.profile", "/f/.qz-relay-backups/.profile.T.bak"},
                          Case{"/f/a.b.csv", "/f/.qz-relay-backups/a.b.T.bak.csv"}}) {
        EXPECT_EQ(backupPathFor(c.path, "T"), c.backup);
    }
    using namespace std::chrono;
    // Colons and the decimal point become hyphens, and milliseconds are kept as three digits.
    EXPECT_EQ(backupTimeText(sys_days{March / 1 / 2026} + hours(9) + minutes(30) + milliseconds(7)), "2026-03-01T09-30-00-007Z");
    // Root checks ignore case and separator style and accept a trailing slash, but a root must end
    // at a separator, so "QZ Rare2" is not inside "QZ Rare".
    EXPECT_TRUE(isInsideRoot("C:\\Users\\A\\QZ RARE\\x.xlsx", "c:/users/a/qz rare/"));
    EXPECT_FALSE(isInsideRoot("/home/a/QZ Rare2/x.xlsx", "/home/a/QZ Rare"));
    // A drive letter counts as absolute only with a separator after the colon; a leading slash or
    // a double-backslash server path is absolute.
    for (const char* abs : {"/x", "C:\\x", "d:/x", "\\\\server\\x"}) EXPECT_TRUE(isAbsoluteBotPath(abs)) << abs;
    for (const char* rel : {"x", "C:x", "./x"}) EXPECT_FALSE(isAbsoluteBotPath(rel)) << rel;
}

}  // namespace
}  // namespace qz::test
