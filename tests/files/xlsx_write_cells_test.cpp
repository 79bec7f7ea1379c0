// Cells, rows, columns and merges as worksheet XML, and escaping.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "files/xlsx/writer_xml.h"

namespace qz {
namespace {

// Builds a cell at a 1-based row and column; an empty formula leaves the cell without one, and
// style 0 writes no s attribute, as every case without a style shows.
Cell makeCell(int row, int col, CellValue value, std::string formula = "", int style = 0) {
    Cell c;
    c.row = row;
    c.col = col;
    c.value = std::move(value);
    if (!formula.empty()) c.setFormula(formula);
    c.styleId = style;
    return c;
}

TEST(CellXml, EveryKindOfCell) {
    StringIndex strings;
    strings.addExisting("known");
    // Only "known" is in the index, at position 0, so text equal to it is written as shared
    // (t="s", value 0) and any other text goes inline.
    CellWriteContext ctx{&strings, nullptr};
    struct Case {
        Cell cell;
        std::string xml;
    };
    // Each case pairs a cell with its exact XML. Row and column become an A1 reference: (27, 28)
    // gives AB27, since column 28 is 26 + 2, one full A to Z run and then B. A formula cell gets
    // <v> only when it has a value, and a text result gets t="str" with the text itself rather
    // than a shared index. Numbers use the shortest text that reads back as the same double, so
    // 0.1 + 0.2 keeps 17 digits and 1e-7 has no padded exponent. The s attribute comes before t.
    const Case cases[] = {
        {makeCell(1, 1, CellValue::null(), "A2*2"), "<c r=\"A1\"><f>A2*2</f></c>"},
        {makeCell(1, 2, CellValue::number(4), "A2*2"), "<c r=\"B1\"><f>A2*2</f><v>4</v></c>"},
        {makeCell(1, 3, CellValue::boolean(true), "1=1"), "<c r=\"C1\" t=\"b\"><f>1=1</f><v>1</v></c>"},
        {makeCell(1, 4, CellValue::errorCode("#DIV/0!"), "1/0"), "<c r=\"D1\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c>"},
        {makeCell(1, 5, CellValue::text("ok"), "\"ok\""), "<c r=\"E1\" t=\"str\"><f>&quot;ok&quot;</f><v>ok</v></c>"},
        {makeCell(2, 1, CellValue::null(), "", 3), "<c r=\"A2\" s=\"3\"/>"},
        {makeCell(2, 2, CellValue::number(0.1 + 0.2)), "<c r=\"B2\"><v>0.30000000000000004</v></c>"},
        {makeCell(2, 3, CellValue::number(1e21)), "<c r=\"C2\"><v>1e+21</v></c>"},
        {makeCell(2, 4, CellValue::number(1e-7)), "<c r=\"D2\"><v>1e-7</v></c>"},
        {makeCell(2, 5, CellValue::number(-42)), "<c r=\"E2\"><v>-42</v></c>"},
        {makeCell(3, 1, CellValue::boolean(false)), "<c r=\"A3\" t=\"b\"><v>0</v></c>"},
        {makeCell(3, 2, CellValue::errorCode("#N/A")), "<c r=\"B3\" t=\"e\"><v>#N/A</v></c>"},
        {makeCell(3, 3, CellValue::text("known"), "", 2), "<c r=\"C3\" s=\"2\" t=\"s\"><v>0</v></c>"},
        {makeCell(3, 4, CellValue::text("A & <b>")),
         "<c r=\"D3\" t=\"inlineStr\"><is><t xml:space=\"preserve\">A &amp; &lt;b&gt;</t></is></c>"},
        {makeCell(27, 28, CellValue::number(1)), "<c r=\"AB27\"><v>1</v></c>"},
    };
    for (const auto& c : cases) EXPECT_EQ(cellXml(c.cell, ctx), c.xml);
}

// A value the file format cannot spell would make the part unreadable.
TEST(CellXml, NonFiniteNumbersAreWrittenAsNumErrors) {
    // A default context has no string index; neither cell here holds text.
    CellWriteContext ctx;
    EXPECT_EQ(cellXml(makeCell(1, 1, CellValue::number(std::numeric_limits<double>::infinity())), ctx),
              "<c r=\"A1\" t=\"e\"><v>#NUM!</v></c>");
    // The formula is kept even though its NaN result is written as the #NUM! error.
    EXPECT_EQ(cellXml(makeCell(1, 1, CellValue::number(std::nan("")), "A2/A3"), ctx),
              "<c r=\"A1\" t=\"e\"><f>A2/A3</f><v>#NUM!</v></c>");
}

TEST(EscapeXml, EntitiesAndCharactersXmlCannotCarry) {
    // The apostrophe passes as is, while &, <, > and the double quote become entities.
    EXPECT_EQ(escapeXml("a&b<c>d\"e'"), "a&amp;b&lt;c&gt;d&quot;e'");
    // Text that already looks like an entity is escaped again, so it reads back unchanged.
    EXPECT_EQ(escapeXml("&lt;"), "&amp;lt;");
    // Tab, line feed and carriage return are legal XML characters and pass through.
    EXPECT_EQ(escapeXml("tab\tline\ncr\r"), "tab\tline\ncr\r");
    // A control character XML cannot hold becomes a _xHHHH_ escape; the literal is split so "e" is
    // not taken into the \x07 hex escape.
    EXPECT_EQ(escapeXml(std::string("bell\x07" "end")), "bell_x0007_end");
    // Multi-byte UTF-8 sequences are written byte for byte.
    EXPECT_EQ(escapeXml("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");
}

// A formula's own leading "=" and white space at its ends are escaped, since
// readers trim formulas and drop a "=" before them.
TEST(FormulaText, EndsEscapedAndLinkedBooksNumbered) {
    // Only the ends are escaped: a leading "=" becomes _x003D_, the space, "=" and tab of " =A1\t"
    // become three escapes, and the inner space of "1+ 1" stays. The leading multi-byte character
    // in the fourth case comes out as a single _x00A0_ escape.
    const std::pair<const char*, const char*> cases[] = {
        {"A1&\"x\"", "A1&amp;&quot;x&quot;"},
        {"=A1", "_x003D_A1"},
        {" =A1\t", "_x0020__x003D_A1_x0009_"},
        {"\xC2\xA0" "1", "_x00A0_1"},
        {"1+ 1", "1+ 1"},
    };
    // Streaming the input names the failing case.
    for (auto [in, out] : cases) EXPECT_EQ(formulaXmlText(in, nullptr), out) << in;
    // The link numbered 1 stands for the book at C:/Data/Budget.xlsx; a reference by that full
    // path becomes [1] inside the quoted sheet name.
    std::vector<ExternalLink> links;
    links.push_back({1, "C:/Data/Budget.xlsx", "Budget.xlsx", "unknown", std::nullopt});
    EXPECT_EQ(formulaXmlText("'C:/Data/[Budget.xlsx]Sheet1'!$A$1+1", &links), "'[1]Sheet1'!$A$1+1");
    // A book no link knows is appended as link 2, named by its file name, and the sheet part of
    // the reference is quoted as well.
    EXPECT_EQ(formulaXmlText("[Other.xlsx]Data!B2", &links), "'[2]Data'!B2");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[1].displayName, "Other.xlsx");
}

TEST(SharedStringsXml, CountsAndPreservedSpace) {
    // count and uniqueCount are both 2 for two distinct items, and every <t> carries
    // xml:space="preserve", even "a" with no spaces to keep.
    EXPECT_EQ(sharedStringsXml({"a", " b "}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
              "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" uniqueCount=\"2\"><si><t "
              "xml:space=\"preserve\">a</t></si><si><t xml:space=\"preserve\"> b </t></si></sst>");
}

TEST(StringIndex, FirstIndexOfATextWinsAndAdditionsFollowExistingItems) {
    StringIndex s;
    // addExisting keeps duplicates in place, so "x", "y", "x" fill positions 0 to 2 and the first
    // new text takes 3.
    s.addExisting("x");
    s.addExisting("y");
    s.addExisting("x");
    // find returns the first position of a text, so the duplicate "x" at 2 is never found.
    EXPECT_EQ(s.find("x"), 0);
    EXPECT_EQ(s.add("new"), 3);
    // add returns the existing index for known text, the same index when a text is added twice,
    // and the next free one, 4, otherwise.
    EXPECT_EQ(s.add("y"), 1);
    EXPECT_EQ(s.add("new"), 3);
    EXPECT_EQ(s.add("other"), 4);
}

// Rows come out in ascending order whatever order the cells were made in, and cells within a row
// by column. Row 2 holds no cells yet is written for its format, and an empty cell still gets a
// self-closing <c>.
TEST(SheetDataXml, RowsFromCellsAndRecordsInOrder) {
    Sheet sh = newSheet();
    sh.cells.ensure(3, 2).value = CellValue::number(2);
    sh.cells.ensure(1, 3).value = CellValue::number(1);
    sh.cells.ensure(1, 1);  // empty: still written
    // As written back: the third field gives customHeight, the last gives hidden, and a style in
    // the fourth gives s together with customFormat="1".
    sh.rows.mut()[2] = RowFormat{2, 30, true, std::nullopt, true};
    sh.rows.mut()[3] = RowFormat{3, 12.5, false, 4, false};
    CellWriteContext ctx;
    EXPECT_EQ(sheetDataXml(sh, ctx),
              "<sheetData><row r=\"1\"><c r=\"A1\"/><c r=\"C1\"><v>1</v></c></row>"
              "<row r=\"2\" ht=\"30\" customHeight=\"1\" hidden=\"1\"/>"
              "<row r=\"3\" ht=\"12.5\" customHeight=\"0\" s=\"4\" customFormat=\"1\"><c r=\"B3\"><v>2</v></c></row>"
              "</sheetData>");
}

// Programs refuse column records out of order; the model appends new ones.
TEST(ColsXml, SortedByFirstColumn) {
    Sheet sh = newSheet();
    // Stored with columns 5 to 6 first, written with column 1 first; each col gets
    // customWidth="1".
    sh.columns.mut() = {ColumnFormat{5, 6, 20, false, std::nullopt}, ColumnFormat{1, 1, 12.5, true, 3}};
    EXPECT_EQ(colsXml(sh, {}), "<cols><col min=\"1\" max=\"1\" width=\"12.5\" customWidth=\"1\" hidden=\"1\" style=\"3\"/>"
                           "<col min=\"5\" max=\"6\" width=\"20\" customWidth=\"1\"/></cols>");
    // A sheet with no column records yields no <cols> element at all.
    EXPECT_EQ(colsXml(newSheet(), {}), "");
}

TEST(MergeCellsXml, CornersAsStored) {
    Sheet sh = newSheet();
    // CellRange lists row, column, row, column; the first range has its corners swapped and is
    // written that way, C3:A1, with no normalising.
    sh.merges.mut() = {CellRange{3, 3, 1, 1}, CellRange{5, 1, 5, 4}};
    EXPECT_EQ(mergeCellsXml(sh), "<mergeCells count=\"2\"><mergeCell ref=\"C3:A1\"/><mergeCell ref=\"A5:D5\"/></mergeCells>");
}

}  // namespace
}  // namespace qz
