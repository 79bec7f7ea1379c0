// Clipboard text: tab-separated text and HTML tables when pasting.
#include <gtest/gtest.h>

#include "engine/edits/clipboard.h"
#include "files/csv/clipboard_text.h"

using namespace qz;
using Rows = std::vector<std::vector<std::string>>;

// Rows end at CR LF, a lone CR or LF. Quotes are ordinary characters, so a tab between them still
// splits. A trailing tab yields an empty last field, and a final line break adds no row, though
// "\n\n" leaves one empty row.
TEST(ParseTsv, LinesAndTabsWithoutQuoting) {
    EXPECT_EQ(parseTsv("a\tb\r\nc\r\n"), (Rows{{"a", "b"}, {"c"}}));
    EXPECT_EQ(parseTsv("a\rb\n\n"), (Rows{{"a"}, {"b"}, {""}}));
    EXPECT_EQ(parseTsv("\"x\ty\""), (Rows{{"\"x", "y\""}}));
    EXPECT_EQ(parseTsv("a\t"), (Rows{{"a", ""}}));
    EXPECT_TRUE(parseTsv("").empty());
}

// th cells count like td. Tags inside a cell are dropped, &nbsp; becomes a space, ends are
// trimmed, colspan adds no cells, and tables after the first are ignored.
TEST(ParseHtmlTable, RowsOfTheFirstTable) {
    const char* html =
        "<html><body><p>x</p><table><thead><tr><th>Name</th><th>Qty </th></tr></thead>"
        "<tbody><tr><td>Widget</td><td>1&nbsp;000</td></tr><tr><td><b>Gear</b> <i>box</i>&nbsp; </td><td colspan=2>2</td></tr>"
        "</tbody></table><table><tr><td>second</td></tr></table></body></html>";
    auto rows = parseHtmlTable(html);
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, (Rows{{"Name", "Qty"}, {"Widget", "1 000"}, {"Gear box", "2"}}));
}

// Without a table element the result is empty, while an empty table gives an empty list of rows.
TEST(ParseHtmlTable, NestedTablesFragmentsAndNoTable) {
    auto nested = parseHtmlTable("<table><tr><td>outer<table><tr><td>in</td></tr></table></td></tr></table>");
    ASSERT_TRUE(nested);
    EXPECT_EQ(*nested, (Rows{{"outerin"}}));  // the cell's whole text; inner rows are not the table's
    auto fragment = parseHtmlTable("<tr><td>a<td>b");  // no table element
    EXPECT_FALSE(fragment);
    EXPECT_FALSE(parseHtmlTable("<p>hello</p>"));
    auto empty = parseHtmlTable("<table></table>");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

// The selection spans two rows of three columns. Formulas are copied as typed, and the empty
// second row becomes two tabs with no closing line break.
TEST(ClipboardText, CopiedCellsReadBackAsTheSameGrid) {
    Workbook wb = newWorkbook();
    Sheet& s = wb.mutSheet(0);
    setCellInput(s, 1, 1, "1");
    setCellInput(s, 1, 2, "=A1*2");
    s.cells.ensure(1, 3).value = CellValue::errorCode("#N/A");
    std::string text = selectionToTsv(s, {1, 1, 2, 3});
    EXPECT_EQ(text, "1\t=A1*2\t#N/A\n\t\t");
    EXPECT_EQ(parseTsv(text), (Rows{{"1", "=A1*2", "#N/A"}, {"", "", ""}}));
}
